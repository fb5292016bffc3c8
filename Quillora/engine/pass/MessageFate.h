// What the look at the start of a pass does with each message waiting in an inbox folder
// (InboxFolderFollow.h): the one table of the hand-on's decisions.
//
//   the message                          what becomes of it
//   -----------------------------------  -------------------------------------------------
//   published (a broadcast, a test copy,  moves, as it is, to the folder of the account that
//     a confirmation: no UID line) to an  reads mail now for that autoresponder; stays when
//     autoresponder by its GUID           that is this folder. When the autoresponder is
//                                         gone, its own folder's rules step drops it; a
//                                         folder no account reads drops it at once; either
//                                         says so in a WARNING
//   downloaded, naming its owners (its    a copy to the folder of each other account that
//     answer-by line)                     reads mail now for some of them, naming those
//                                         alone; the file itself stays for those of them
//                                         that read this folder (naming them alone when
//                                         some went elsewhere), and leaves when none does.
//                                         Owners that no longer exist are dropped; a
//                                         message none of whose owners exists leaves,
//                                         unanswered, and the log says so
//   downloaded by an older version (no    owned by those the folder's record names (who
//     answer-by line)                     read it in the last pass), else by the GUID in
//                                         the folder's name; then as above, the line written
//                                         in the file that stays. A folder that names
//                                         nobody: an account's own folder keeps it for its
//                                         autoresponders as it always did; a folder no
//                                         account reads gives it to the shared accounts of
//                                         its login
//
// A copy that goes to a folder of another server name or login than the mailbox it came
// from is marked as from another mailbox (DownloadPrefix.h), naming that mailbox, so that
// its UID never deletes another mailbox's message of the same UID; one that comes back to
// a folder of the very names its mark gives loses the mark. Whether two names are one
// mailbox is left to the clean-up, which proves it on the server before it deletes
// anything (CleanUpPass.h).
#pragma once

#include <string>
#include <vector>

#include "Quillora/engine/pass/FolderMessages.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/AccountInfo.h"

// The folder as the look sees it.
struct FolderInView {
  const CAccountInfo* own = nullptr;  // the account that reads it now, or nullptr
  // The mailbox its downloads came from: its account's, else its record's (or name's).
  std::string server;
  std::string login;
  // The GUIDs its record names (those that read it in the last pass); the GUID of its
  // name when it has no readable record naming any. Empty when neither names one.
  std::vector<std::string> formerReaders;
};

// One share of a message: the account it goes to, and the owners it names there (none for
// a published message).
struct MessageShare {
  const CAccountInfo* target = nullptr;
  std::vector<std::string> owners;
};

struct MessageFate {
  std::vector<MessageShare> shares;
  // The owners the file that stays names from now on, when its line must be written anew.
  bool rewrite = false;
  std::vector<std::string> keptFor;
  bool leaves = false;   // the file itself leaves the folder (moved, or gone once given)
  bool unowned = false;  // it leaves because nobody who owes it an answer exists, or, for a
                         // published message, its autoresponder
};

MessageFate DecideMessageFate(const WaitingMessage& message, const FolderInView& folder,
                              const std::vector<CAccountInfo>& accounts);

// The account that reads mail now for the autoresponder (GUID in any letter case), among
// those with a folder; nullptr when there is none.
const CAccountInfo* AccountOfAutoresponder(const std::vector<CAccountInfo>& accounts, const std::string& guid);
