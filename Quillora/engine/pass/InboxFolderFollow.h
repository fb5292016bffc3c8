// The look at the inbox folders at the start of every pass: each folder hands on what its
// messages' owners are owed elsewhere, new folders get their known UIDs, and folders that
// no account reads are kept aside or removed.
//
// Two rules make a received message answered once by each autoresponder that owes it, and
// by no other, whatever the user changes in between and whichever names resolve:
//   - who owes a message its answer is written into it when it is downloaded (AnswerBy.h);
//   - each autoresponder keeps a record of what it answered, checked before any answer and
//     written with it (AnsweredRecord.h, RulesPass.h).
// The look only carries each message to where its owners read mail now; where it cannot
// (a full disk, a file it cannot read), the message waits where it is, and the rules step
// answers there only those owners that read that folder and hands the rest back to the
// folder for the next look. Nothing here compares server names, and nobody waits for a
// name: a folder whose mailbox cannot be told costs at most a download of copies kept on
// the server, never an answer twice.
//
// Each folder under "Mail\Inbox" (InboxFolderRecord.h), whatever account reads it:
//   - a hand-on that an earlier pass decided is finished first (HandOnPlan.h), and each
//     folder it gave to is looked at (again) in the same look;
//   - its waiting messages go as the table of MessageFate.h says; a folder that gives a
//     downloaded message away first settles its records (interrupted commits finished,
//     prospect changes of uncommitted messages taken back, RulesCommit.h), so that no
//     message runs elsewhere against changes of its own that are not taken back. While the
//     window holds the prospects, such a folder hands nothing on, with a WARNING;
//   - a folder that no account reads is settled whole first (its held downloads too,
//     HeldDownload.h). Once its messages are given, it is removed at the end of the look
//     (RemoveUnusedInboxFolders) when nothing is left in it; one that still holds known
//     UIDs or answered messages due for deletion on its server is kept aside (KeptAside.h)
//     until a download proves whose mailbox it is or the user removes it; one that holds a
//     message it cannot read stays, with an ERROR each pass;
//   - a message it cannot read stays where it is, named in an ERROR (the rules step names
//     it again); the others go.
// Then each login is decided whole (LoginDecision.h): the folders kept aside are marked,
// new folders get their known UIDs (UidSeeding.h), autoresponders that arrived at a folder
// are owed there what they missed before (OwedOnArrival.h), and each account's record is
// written; a login that cannot be decided waits, its unused folders with it.
//
// A folder is removed only when this look found it unused and empty; one made, or given
// to, after the look began is looked at by the next pass. The window changes the
// autoresponders under the table mutex and marks the tables changed: while the removal
// holds that mutex and the tables are unchanged, no autoresponder reads a folder the pass
// found unused, so nothing can be published into it meanwhile.
#pragma once

#include <string>
#include <vector>

#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/AccountInfo.h"

// Looks at every folder of mailFolder as described above. kept receives the folders that
// no account reads but that stay, removable those that no account reads and that hold
// nothing. False when a stop was requested.
bool FollowInboxFolders(std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                        std::vector<std::string>& kept, std::vector<std::string>& removable);

// Removes the folders that FollowInboxFolders found removable, under the table mutex and
// only while the tables are as the pass read its accounts (see above), each publication in
// them named in a WARNING; and so the records of answered messages of autoresponders that
// no longer exist (AnsweredRecord.h). False when a stop was requested.
bool RemoveUnusedInboxFolders(const std::vector<CAccountInfo>& accounts, const std::vector<std::string>& removable);
