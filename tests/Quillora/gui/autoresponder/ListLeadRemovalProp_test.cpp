// The Opt-Out tab inside a real sheet over a real sequential autoresponder: what every
// save fixes in "Lead Removal Rule", the blocking setting it keeps without showing it,
// the master switch, the messages checked on OK, and a store that fails.
#include "Quillora/gui/autoresponder/ListLeadRemovalProp.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/rulesets/BuiltInRules.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/store/Rules.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"

namespace {

class OptOutPageTest : public sheet_test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    list_ = std::make_unique<CMailingList>(sheet_test::NewList("Leavers " + std::to_string(++count_), false));
  }
  CListLeadRemovalProp* Open(bool isNew = false) {
    OpenSheet(isNew);
    return static_cast<CListLeadRemovalProp*>(sheet_->FindPage(ListPageKind::kOptOut));
  }
  CRule StoredRule() {
    CRule rule;
    EXPECT_TRUE(LoadLeadRemovalRule(*list_, rule));
    return rule;
  }
  void Store(const std::function<void(CRule&)>& edit) {
    CRule rule = StoredRule();
    edit(rule);
    ASSERT_TRUE(SaveLeadRemovalRule(rule, *list_));
  }

  static inline int count_ = 0;
};

// Whatever was stored, a save leaves the rule removing the sender, stopping there, and
// matching active prospects only; the blocking setting, never shown, goes back as it was.
TEST_F(OptOutPageTest, EverySaveFixesTheRuleAndKeepsTheHiddenBlocking) {
  for (const int block : {1, 0}) {
    SCOPED_TRACE(block);
    list_ = std::make_unique<CMailingList>(sheet_test::NewList("Block " + std::to_string(block), false));
    Store([&](CRule& rule) {
      rule.SetRemoveSenderFromProspects(0);
      rule.SetStopProcessing(0);
      rule.SetFromCondition(0);
      rule.SetFromActiveProspect(0);
      rule.SetFromInactiveProspect(1);
      rule.SetBlockSender(block);
    });
    CListLeadRemovalProp* page = Open();
    EXPECT_EQ(page->GetTitle(), "Opt-Out ");
    EXPECT_EQ(page->GetBox(IDC_LEAD_REMOVAL_BLOCK)->GetValue(), block == 1);
    Tick(page->GetBox(IDC_LEAD_REMOVAL_ENABLED), true);
    EXPECT_FALSE(page->GetBox(IDC_LEAD_REMOVAL_BLOCK)->IsShown());
    ASSERT_TRUE(sheet_->PressOK());
    const CRule stored = StoredRule();
    EXPECT_EQ(stored.GetEnabled(), 1);
    EXPECT_EQ(stored.GetRemoveSenderFromProspects(), 1);
    EXPECT_EQ(stored.GetStopProcessing(), 1);
    EXPECT_EQ(stored.GetFromCondition(), 1);
    EXPECT_EQ(stored.GetFromActiveProspect(), 1);
    EXPECT_EQ(stored.GetFromInactiveProspect(), 0);
    EXPECT_EQ(stored.GetBlockSender(), block);
    sheet_->Destroy();
    sheet_ = nullptr;
  }
}

TEST_F(OptOutPageTest, TheSwitchGreysTheRowsAndTheMessageButton) {
  ASSERT_EQ(StoredRule().GetEnabled(), 0);  // off in a new autoresponder
  CListLeadRemovalProp* page = Open();
  ShowTab(ListPageKind::kOptOut);
  const std::vector<std::pair<int, int>> links = {{1222, 1224}, {1221, 1225}, {1227, 1229}, {1226, 1230}};
  const auto expectSections = [&](bool on) {
    sheet_test::ExpectSectionsSwitched(page, links, on);
    for (int id : {IDC_LEAD_REMOVAL_CONDITIONS, IDC_LEAD_REMOVAL_MESSAGE, IDC_LEAD_REMOVAL_REPLY})
      EXPECT_EQ(page->FindWindow(id)->IsEnabled(), on) << id;
    for (int id : {1143, 1203, 1204, 1185, IDC_LEAD_REMOVAL_BLOCK}) EXPECT_FALSE(page->FindWindow(id)->IsShown()) << id;
  };
  expectSections(false);
  gui_test::SaveScreenshot(sheet_, "list_sheet_optout_off");
  Tick(page->GetBox(IDC_LEAD_REMOVAL_ENABLED), true);
  gui_test::Pump(50);
  expectSections(true);
  gui_test::SaveScreenshot(sheet_, "list_sheet_optout_on");
}

// A ticked action needs its message, with the page switched off too; the editor that
// opens is that message's (the reply's offers the received message's fields).
TEST_F(OptOutPageTest, ATickedActionNeedsItsMessage) {
  struct Case {
    int box;
    const char* message;
    bool offersReplyFields;
  };
  const Case cases[] = {
      {IDC_LEAD_REMOVAL_REPLY, "Please edit the reply message.", true},
      {IDC_LEAD_REMOVAL_SEND, "Please edit the new message sent to one or more email addresses.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    CListLeadRemovalProp* page = Open();
    Tick(page->GetBox(c.box), true);
    bool opened = false;
    EXPECT_EQ(RefusedOk([&](CEditMessageDialog& editor) {
                opened = true;
                EXPECT_EQ(sheet_test::Offers(editor, "Original-Subject"), c.offersReplyFields);
              }),
              c.message);
    EXPECT_TRUE(opened);
    EXPECT_EQ(sheet_->GetActivePage(), page);
    sheet_->Destroy();
    sheet_ = nullptr;
  }
}

// "&Message..." edits the reply without ticking the box that sends it.
TEST_F(OptOutPageTest, EditingTheReplyLeavesItsBoxAlone) {
  CListLeadRemovalProp* page = Open();
  EXPECT_FALSE(page->IsModified());
  wxTEST_DIALOG(gui_test::Click(page->FindWindow(IDC_LEAD_REMOVAL_MESSAGE)),
                gui_test::ExpectModal<CEditMessageDialog>([](CEditMessageDialog&) { return static_cast<int>(wxID_OK); }));
  EXPECT_TRUE(page->IsModified());
  EXPECT_FALSE(page->GetBox(IDC_LEAD_REMOVAL_REPLY)->GetValue());
}

TEST_F(OptOutPageTest, AFailedStoreIsAnInternalError) {
  CListLeadRemovalProp* page = Open();
  Tick(page->GetBox(IDC_LEAD_REMOVAL_ENABLED), true);
  std::unique_ptr<CRules> rules = list_->GetRules();
  rules->GetAt(FindBuiltInRule(*rules, kLeadRemovalRule)).Delete();
  try {
    sheet_->PressOK();
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("ListLeadRemovalProp(", 0), 0u) << e.GetMessage();
  }
}

}  // namespace
