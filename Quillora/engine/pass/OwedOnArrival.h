// Who a folder's messages are owed to when autoresponders arrive at it: the reckoning
// alone, from what the caller read (LoginDecision.h reads, reckons and writes).
//
// An autoresponder of an account that the folder's record does not name has arrived there
// (its server name, login, sharing or inbox changed, or it is new). What it is owed there
// depends on where it was before:
//   - one that read other folders of the login (its "former" folders: their records name
//     it) is owed every message the folder knows and it never took there: what it
//     missed while it was off, out of its hours, or its name did not resolve. A message a
//     former folder still owes it counts as missed too;
//   - one that no folder of the mailbox names is new to it, or comes back after reading
//     another mailbox (AbsentReaders.h), and answers only what comes after it and what a
//     folder of the login still lists for it: the messages the other folders of the login
//     know and this folder has not downloaded yet are owed, when this folder downloads
//     them, only to those who read it before (and to the returning ones that missed them,
//     and to those that a list owes them), never to the newcomer otherwise. (What waits on
//     the server and no folder has downloaded cannot be told from what comes after the
//     newcomer: it is the newcomer's too; README.)
// As for the known UIDs a new folder starts with, the login alone decides, not the server
// name: names cannot tell two providers' mailboxes of one login apart, nor can the known
// UIDs (the clean-up prunes what the server no longer holds). So an autoresponder moved
// from one provider's mailbox to another's of the same login counts as having missed there
// what the other folders of the login know (README).
// Both go to the folder's list (OwedUids.h), which the download reads.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/store/AccountInfo.h"

using UidSet = std::unordered_set<std::string>;

// Another folder of the login, as far as arrivals ask about it.
struct OtherFolder {
  std::vector<std::string> readers;  // its record's autoresponders (lower case)
  UidSet known;
  OwedUids owed;
};

// What arrives at one folder, and what it knows.
struct Arrival {
  std::vector<std::string> arrivals;    // the account's autoresponders its record does not name
  UidSet here;                          // the UIDs the folder knows, or will once it starts
  bool hereIsItsOwn = true;             // here is the folder's own store, not what it is given
  std::vector<std::string> readBefore;  // those its record names (who read it before)
  UidSet ownBefore;                     // of a folder back from aside: the UIDs they saw there
};

// The account's autoresponders that the list does not name, in lower case.
std::vector<std::string> NotNamedIn(const CAccountInfo& account, const std::vector<std::string>& named);

// Adds what the arrivals are owed to owed, the other folders of the login being others;
// the number of entries added.
int AddOwed(const Arrival& arrival, const std::vector<OtherFolder>& others, OwedUids& owed);

// The INFO line of a noting that added entries.
void LogNoted(const CAccountInfo& account, int added);
