// Who owes what in the mailboxes of a login, decided at the start of every pass for the
// whole login, or not at all.
//
// The decision is all that the look changes about who reads which folder: folders that no
// account reads any more kept aside (KeptAside.h), folders that start (UidSeeding.h), what
// arriving autoresponders are owed (OwedOnArrival.h), the share of those away from the
// login (AwayDesks.h), and each account's record of its autoresponders
// (InboxFolderRecord.h), whose rewrite ends their arrival. The login's folders are read by
// LoginFolders.h. Each part reads
// what the others write, across every folder of the login, so:
//   - everything is read before anything is written: each account's record and marks,
//     and, when some autoresponder arrives or a folder starts, the record, known UIDs and
//     list of owed messages of every folder of the login. A file that cannot be read (or
//     a folder that cannot be looked into) never counts as absent;
//   - the writes come in an order that a failure or a kill may stop anywhere, and the next
//     look decides the login again without loss: the marks come first, then the starts
//     and the lists of owed messages, and the records last. Nobody counts as arrived (its
//     record rewritten) before what it is owed there is listed, and a list, once written,
//     stays owed whatever the next look finds (OwedOnArrival.h: even one that then counts
//     as new to the mailbox is owed what a list of the login keeps for it).
// A login that cannot be decided waits whole: its accounts download, answer and delete
// nothing in this pass (IsActive 0), its unused folders stay, and one ERROR names the
// file, the reason and the autoresponders whose mail waits on the server. Once the file is
// put right, the next look decides.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Quillora/engine/receive/AbsentReaders.h"
#include "Quillora/store/AccountInfo.h"

// A folder that no account reads and that holds what belongs to its mailbox: kept aside
// by the decision of its login.
struct FolderToKeepAside {
  std::string folder;
  std::string server, login;  // its record's, else its name's
};

// Decides every login of the accounts' folders and of the folders to keep aside (readers:
// who reads which login now, AbsentReaders.h); the folders (comparable paths,
// ComparableFolderPath) of the logins that wait, whose accounts are held.
std::set<std::string> DecideEveryLogin(std::vector<CAccountInfo>& accounts, const std::string& root,
                                       const std::vector<FolderToKeepAside>& keepAside, const CReadersNow& readers);
