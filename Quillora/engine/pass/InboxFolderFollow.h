// Inbox folders that follow their autoresponders when a mailbox's server or login changes.
//
// An inbox folder ("Mail\Inbox\<login>@<server>[ - {GUID}]") holds what belongs to one
// mailbox: its UID store (the messages already downloaded), its ".Trash" (answered
// messages whose deletion on the server is still to come), its messages still to be
// processed, and the records of commits and prospect changes an interrupted pass left.
// Its name follows the mailbox's server and login, so any change of them (even
// "localhost" for "127.0.0.1") names another folder. Each folder therefore carries a
// record, ".Autoresponders", of the server and login it was made for and of the GUIDs of
// the autoresponders that used it, rewritten at every pass; a folder without one (made by
// an older version) is known by its name alone: the GUID in it, when it has one. A shared
// folder of an older version names no autoresponder; it follows the shared accounts of the
// same mailbox (the autoresponders of a shared inbox are one group, and what it holds
// belongs to the mailbox), and is removed as before when there is none.
//
// Before the pass, every folder whose recorded autoresponders now use another folder
// first settles its records (FinishInterruptedCommits, as the rules step does at its
// start: commits finished, undo records taken back) and finishes the downloads that a
// killed pass left in its ".Receiving" (HeldDownload.h), whose messages then wait with
// the others. A folder that cannot be settled
// stays untouched, and the accounts that would take from it wait (they are made inactive
// for this pass): their messages would otherwise be read against prospects that are
// still to be taken back, or downloaded again into an empty UID store. A settled folder
// gives each account its autoresponders went to:
// - the same mailbox under another name (the same login, and a server of the same name or
//   of a common address: "localhost" and "127.0.0.1" are one server): everything, its
//   messages to process, its trash and its UID store. A folder that no account uses any
//   more and goes to one account whose folder does not exist yet is simply renamed.
// - another mailbox (another login, or a server without a common address, also when a
//   name does not resolve now): only its messages to process, each downloaded one marked
//   (kOtherMailboxMark) so that the new mailbox's clean-up deletes nothing there for it.
//   The UID store and the trash name messages of the old mailbox only: they stay in the
//   old folder, which is kept (not removed) while it holds them, so an autoresponder that
//   goes back finds them again. Moving them along would make the new mailbox skip or
//   delete its own messages that happen to carry the same UIDs.
// Messages the program queued itself (broadcasts, test copies, opt-in confirmations of an
// import: no download UID line in front) name no message of any mailbox and are never
// marked, for a marked message is received mail to the rules step, which would answer the
// program's own message. Each goes, either way, to the account of the autoresponder it was
// published to, the one that sends it; one whose autoresponder none of them uses stays
// with the folder's own account, or goes to each of them when no account uses the folder.
// A folder that no live autoresponder uses any more is removed once settled; one that
// could not be settled is kept for the next pass. A hand-on that fails (a file that cannot
// be read, moved or written, a record that cannot be read) leaves the folder as it is,
// logs an ERROR and ends the pass with errors (NotePassStepFailed). Messages given to several accounts are
// copied to each but the last (a kill in between can give one account a copy twice); to a
// single account they move, each in one rename.
#pragma once

#include <string>
#include <vector>

#include "Quillora/store/AccountInfo.h"

inline constexpr const char* kInboxFolderRecordName = ".Autoresponders";

// What is known of the mailbox and the autoresponders of an inbox folder.
struct InboxFolderRecord {
  std::string server;
  std::string login;
  std::vector<std::string> guids;  // lower case
  bool recorded = false;           // read from the record, not from the name
};

// From the folder's record, else from its name; false when neither names a mailbox. A
// record that is there but cannot be read raises CException.
bool ReadInboxFolderRecord(const std::string& folder, InboxFolderRecord& record);
// The account's record in its folder (made when missing). Failures raise CVekException.
void WriteInboxFolderRecord(const CAccountInfo& account);

// Whether the two logins on the two servers are one mailbox (see above).
bool IsSameMailbox(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                   const std::string& loginB);

// Follows every folder of mailFolder as described above, then writes the records of the
// accounts' folders. kept receives the folders that no account uses but that must stay;
// accounts that must wait get IsActive 0. False when a stop was requested.
bool FollowInboxFolders(std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                        std::vector<std::string>& kept);
