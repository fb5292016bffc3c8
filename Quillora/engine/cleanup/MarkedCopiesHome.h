// Trashed copies that belong to another account's mailbox, sent there before the clean-up.
//
// A message answered in a folder of other server or login names than the mailbox it came
// from is trashed as a marked copy (DownloadPrefix.h) in the folder of the account that
// answered it. That account's server may be another mailbox: it proves the message before
// it deletes anything there (MarkedCopy.h), and a mark of another login it never deletes.
// When another account reads the mailbox under the very names the mark gives (two desks
// that swapped their mailboxes, say), the copy goes to that account's trash, whose
// clean-up proves the message on the server the mark names and deletes it: it does not
// stay on its server for good.
#pragma once

#include <vector>

struct CAccountInfo;

// Moves each such copy of every account's trash to the trash of the account of its mark's
// names. A copy that cannot be moved stays where it is, named in a WARNING.
void SendMarkedCopiesHome(const std::vector<CAccountInfo>& accounts);
