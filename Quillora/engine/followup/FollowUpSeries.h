// Positions in the follow-up series of an autoresponder, and a prospect's place in it.
//
// A position is a row index of the follow-up table "%u.FLU", or -1 (none) or -2 (follow-
// ups stopped). Deleted rows are passed over by every lookup. A prospect's column 7 holds
// the identifier of the follow-up it had last: empty before the first, "STOP" when the
// series was stopped for it. The next follow-up is the first live row for an empty
// identifier and the live row after the named one otherwise; "STOP", an identifier that
// names no live row (a follow-up deleted since) and the end of the series give none.
//
// CFollowUpSeries reads the rows once, under the table mutex, so the follow-up step asks
// about every prospect of an autoresponder without going back to the table file. The free
// functions over a table are the prospect pages' lookups: each reads the table afresh and
// writes the trace line "### <operation> (<table file name>)" at the second debug level.
#pragma once

#include <string>
#include <vector>

class CFollowUps;
class CMember;

inline constexpr int kNoFollowUp = -1;
inline constexpr int kFollowUpsStopped = -2;

class CFollowUpSeries {
 public:
  struct Row {
    bool live = false;
    std::string identifier;
    std::string name;
    int intervalHours = 0;
  };

  explicit CFollowUpSeries(CFollowUps& table);
  explicit CFollowUpSeries(std::vector<Row> rows) : m_rows(std::move(rows)) {}

  int GetCount() const { return static_cast<int>(m_rows.size()); }
  bool IsRow(int position) const { return position >= 0 && position < GetCount(); }
  const Row& GetRow(int position) const { return m_rows[static_cast<size_t>(position)]; }
  bool HasLiveRow() const { return GetFirstNotDeleted() != kNoFollowUp; }

  // The first live row with the identifier (case-sensitive), or -1.
  int FindById(const std::string& identifier) const;
  // The first live row after the position, or a value at or past the row count.
  int FindNext(int position) const;
  // The nearest live row before the position, or a negative value.
  int FindPrev(int position) const;
  int GetFirstNotDeleted() const;
  // From a prospect's last follow-up identifier: the next row or -1; the last row, -1 or -2.
  int GetNextPosition(const std::string& lastIdentifier) const;
  int GetLastPosition(const std::string& lastIdentifier) const;
  // "(none)" for -1, "(stopped)" for -2, "?" outside the table, else the row's name.
  std::string GetName(int position) const;

 private:
  std::vector<Row> m_rows;
};

int GetMemberNextFollowUp(CFollowUps& table, CMember& member);
int GetMemberLastFollowUp(CFollowUps& table, CMember& member);
int FindFollowUpById(const std::string& identifier, CFollowUps& table);
int FindNextFollowUp(int position, CFollowUps& table);
int FindPrevFollowUp(int position, CFollowUps& table);
int GetFirstNotDeletedFollowUp(CFollowUps& table);
std::string GetMemberFollowUpName(int position, CFollowUps& table);
std::string GetMemberNextFollowUpName(CFollowUps& table, CMember& member);
std::string GetMemberLastFollowUpName(CFollowUps& table, CMember& member);

// "### <operation> (<file name of the table>)" at the second debug level.
void TraceFollowUpOperation(const char* operation, CFollowUps& table);
