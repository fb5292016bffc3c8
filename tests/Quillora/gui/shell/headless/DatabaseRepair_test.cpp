/*
 * Runs RepairDatabases() on a real store in a temporary folder, with everything that would face
 * the user replaced. A recording view receives the wait dialog's calls, and a message box handler
 * notes each text and returns answer_. SetUp() fills the store with a deleted row and with
 * duplicate addresses; the tests then vary RepairAlways, the repair question and the answer, and
 * read the store again to see what was kept. View, handler and question are set globally, so
 * TearDown() has to withdraw them.
 */
#include "Quillora/gui/shell/DatabaseRepair.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/shell/headless/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// What a drawn wait dialog would be told: the range and every step of the bar.
class RecordingView : public IWaitDialogView {
 public:
  void Create(void*) override {}
  void AddLine(const std::string& text) override { lines.push_back(text); }
  // Keeps the first range that is not 0: after 9, a later 4 changes nothing. The steps, in
  // contrast, are summed over all calls.
  void SetProgressRange(int r) override {
    if (range == 0) range = r;
  }
  void StepProgress(int n) override { steps += n; }
  void TickLastLine() override {}
  void FailLastLine() override {}
  void Destroy() override {}

  int range = 0;
  int steps = 0;
  std::vector<std::string> lines;
};

class DatabaseRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("repair-test");
    ASSERT_FALSE(root_.empty());
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);  // each test is a program of its own
    SetWaitDialogView(&view_);
    // The handler captures this fixture, so it must be removed before the fixture is destroyed.
    Platform::SetMessageBoxHandler([this](const Platform::MessageBoxRequest& box) {
      questions_.push_back(box.text);
      return answer_;
    });

    // A deleted autoresponder between two live ones: its row still moves the bar.
    CMailingLists& lists = GetMailingLists();
    CMailingList first = lists.GetAt(CreateAutoresponderFromSetup(false, lists));
    first.SetName("Offers");
    CMailingList gone = lists.GetAt(CreateAutoresponderFromSetup(false, lists));
    gone.SetName("Gone");
    // Only marks the row: the table still counts three rows until a repair packs it.
    gone.Delete();
    CMailingList second = lists.GetAt(CreateAutoresponderFromSetup(false, lists));
    second.SetName("Course");
    std::unique_ptr<CMembers> members = first.GetMembers();
    // Three of the four records are one address in different letter case; only bob differs.
    // Removing the duplicates therefore leaves two records.
    for (const char* address : {"Ann@Example.com", "bob@example.com", "ann@example.com", "ANN@EXAMPLE.COM"}) {
      members->Add(address, "");
    }
    second.GetMembers()->Add("carol@example.com", "Carol");
  }
  void TearDown() override {
    Platform::SetMessageBoxHandler({});
    SetWaitDialogView(nullptr);
    SetRepairQuestion({});
    fs::remove_all(root_);
  }
  // Gives the undeleted addresses in record order, so a test can tell which of several duplicates
  // survived. A name that no live row has gives an empty list.
  static std::vector<std::string> LiveAddresses(const char* name) {
    CMailingLists& lists = GetMailingLists();
    std::vector<std::string> addresses;
    for (int row = 0; row < lists.GetCount(); ++row) {
      CMailingList list = lists.GetAt(row);
      if (list.IsDeleted() || list.GetName() != name) continue;
      std::unique_ptr<CMembers> members = list.GetMembers();
      for (int record = 0; record < members->GetCount(); ++record) {
        CMember member = members->GetAt(record);
        if (!member.IsDeleted()) addresses.push_back(member.GetEmail());
      }
    }
    return addresses;
  }

  fs::path root_;
  RecordingView view_;
  std::vector<std::string> questions_;
  int answer_ = Platform::IDYES;
};

TEST_F(DatabaseRepairTest, OneQuestionPerAddressAndYesKeepsTheFirstRecord) {
  WriteIntSettingByKey(1, kRepairAlways);
  // Installed only to catch an unwanted call: being asked at all fails the test.
  SetRepairQuestion([](wxWindow*) -> int {
    ADD_FAILURE() << "asked although RepairAlways is set";
    return Platform::IDNO;
  });
  RepairDatabases(nullptr);
  // Two surplus records share one question. The check has to be an ASSERT, because the next line
  // reads the first element.
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_NE(questions_[0].find("\"Ann@Example.com\""), std::string::npos) << questions_[0];
  EXPECT_EQ(LiveAddresses("Offers"), (std::vector<std::string>{"Ann@Example.com", "bob@example.com"}));
  EXPECT_EQ(LiveAddresses("Course"), std::vector<std::string>{"carol@example.com"});
  // Three steps per row, the deleted row's too, and the bar ends exactly at its range.
  EXPECT_EQ(view_.range, 9);
  EXPECT_EQ(view_.steps, 9);
  EXPECT_EQ(view_.lines.front(), "Repairing the database");
  EXPECT_EQ(view_.lines.at(1), "Checking autoresponder \"Offers\" for errors");
  // The deleted row is gone from the packed table.
  EXPECT_EQ(GetMailingLists().GetCount(), 2);
}

TEST_F(DatabaseRepairTest, NoToTheDuplicatesKeepsThemAndTheRestStillRuns) {
  WriteIntSettingByKey(1, kRepairAlways);
  answer_ = Platform::IDNO;
  RepairDatabases(nullptr);
  // RepairAlways skips the question about repairing, so the single box is the one about
  // duplicates.
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(LiveAddresses("Offers").size(), 4u);
  EXPECT_EQ(GetMailingLists().GetCount(), 2);
}

TEST_F(DatabaseRepairTest, WithoutRepairAlwaysTheQuestionDecides) {
  int asked = 0;
  SetRepairQuestion([&](wxWindow*) {
    ++asked;
    return Platform::IDNO;
  });
  RepairDatabases(nullptr);
  EXPECT_EQ(asked, 1);
  // The installed question takes the place of the plain box, and after a No the duplicates are not
  // asked about either.
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(LiveAddresses("Offers").size(), 4u);
  EXPECT_EQ(GetMailingLists().GetCount(), 3);  // nothing packed

  SetRepairQuestion([&](wxWindow*) {
    ++asked;
    return Platform::IDYES;
  });
  // Works on the same store, which the refused first run left as it was, so the duplicates are
  // still there to ask about.
  RepairDatabases(nullptr);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(questions_.size(), 1u);
}

TEST_F(DatabaseRepairTest, WithoutADialogOfItsOwnAPlainBoxAsks) {
  answer_ = Platform::IDNO;
  RepairDatabases(nullptr);
  // Neither RepairAlways nor a question function is set, so the first box is the repair question
  // itself. Its No ends the run before the duplicates come up, hence one box and not two.
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_NE(questions_[0].find("has not been shut down properly"), std::string::npos);
  EXPECT_EQ(LiveAddresses("Offers").size(), 4u);
}

}  // namespace
