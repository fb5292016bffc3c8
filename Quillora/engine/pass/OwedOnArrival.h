// What an autoresponder that comes to an inbox folder from another folder of the same
// login is still owed there.
//
// At each look, after the folders' starts (UidSeeding.h) and before their records are
// rewritten, an autoresponder of an account that the folder's record does not name (or
// every one, where the folder has no record: new, or started anew) has arrived. Where
// other folders of the login name it in their records (those it read before), the UIDs
// that the folder knows and none of them knows are the messages it missed there: they
// are added to the folder's list of owed messages (OwedUids.h), to be downloaded again for
// it alone. An autoresponder that read no other folder of the login is new to the
// mailbox: it answers only what comes after it.
//
// A folder whose list cannot be written is named in a WARNING; those messages are then
// left to the others that read them.
#pragma once

#include <string>
#include <vector>

#include "Quillora/store/AccountInfo.h"

void NoteOwedOnArrival(const std::vector<CAccountInfo>& accounts, const std::string& root);
