// Inbox folders that follow their autoresponders when a mailbox's server or login changes.
//
// An inbox folder ("Mail\Inbox\<login>@<server>[ - {GUID}]") holds what belongs to one
// mailbox: its UID store (the messages already downloaded), its ".Trash" (answered
// messages whose deletion on the server is still to come), its messages still to be
// processed, and the records of commits and prospect changes an interrupted pass left.
// Its name follows the mailbox's server and login, so any change of them (even
// "localhost" for "127.0.0.1") names another folder. Each folder therefore carries a
// record, ".Autoresponders", of the server and login it was made for and of the GUIDs of
// the autoresponders that used it, rewritten at every pass. A folder without one (made by
// an older version, or by the window for what it published before any pass ran) is known
// by its name alone: the GUID in it, when it has one. A shared folder of an older version
// names no autoresponder; what it downloaded belongs to its mailbox, so it follows the
// shared accounts of the same mailbox.
//
// Same mailbox: the same login (in any letter case) on a server of the same name or with
// an address in common ("localhost" and "127.0.0.1" are one server); a name that does not
// resolve now is taken for another server. Every other change is another mailbox.
//
// At the start of every pass each folder is looked at, whatever account uses it, and what
// it is and holds goes as the rows below say (a WAIT row leaves the whole folder alone):
//
//   what the folder is, or holds          what happens
//   ------------------------------------  ------------------------------------------------
//   a hand-on that an earlier pass        finished first (see below), then the rows again
//     decided (then killed, or failed)
//   a record that is there but cannot be  WAIT: whose the folder is cannot be told; its
//     read (no access, an I/O error, a    name alone would pass it for an older folder.
//     folder in its place)                Also held: the account of the GUID in its name
//                                         and each account that reads the mailbox its name
//                                         names, which would otherwise download every kept
//                                         copy again into an empty UID store
//   a message the program queued itself   moves, unmarked, to the account that reads mail
//     (a broadcast, a test copy, an       now for the autoresponder named by its GUID, with
//     opt-in confirmation: no UID line    or without a record, in use or not, whether the
//     first), its autoresponder alive     record lists that autoresponder or not: that
//                                         account alone sends it
//   one whose autoresponder is gone       stays with the folder's own account (whose rules
//                                         step drops it, saying so); in an unused folder
//                                         it goes with the downloaded messages
//   downloaded messages (UID line first)  to every account that the autoresponders named by
//                                         the record (or the name, or for an older shared
//                                         folder the shared accounts of its mailbox) use
//                                         now, other than the folder's own: the "whole"
//                                         targets. Marked (kOtherMailboxMark) for another
//                                         mailbox. A used folder keeps them for its own
//                                         account too; an autoresponder missing from the
//                                         record came after they were downloaded and gets
//                                         none. A target of the same mailbox whose UID
//                                         store knows a message downloaded it itself: its
//                                         own copy serves, and this one is not given (it
//                                         would be answered twice there)
//   UID store and ".Trash"                merged into every whole target of the same
//                                         mailbox; otherwise they stay, and a folder no
//                                         account uses is kept while it holds them, so that
//                                         an autoresponder that goes back finds them (moved
//                                         along, they would make another mailbox skip or
//                                         delete its own messages of the same UIDs)
//   unused, one whole target of the same  renamed whole, in one rename
//     mailbox, its folder not there yet
//   a hand-on that takes downloaded       settled first: interrupted commits finished,
//     messages, or an unused folder       undo records taken back (FinishInterruptedCommits),
//                                         and the downloads a killed pass held in
//                                         ".Receiving" finished (HeldDownload.h). While the
//                                         window holds the prospects: WAIT, a WARNING only
//   a message that cannot be read, or a   WAIT when the hand-on takes downloaded messages
//     batch folder that cannot be listed  or the folder is unused: where it goes cannot be
//                                         told. Otherwise (a used folder that only hands
//                                         on publications, a folder renamed whole) it
//                                         stays or goes along, for the rules step, which
//                                         names it, and the others go
//   a copy, mark or move that fails (a    WAIT: nothing is given, for the hand-on is
//     full disk, no access)               decided only once every copy is made; one that
//                                         fails after that is finished by a later pass
//   no live autoresponder uses it, and    removed once its records are settled (kept,
//     nothing is published to one         with a WARNING, while they cannot be)
//
// WAIT: the folder stays exactly as it is for this pass, record and all; none of its
// messages is answered, moved or deleted. The accounts that would touch it are held back
// with it (IsActive 0 for this pass: no download, no rules, no clean-up): the one that
// uses it, those it would give to (mail of its mailbox, or a publication), and each one
// that reads its mailbox. Had the folder's own account gone on, its rules step would
// answer downloaded mail that the departed autoresponders never get, and meet
// publications it cannot send. One line names the folder, the hand-on, the reason and the
// autoresponders held back: an ERROR, after which the pass reports its failure
// (NotePassStepFailed); only the wait for the prospects window, no failure, is a WARNING.
//
// A hand-on is one decision that a kill cannot split. Its copies (for every taker of a
// message but the last, and for a message that must be marked) are made in the folder's
// ".Following" first, and with them the folder's next record when its own account stays.
// Then the plan (".Following/plan": the known UIDs to merge into each target of the same
// mailbox, each file with the folder it goes to, the files that leave, the record)
// arrives in one rename: that decides the hand-on. Then the UIDs are merged, each file
// moves to its folder in one rename, the files that leave go, the record is replaced, and
// the plan goes. A plan found at the next pass is finished first, merging again only
// what is missing and giving only what is still there; a ".Following" without a plan is
// dropped, and the hand-on is made anew. So no account gets a message twice, the record
// never names a departed autoresponder once it has been given its share, nor stops naming
// it before, and a target's known UIDs tell only what its own account downloaded until the
// hand-on is decided. A hand-on whose files only move (publications, say) needs no plan:
// each moves in one rename, and a second run moves what the first left.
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
