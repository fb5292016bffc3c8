// The follow-up step of a processing pass: every live, enabled, complete, sequential
// autoresponder inside its send window that has a live follow-up sends each active
// prospect its next follow-up once the whole hours since the previous one reach the next
// one's interval, and records on the prospect which follow-up it had and when. No prospect
// gets more than one follow-up per pass, so the series only ever moves forward one row.
//
// Each follow-up is prepared in a data-field scope of its own, emptied first: the
// autoresponder's fields, the follow-up's sender fields, the tracked links and the
// prospect's custom values (by custom-field name) are set in it, and nothing of the
// prospect before (or of the rules pass) shows. An autoresponder without a sending-account
// folder is passed over here; the send step reports it once per pass.
//
// A prospect whose last change belongs to a received message that is not committed yet
// (its undo record waits, because the window held the prospects when the rules step would
// have taken the change back) is passed over too: its row may say "active" only because
// the opt-in that makes it inactive never ran, and a follow-up cannot be taken back.
#pragma once

#include <cstdint>
#include <string>

#include "Quillora/engine/actions/ProspectSet.h"

class CFollowUpSeries;
class CMailingList;
class CMailingLists;
class CMember;
class CMimeMessage;

// False when it ended on a stop request (tested after every prospect row), else true.
// A failure of the program's own files (CStorageException: a full disk, a read-only or
// failing device) ends the step with one error line and makes the pass end with errors
// (NotePassStepFailed). Other exceptions (a table that fails, one changed by another
// thread) leave it. Either way the prospect in hand keeps its old state, its follow-up is
// not left queued (FollowUpTheMember), and it is tried again next pass.
// uncommitted: the prospects passed over, as above.
bool FollowUp(CMailingLists& lists, const CProspectSet& uncommitted = {});

bool HasFollowUps(CMailingList& list);
// Whether the prospect's next follow-up is due now.
bool ShouldFollowUp(CMember& member, CMailingList& list);
// The same on a series read before, at a given time: never for an inactive prospect or
// one without a next follow-up; else (now − last follow-up time) / 3600, truncated, is at
// least the next row's interval (a time in the future counts zero or fewer hours).
bool IsFollowUpDue(const CFollowUpSeries& series, CMember& member, int64_t now);
// Prepares and queues the prospect's next follow-up into the queue folder, then records
// it (identifier and time) on the prospect. Nothing when there is no next follow-up. When
// the queueing or the record fails, the files it queued are deleted again (one that
// cannot be is named in an error line) and the failure goes on to the caller.
void FollowUpTheMember(CMember& member, CMailingList& list, const std::string& queueFolder);
