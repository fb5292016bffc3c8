// Inbox folders that follow their autoresponders when a mailbox's server or login changes.
//
// An inbox folder ("Mail\Inbox\<login>@<server>[ - {GUID}]") holds what belongs to one
// mailbox: its UID store (the messages already downloaded), its ".Trash" (answered
// messages whose deletion on the server is still to come), its messages still to be
// processed, and the records of commits and prospect changes an interrupted pass left.
// Its name follows the mailbox's server and login, so any change of them (even
// "localhost" for "127.0.0.1") names another folder. Each folder therefore carries a
// record, ".Autoresponders", of the server and login it was made for and of the GUIDs of
// the autoresponders that used it, rewritten at every pass (but for the accounts a
// waiting folder holds back, which read nothing in it), each time written whole to the disk
// before it takes the old one's place. A folder without one (made by an older version, or
// by the window for what it published before any pass ran), or with one cut short (no
// server or no login line: empty after a crash, say), is known by its name alone: the GUID
// in it, when it has one. A shared folder of an older version
// names no autoresponder; what it downloaded belongs to its mailbox, so it follows the
// shared accounts of the same mailbox.
//
// Same mailbox: see SameMailbox.h. A server name that does not resolve when the hand-on
// asks (a dial-up line that the look dials first and that fails, a name service that is
// down) leaves the answer open, and a folder that holds what its server gave it waits for
// a pass that can tell.
//
// A downloaded message that a hand-on gives to another folder goes as a copy that names
// the autoresponders that owe it their answer there (AnswerBy.h): the rules step answers it
// with those alone, and a later hand-on gives it only to them, wherever they went. A
// message without such a line is owed by the autoresponders that the record names (those
// that read the mailbox when it came; for an older shared folder, all those of its
// mailbox's shared accounts), and, in a target, by those that came to it with them.
//
// At the start of every pass each folder is looked at, whatever account uses it, and what
// it is and holds goes as the rows below say (a WAIT row leaves the whole folder alone):
//
//   what the folder is, or holds          what happens
//   ------------------------------------  ------------------------------------------------
//   a hand-on that an earlier pass        finished first (see below), then the rows again;
//     decided (then killed, or failed)    each folder it gave to is looked at (again) in
//                                         the same look: made since the look began, or
//                                         looked at before, it may hold what belongs
//                                         elsewhere now
//   a record that is there but cannot be  WAIT: whose the folder is cannot be told; its
//     read (no access, an I/O error, a    name alone would pass it for an older folder.
//     folder in its place)                Also held: the account of the GUID in its name
//                                         and each account that reads (or may read) the
//                                         mailbox its name names, which would otherwise
//                                         download every kept copy again into an empty UID
//                                         store
//   a server name that does not resolve,  WAIT, the line naming the name and the reason,
//     where the hand-on must know whether when the folder holds what its server gave it
//     two names are one server            (known UIDs, trash, downloads waiting or held in
//                                         ".Receiving", a message that cannot be read).
//                                         One that holds none of it (it never downloaded:
//                                         a name mistyped and put right, or not given yet)
//                                         is taken for another mailbox's, which changes
//                                         nothing in it, and holds nobody back: its
//                                         publications go by their GUIDs
//   a message the program queued itself   moves, unmarked, to the account that reads mail
//     (a broadcast, a test copy, an       now for the autoresponder named by its GUID (in
//     opt-in confirmation: no UID line    any letter case), with or without a record, in
//     first), its autoresponder alive     use or not, whether the record lists that
//                                         autoresponder or not: that account alone sends it
//   one whose autoresponder is gone       stays with the folder's own account (whose rules
//                                         step drops it, saying so); in an unused folder
//                                         it goes with the downloaded messages, or, with
//                                         none to go to, leaves with the folder, named in
//                                         a WARNING
//   downloaded messages (UID line first,  to every account, other than the folder's own,
//     or the answer-by line and then it)  of the autoresponders that owe it their answer
//                                         (above): a copy for each, naming those of its
//                                         autoresponders that owe it, marked
//                                         (kOtherMailboxMark, naming the folder's
//                                         mailbox) for another mailbox. A used
//                                         folder keeps them for its own account too, and
//                                         when some went elsewhere, as copies that name its
//                                         own autoresponders alone (one that goes away and
//                                         comes back must not answer both). A target of
//                                         the same mailbox whose UID store knows a message
//                                         downloaded it itself: those that answer (or
//                                         answered) its own copy are not given this one:
//                                         the autoresponders of its copy waiting there (its
//                                         answer-by line, or all), or of its record when it
//                                         was processed; the others get theirs
//   UID store and ".Trash"                merged into every whole target (an account of an
//                                         autoresponder the record names) of the same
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
//   a ".Receiving", or a batch folder of  WAIT when the hand-on takes them: listed as
//     the ".Trash", that cannot be listed empty, the downloads held there would be left
//                                         behind, and the trashed messages never deleted
//                                         on the server while the known UIDs go
//   a copy, mark or move that fails (a    WAIT: nothing is given, for the hand-on is
//     full disk, no access)               decided only once every copy is made; one that
//                                         fails after that is finished by a later pass
//   an account's folder without known     noted, with the autoresponders that arrive
//     UIDs that a hand-on brings          (before the hand-on is decided). After the
//     autoresponders into from a folder   hand-ons, before any download, every UID that
//     of another mailbox (come back to    the folders of its mailbox know is kept beside
//     its mailbox after a mistaken        the note (kept anew when another desk
//     change, or moved to one that        arrives: one store of known UIDs serves them
//     another folder reads)               all, and none may answer a message twice); the
//                                         folder is given those of them that the folders
//                                         of its mailbox know (its accounts', and unused
//                                         ones by their records; one whose mailbox cannot
//                                         be told counts: a UID of another mailbox is a
//                                         missed answer only where two mailboxes share
//                                         it, one left out a kept copy answered twice),
//                                         so that it answers only mail that came after
//                                         it, as one that joins a shared folder does;
//                                         whether the account reads mail in this pass or
//                                         not. While its own server name does not
//                                         resolve, or the UIDs cannot be given, that
//                                         account waits, the note and the kept UIDs with
//                                         it, named in an ERROR: what the others download
//                                         meanwhile is its to answer too. While they
//                                         cannot be kept, or
//                                         the hand-on that brings it fails, the accounts
//                                         that read (or may read) its mailbox wait with it
//                                         for the same reason. A folder of a desk made new
//                                         starts empty: it takes what the server holds
//   a copy marked as from another mailbox unmarked at the end of the look, once every
//     waiting in an account's folder, the folder has its known UIDs, when those hold
//     account surely reading the mailbox  its UID: it came home, and the clean-up
//     its mark names (an older mark names there must find it on the server. A UID alone
//     none)                               may be another mailbox's too. While that
//                                         cannot be told (a name that does not resolve)
//                                         or done, the account waits, named in an ERROR
//   no live autoresponder uses it, and    removed at the end of the look once its records
//     nothing in it is owed to one        are settled (kept, with a WARNING, while they
//                                         cannot be): under the table mutex, and only
//                                         while the autoresponders are as the pass read
//                                         them (RemoveUnusedInboxFolders)
//
// WAIT: the folder stays exactly as it is for this pass, record and all; none of its
// messages is answered, moved or deleted. The accounts that would touch it are held back
// with it (IsActive 0 for this pass: no download, no rules, no clean-up): the one that
// uses it, those it would give to (mail of its mailbox, a publication, a handed-on copy),
// and each one that reads, or may read, its mailbox or the mailbox of a target that would
// arrive from it (above). Had the folder's own account gone
// on, its rules step would answer downloaded mail that the departed autoresponders never
// get, and meet publications it cannot send. One line names the folder, the hand-on, the
// reason and the autoresponders held back: an ERROR, after which the pass reports its
// failure (NotePassStepFailed); only the wait for the prospects window, no failure, is a
// WARNING.
//
// A hand-on is one decision that a kill cannot split. Its copies (for every taker of a
// message but the last, for every taker of a downloaded message, and for what the folder
// keeps of one) are made in the folder's ".Following" first, and with them the folder's
// next record when its own account stays. Then the plan (".Following/plan": the known
// UIDs to merge into each target of the same mailbox, each file with the folder it goes
// to, the files that leave, the record) arrives in one rename: that decides the hand-on.
// Then the UIDs are merged, each file moves to its folder in one rename, the files that
// leave go, the record is replaced, and the plan goes. A plan found at the next pass is
// finished first, merging again only what is missing and giving only what is still there;
// a ".Following" without a plan is dropped, and the hand-on is made anew. So no account
// gets a message twice, the record never names a departed autoresponder once it has been
// given its share, nor stops naming it before, and a target's known UIDs tell only what
// its own account downloaded until the hand-on is decided. A hand-on whose files only
// move (publications, say) needs no plan: each moves in one rename, and a second run
// moves what the first left.
//
// A folder is removed only when this look found it unused and holding nothing owed; one
// made, or given to, after the look began is looked at by the next pass. The window
// changes the autoresponders under the table mutex and marks the tables changed: while the
// removal holds that mutex and the tables are unchanged, no autoresponder reads a folder
// the pass found unused, so nothing can be published into it meanwhile.
#pragma once

