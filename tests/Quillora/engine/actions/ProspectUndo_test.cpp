// Undo records of prospect changes against real tables: every kind of change is taken back
// to what it found (a removed prospect with every value it had), taking a record back again
// after a kill in the middle of it gives the same prospects, an entry that a crash cut short
// is ignored, and changes made without a scope (the window's) are not recorded.
#include "Quillora/engine/actions/ProspectUndo.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/Quillora/engine/actions/ActionsTestSupport.h"

namespace actions_test {
namespace {

namespace fs = std::filesystem;

class ProspectUndoTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    record_ = (fs::path(queue_).parent_path() / "undo-record").string();
    fs::remove(record_);
  }

  // Every live prospect with all its values (by address: a prospect that comes back is a
  // new row), and the live activity rows.
  static std::string State(CMailingList& list) {
    std::set<std::string> prospects;
    std::unique_ptr<CMembers> members = list.GetMembers();
    for (int i = 0; i < members->GetCount(); ++i) {
      CMember member = members->GetAt(i);
      if (member.IsDeleted()) continue;
      prospects.insert(member.GetEmail() + "|" + member.GetFullName() + "|" + member.GetNotes() + "|" +
                       (member.IsInactive() ? "inactive" : "active") + "|" + member.GetLastFollowUpId() + "|" +
                       std::to_string(member.GetLastFollowUpTime()) + "|" + member.GetCustomFieldValue(3) + "|" +
                       member.GetSourceMessage() + "\n");
    }
    std::string text;
    for (const std::string& prospect : prospects) text += prospect;
    std::unique_ptr<CActivityLog> log = list.GetActivityLog();
    for (int i = 0; i < log->GetCount(); ++i) {
      CActivityRecord row = log->GetAt(i);
      if (!row.IsDeleted()) text += "activity " + row.GetAddress() + "|" + row.GetSource() + "\n";
    }
    return text;
  }

  // The changes one message makes: joe joins, ann leaves, bob becomes inactive.
  void Change(CMailingList& list) {
    CMessage message;
    message.Parse("From: \"Joe Public\" <joe@example.org>\nSubject: Join\nContent-Type: text/plain\n\nIn.\n");
    CSafeMutex changeMutex(kProspectChangeMutexName);
    ASSERT_TRUE(AddSenderAsProspect(list, message, changeMutex));
    AppendActivity(list, "joe@example.org", "Join", ACTIVITY_RULE_ADDED);
    ASSERT_TRUE(RemoveProspect("ann@example.org", "Leave", list));
    std::unique_ptr<CMembers> members = list.GetMembers();
    SetProspectState(list, *members, "bob@example.org", 1);
  }

  std::string record_;
};

TEST_F(ProspectUndoTest, TakingBackRestoresWhatEachChangeFoundAgainAfterAKillAndIgnoresACutEntry) {
  {
    std::unique_ptr<CMembers> members = list_->GetMembers();
    CMember ann = members->GetAt(members->Add("ann@example.org", "Ann Lee"));
    ann.SetNotes("met at the fair\nsecond line");
    ann.SetCustomFieldValue(3, "blue");
    ann.SetLastFollowUpId("{lesson-2}");
    ann.SetLastFollowUpTime(1700000000);
    ann.SetSourceMessage("From: ann@example.org\nSubject: Hi\n\n");
    members->GetAt(members->Add("bob@example.org", "Bob"));
  }
  AppendActivity(*list_, "bob@example.org", "Manual", ACTIVITY_MANUAL_ADDED);
  const std::string before = State(*list_);

  {
    CProspectUndoScope scope(record_);
    Change(*list_);
  }
  ASSERT_NE(State(*list_), before);
  ASSERT_TRUE(fs::exists(record_));
  const std::string recorded = ReadText(record_);

  ASSERT_TRUE(TakeBackProspectChanges(record_));
  EXPECT_EQ(State(*list_), before);
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_TRUE(TakeBackProspectChanges(record_));  // no record: nothing to do

  // A kill in the middle of taking back leaves the record whole: taken back again from the
  // start, it ends in the same prospects.
  {
    CProspectUndoScope scope(record_);
    Change(*list_);
  }
  ASSERT_NE(State(*list_), before);
  const std::string second = ReadText(record_);
  ASSERT_TRUE(TakeBackProspectChanges(record_));
  std::ofstream(record_, std::ios::binary) << second;
  ASSERT_TRUE(TakeBackProspectChanges(record_));
  EXPECT_EQ(State(*list_), before);

  // The last entry cut short by a crash never had its change made: it is ignored, and the
  // entries before it are taken back.
  {
    CProspectUndoScope scope(record_);
    std::unique_ptr<CMembers> members = list_->GetMembers();
    SetProspectState(*list_, *members, "bob@example.org", 1);
  }
  std::ofstream(record_, std::ios::binary | std::ios::app) << "added 2\n38\n{a-guid";
  ASSERT_TRUE(TakeBackProspectChanges(record_));
  EXPECT_EQ(State(*list_), before);

  // Without a scope (the window's changes) nothing is recorded.
  Change(*list_);
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_FALSE(recorded.empty());
}

TEST_F(ProspectUndoTest, ARecordWaitsWhileTheWindowHoldsTheProspects) {
  {
    CProspectUndoScope scope(record_);
    CMessage message;
    message.Parse("From: joe@example.org\nSubject: Join\nContent-Type: text/plain\n\nIn.\n");
    CSafeMutex changeMutex(kProspectChangeMutexName);
    ASSERT_TRUE(AddSenderAsProspect(*list_, message, changeMutex));
  }
  {
    ProspectMutexHolder holder;
    EXPECT_FALSE(TakeBackProspectChanges(record_));
  }
  EXPECT_TRUE(fs::exists(record_));
  EXPECT_NE(State(*list_), "");
  ASSERT_TRUE(TakeBackProspectChanges(record_));
  EXPECT_EQ(State(*list_), "");
}

}  // namespace
}  // namespace actions_test
