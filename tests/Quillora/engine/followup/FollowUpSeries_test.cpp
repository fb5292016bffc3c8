// Positions in a follow-up series: deleted rows passed over, a prospect's next and last
// follow-up, and the names the prospect pages show.
#include "Quillora/engine/followup/FollowUpSeries.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

// A live, B deleted, C live, D deleted.
const CFollowUpSeries kSeries({{true, "a", "A", 0}, {false, "b", "B", 1}, {true, "c", "C", 2}, {false, "d", "D", 3}});

// The lookups run on kSeries, where positions count deleted rows too: C stays at 2 although B
// before it is deleted. Each family of calls has its own answer for nothing found. FindNext gives
// the number of rows, 4 here, FindPrev and FindById give -1, and GetLastPosition tells -1, nothing
// sent yet, from -2, a series stopped or an identifier with no live row.
TEST(FollowUpSeries, LookupsPassOverDeletedRows) {
  struct Case {
    const char* what;
    int got, expected;
  } const cases[] = {
      {"FindById a", kSeries.FindById("a"), 0},
      {"FindById deleted b", kSeries.FindById("b"), -1},
      {"FindById A (case)", kSeries.FindById("A"), -1},
      {"FindNext -1", kSeries.FindNext(-1), 0},
      {"FindNext 0", kSeries.FindNext(0), 2},
      {"FindNext 2 (past the end)", kSeries.FindNext(2), 4},
      {"FindPrev 0", kSeries.FindPrev(0), -1},
      {"FindPrev 2", kSeries.FindPrev(2), 0},
      {"FindPrev 9", kSeries.FindPrev(9), 2},
      {"first live", kSeries.GetFirstNotDeleted(), 0},
      {"first live after a deleted row 0", CFollowUpSeries({{false, "x", "X", 0}, {true, "y", "Y", 0}}).GetFirstNotDeleted(), 1},
      {"first live of deleted rows", CFollowUpSeries({{false, "x", "X", 0}}).GetFirstNotDeleted(), -1},
      {"next of new", kSeries.GetNextPosition(""), 0},
      {"next of a", kSeries.GetNextPosition("a"), 2},
      {"next of the last", kSeries.GetNextPosition("c"), -1},
      {"next of a deleted one", kSeries.GetNextPosition("b"), -1},
      {"next of STOP", kSeries.GetNextPosition("STOP"), -1},
      {"last of STOP", kSeries.GetLastPosition("STOP"), -2},
      {"last of new", kSeries.GetLastPosition(""), -1},
      {"last of c", kSeries.GetLastPosition("c"), 2},
      {"last of a deleted one", kSeries.GetLastPosition("b"), -2},
  };
  // The label is printed on a failure, since all rows share this one line.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_FALSE(CFollowUpSeries({{false, "x", "X", 0}}).HasLiveRow());

  // -1 and -2 are the answers of GetLastPosition, so they have names of their own. Position 4 is
  // one past the last row and -3 is below both special values, so both give "?".
  const std::pair<int, const char*> names[] = {{-1, "(none)"}, {-2, "(stopped)"}, {4, "?"}, {-3, "?"}, {2, "C"}};
  for (const auto& [position, name] : names) EXPECT_EQ(kSeries.GetName(position), name) << position;
}

TEST(FollowUpSeries, TheProspectPagesReadTheTableAndTraceEachLookup) {
  // The old log goes first, so the trace lines searched for at the end can only come from the
  // lookups below.
  std::filesystem::remove(GetEventLogPath());
  WriteIntSetting(2, "Execution", "DebugMode");
  CMailingList list = GetMailingLists().GetAt(GetMailingLists().Add());
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  CFollowUpsInMem series(*table);
  for (const char* name : {"First", "Second", "Third"}) {
    series.emplace_back();
    series.back().SetName(name);
  }
  // The rows exist only in memory until Save; the lookups below read the table.
  series.Save();
  // Read before the row is deleted, because the member is later given this identifier as its last
  // follow-up.
  const std::string second = table->GetAt(1).GetIdentifier();
  table->Delete(1);
  std::unique_ptr<CMembers> members = list.GetMembers();
  CMember member = members->GetAt(members->Add("ann@example.org", "Ann"));

  // No last follow-up is set on the new member yet, so the next one is the first live row.
  EXPECT_EQ(GetMemberNextFollowUpName(*table, member), "First");
  EXPECT_EQ(GetMemberLastFollowUpName(*table, member), "(none)");
  member.SetLastFollowUpId(table->GetAt(0).GetIdentifier());
  // After row 0 comes the deleted row 1, which is passed over in favour of row 2.
  EXPECT_EQ(GetMemberNextFollowUpName(*table, member), "Third");
  EXPECT_EQ(GetMemberLastFollowUpName(*table, member), "First");
  // The identifier now names a deleted row, so no position can be worked out from it: nothing
  // comes next and the series counts as stopped.
  member.SetLastFollowUpId(second);
  EXPECT_EQ(GetMemberNextFollowUpName(*table, member), "(none)");
  EXPECT_EQ(GetMemberLastFollowUpName(*table, member), "(stopped)");
  // The search starts below row 2, passes over deleted row 1 and ends at row 0.
  EXPECT_EQ(FindPrevFollowUp(2, *table), 0);

  std::ifstream in(GetEventLogPath());
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("### GetMemberNextFollowUpName (" + std::to_string(list.GetId()) + ".FLU)"),
            std::string::npos);
  EXPECT_NE(log.str().find("### FindPrevFollowUp ("), std::string::npos);
}

}  // namespace
