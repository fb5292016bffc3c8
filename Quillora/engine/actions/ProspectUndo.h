// Taking back the prospect changes of a message that was not committed.
//
// The rules step changes prospects at once (the rules after a change test the prospects it
// left), while the mail a message makes waits for the message's commit (RulesCommit.h).
// So that a message whose commit never happened (it failed, was aborted or stopped, or the
// process was killed) is run again against the prospects as they were before it, every
// change made while an undo scope is open on the thread is first written to the scope's
// undo record, a file that the change follows: what an addition, a removal or a change of
// state found, and each activity row about to be written.
//
// Taking a record back restores, newest entry first, what each change found: a prospect
// that was added goes, one that was removed comes back with every value it had, a changed
// state returns to the old one, and the activity row is marked deleted (also when a kill
// left only some of its values written). Each entry sets a
// state instead of reversing a step, so taking a record back once more (after a kill in
// the middle of it) ends in the same prospects, and an entry whose change never came to
// pass changes nothing. Entries of an autoresponder that is gone are passed over. A record
// whose last entry was cut short holds a change that never happened: that entry is
// ignored.
//
// The record is a file of entries, each a line "<kind> <number of fields>" and its fields,
// each a line with its length in octets followed by the octets and a line feed.
#pragma once

#include <cstdint>
#include <string>

#include "Quillora/engine/actions/ProspectSet.h"

class CMailingList;
class CMember;

// While it lives, the prospect changes of this thread are recorded in the file at path,
// made when the first one comes.
class CProspectUndoScope {
 public:
  explicit CProspectUndoScope(std::string path);
  ~CProspectUndoScope();
  CProspectUndoScope(const CProspectUndoScope&) = delete;
  CProspectUndoScope& operator=(const CProspectUndoScope&) = delete;

 private:
  std::string m_path;
  CProspectUndoScope* m_outer;
};

// Written before the change they describe, when a scope is open on this thread; nothing
// otherwise. A record that cannot be written throws CVekException, and the change is then
// not made.
void NoteProspectAdded(CMailingList& list, const std::string& email);
void NoteProspectRemoved(CMailingList& list, CMember& member);
void NoteProspectState(CMailingList& list, const std::string& email, bool wasInactive);
// rowsBefore: the rows of the activity log before this one is appended.
void NoteActivityRow(CMailingList& list, const std::string& email, int64_t time, const std::string& source, int kind,
                     int rowsBefore);

// Takes back what the record at path holds and deletes it; true also when there is none.
// False, the record kept, when the prospects stayed locked by the window for longer than
// an addition waits (kAddProspectWait, or only a try: CProspectWaitMemory in
// ProspectChanges.h). Table failures throw CVekException; the record stays for the next try.
bool TakeBackProspectChanges(const std::string& path);

// Adds to prospects each one that a whole entry of the record at path names: prospects
// whose state is not committed while the record waits. Nothing when there is no record;
// one that cannot be read throws CVekException.
void CollectRecordedProspects(const std::string& path, CProspectSet& prospects);
