// Who a folder's messages are owed to when autoresponders arrive at it.
//
// An autoresponder of an account that the folder's record does not name has arrived there
// (its server name, login, sharing or inbox changed, or it is new). What it is owed there
// depends on where it was before:
//   - one that read other folders of the login (its "former" folders: their records name
//     it) is owed every message the folder knows and it never took there: what it
//     missed while it was off, out of its hours, or its name did not resolve. A message a
//     former folder still owes it counts as missed too;
//   - one that read no folder of the mailbox is new to it, and answers only what comes
//     after it: the messages the other folders of the login know and this folder has not
//     downloaded yet are owed, when this folder downloads them, only to those who read it
//     before (and to the returning ones that missed them), never to the newcomer. (What
//     waits on the server and no folder has downloaded cannot be told from what comes
//     after the newcomer: it is the newcomer's too; README.)
// As for the known UIDs a new folder starts with, the login alone decides, not the server
// name: names cannot tell two providers' mailboxes of one login apart, nor can the known
// UIDs (the clean-up prunes what the server no longer holds). So an autoresponder moved
// from one provider's mailbox to another's of the same login counts as having missed there
// what the other folders of the login know (README).
// Both go to the folder's list (OwedUids.h), which the download reads.
//
// A folder that starts this pass (UidSeeding.h) is noted before its store is made, from
// the UIDs it is given; one that comes back from aside counts its own former UIDs as seen
// by the autoresponders its record names. Every other folder is noted at the look, before
// its record is rewritten.
#pragma once

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Quillora/store/AccountInfo.h"

// What a starting folder will know, and whose.
struct StartingFolder {
  std::unordered_set<std::string> given;  // every UID its store is given
  // Of a folder back from aside: the UIDs it knew before, and the autoresponders its
  // record names (lower case), who saw them.
  std::unordered_set<std::string> ownBefore;
  std::vector<std::string> readBefore;
};

// Adds to the account's starting folder's list what its autoresponders are owed. Failures
// raise CException: the folder must not start without it.
void NoteOwedAtStart(const CAccountInfo& account, const StartingFolder& start, const std::string& root);

// At the look, for each account whose folder did not start this pass (started: their
// comparable paths). An account whose list cannot be made is held (IsActive 0) with every
// other account of its login, named in an ERROR, and its folder put in unnoted: its record
// must not be rewritten, so that its autoresponders still count as arriving next pass.
void NoteOwedOnArrival(std::vector<CAccountInfo>& accounts, const std::string& root,
                       const std::set<std::string>& started, std::set<std::string>& unnoted);
