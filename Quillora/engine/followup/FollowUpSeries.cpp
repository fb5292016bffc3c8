// Positions in a follow-up series; see FollowUpSeries.h.
#include "Quillora/engine/followup/FollowUpSeries.h"

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/engine/followup/FollowUpStrings.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/Members.h"

// Copies a follow-up table into memory and answers position lookups from that copy. The lookups
// build on each other: a prospect's stored identifier is turned into a row, and from there the
// search steps over deleted rows. The free functions trace their name, build a copy for the one
// call and ask it. A copy doesn't see later changes to the table.
CFollowUpSeries::CFollowUpSeries(CFollowUps& table) {
  Platform::NamedMutexLock lock(table.GetMutex());
  const int count = table.GetCount();
  // Deleted rows keep their slot, so a position here is also the row index that FollowUpTheMember
  // hands to the table's GetAt.
  m_rows.resize(static_cast<size_t>(count));
  for (int position = 0; position < count; ++position) {
    CFollowUpRecord record = table.GetAt(position);
    Row& row = m_rows[static_cast<size_t>(position)];
    row.live = !record.IsDeleted();
    row.identifier = record.GetIdentifier();
    row.name = record.GetName();
    row.intervalHours = record.GetInterval();
  }
}

int CFollowUpSeries::FindById(const std::string& identifier) const {
  for (int position = 0; position < GetCount(); ++position)
    if (GetRow(position).live && GetRow(position).identifier == identifier) return position;
  return kNoFollowUp;
}

// With rows live, deleted, live, position 0 gives 2 and position 2 gives 3, the row count, not -1.
// Callers have to test the result with IsRow or against the count.
int CFollowUpSeries::FindNext(int position) const {
  int next = position + 1;
  while (next >= 0 && next < GetCount() && !GetRow(next).live) ++next;
  return next;
}

// With three live rows, position 5 passes over 4 and 3 and gives 2. Position 0 gives -1.
int CFollowUpSeries::FindPrev(int position) const {
  int previous = position - 1;
  // Positions past the end hold no row: they are passed over like deleted ones.
  while (previous >= 0 && (!IsRow(previous) || !GetRow(previous).live)) --previous;
  return previous;
}

int CFollowUpSeries::GetFirstNotDeleted() const {
  const int first = FindNext(-1);
  return IsRow(first) ? first : kNoFollowUp;
}

// For live A, deleted B and live C: an empty identifier gives 0, A gives 2, and both B and C give
// -1.
int CFollowUpSeries::GetNextPosition(const std::string& lastIdentifier) const {
  if (lastIdentifier.empty()) return GetFirstNotDeleted();
  const int last = FindById(lastIdentifier);
  // Without this test FindNext(-1) would start again at the first row, and a prospect whose
  // follow-up was deleted would get the series anew.
  if (!IsRow(last)) return kNoFollowUp;
  const int next = FindNext(last);
  return next < GetCount() ? next : kNoFollowUp;
}

int CFollowUpSeries::GetLastPosition(const std::string& lastIdentifier) const {
  if (lastIdentifier == Platform::LoadResourceString(IDS_FOLLOWUP_STOP)) return kFollowUpsStopped;
  if (lastIdentifier.empty()) return kNoFollowUp;
  const int last = FindById(lastIdentifier);
  // An identifier without a live row counts as stopped here, while GetNextPosition answers -1 for
  // it.
  return last == kNoFollowUp ? kFollowUpsStopped : last;
}

std::string CFollowUpSeries::GetName(int position) const {
  if (position == kNoFollowUp) return Platform::LoadResourceString(IDS_FOLLOWUP_NONE);
  if (position == kFollowUpsStopped) return Platform::LoadResourceString(IDS_FOLLOWUP_STOPPED);
  // The two negative markers are handled before this test, which would turn them into "?". A
  // deleted row passes it and still gives its name.
  if (!IsRow(position)) return "?";
  return GetRow(position).name;
}

void TraceFollowUpOperation(const char* operation, CFollowUps& table) {
  if (!IsEventLogLevelEnabled(LOG_DEBUGLVL2)) return;
  WriteEventLog(LOG_DEBUGLVL2, "### " + std::string(operation) + " (" + table.GetTable().GetFileName() + ")\n");
}

int GetMemberNextFollowUp(CFollowUps& table, CMember& member) {
  TraceFollowUpOperation("GetMemberNextFollowUp", table);
  return CFollowUpSeries(table).GetNextPosition(member.GetLastFollowUpId());
}

int GetMemberLastFollowUp(CFollowUps& table, CMember& member) {
  TraceFollowUpOperation("GetMemberLastFollowUp", table);
  return CFollowUpSeries(table).GetLastPosition(member.GetLastFollowUpId());
}

int FindFollowUpById(const std::string& identifier, CFollowUps& table) {
  TraceFollowUpOperation("FindFollowUpById", table);
  return CFollowUpSeries(table).FindById(identifier);
}

int FindNextFollowUp(int position, CFollowUps& table) {
  TraceFollowUpOperation("FindNextFollowUp", table);
  return CFollowUpSeries(table).FindNext(position);
}

int FindPrevFollowUp(int position, CFollowUps& table) {
  TraceFollowUpOperation("FindPrevFollowUp", table);
  return CFollowUpSeries(table).FindPrev(position);
}

int GetFirstNotDeletedFollowUp(CFollowUps& table) {
  TraceFollowUpOperation("GetFirstNotDeletedFollowUp", table);
  return CFollowUpSeries(table).GetFirstNotDeleted();
}

std::string GetMemberFollowUpName(int position, CFollowUps& table) {
  TraceFollowUpOperation("GetMemberFollowUpName", table);
  return CFollowUpSeries(table).GetName(position);
}

// Reads the table once for the position and again for the name, and leaves three trace lines. At
// the end of the series the name is "(none)".
std::string GetMemberNextFollowUpName(CFollowUps& table, CMember& member) {
  TraceFollowUpOperation("GetMemberNextFollowUpName", table);
  return GetMemberFollowUpName(GetMemberNextFollowUp(table, member), table);
}

std::string GetMemberLastFollowUpName(CFollowUps& table, CMember& member) {
  TraceFollowUpOperation("GetMemberLastFollowUpName", table);
  return GetMemberFollowUpName(GetMemberLastFollowUp(table, member), table);
}