#include <string>
#include <vector>

#include "Quillora/engine/pass/SameMailbox.h"
#include "Quillora/store/AccountInfo.h"

inline constexpr const char* kInboxFolderRecordName = ".Autoresponders";

// What is known of the mailbox and the autoresponders of an inbox folder.
struct InboxFolderRecord {
  std::string server;
  std::string login;
  std::vector<std::string> guids;  // lower case
  bool recorded = false;           // read from the record, not from the name
};

// From the folder's record, else (no record, or one without its server or login line)
// from its name; false when neither names a mailbox. A record that is there but cannot be
// read raises CException.
bool ReadInboxFolderRecord(const std::string& folder, InboxFolderRecord& record);
// The account's record in its folder (made when missing). Failures raise CVekException.
void WriteInboxFolderRecord(const CAccountInfo& account);

// Follows every folder of mailFolder as described above, then writes the records of the
// accounts' folders. kept receives the folders that no account uses but that must stay,
// removable those that no account uses and that hold nothing owed to a live autoresponder;
// accounts that must wait get IsActive 0. False when a stop was requested.
bool FollowInboxFolders(std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                        std::vector<std::string>& kept, std::vector<std::string>& removable);

// Removes the folders that FollowInboxFolders found removable, under the table mutex and
// only while the tables are as the pass read its accounts (see above), each publication in
// them named in a WARNING. False when a stop was requested.
bool RemoveUnusedInboxFolders(const std::vector<CAccountInfo>& accounts, const std::vector<std::string>& removable);
