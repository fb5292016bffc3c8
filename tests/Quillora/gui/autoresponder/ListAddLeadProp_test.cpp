// The Opt-In tab inside a real sheet over a real sequential autoresponder: the master
// switch and what it greys out, the messages checked on OK whatever the switch says, the
// action rows, the choice of another autoresponder, and what OK stores (or fails to).
#include "Quillora/gui/autoresponder/ListAddLeadProp.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/ruledialogs/ConditionsDialog.h"
#include "Quillora/gui/setup/SelectListDialog.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "Quillora/store/CustomFields.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"

namespace {

// Each link of the page and the grey label that stands in for it.
const std::vector<std::pair<int, int>> kLinks = {{1133, 124},  {1222, 1226}, {1221, 1227},
                                                 {1225, 1229}, {1224, 1230}, {1234, 1235}};
// Never shown, whatever the switch: double opt-in, its note, and the form parsing.
const int kAlwaysHidden[] = {1011, 1186, 1269, 1270, 1232, 1143, 1203, 1204, 1185};

class OptInPageTest : public sheet_test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    list_ = std::make_unique<CMailingList>(sheet_test::NewList("Course " + std::to_string(++count_), false));
  }
  void TearDown() override {
    PageTest::TearDown();
    for (CMailingList& other : others_) other.Delete();
  }
  CListAddLeadProp* Open(bool isNew = false) {
    OpenSheet(isNew);
    return static_cast<CListAddLeadProp*>(sheet_->FindPage(ListPageKind::kOptIn));
  }
  // The two rules as stored, changed by edit and stored again.
  void Store(const std::function<void(CRule& addRule, CRule& finalizeRule)>& edit) {
    CRule addRule;
    CRule finalizeRule;
    ASSERT_TRUE(LoadAddLeadSettings(*list_, addRule, finalizeRule));
    edit(addRule, finalizeRule);
    ASSERT_TRUE(SaveAddLeadSettings(addRule, finalizeRule, *list_));
  }
  CRule StoredFinalizeRule() {
    CRule addRule;
    CRule finalizeRule;
    EXPECT_TRUE(LoadAddLeadSettings(*list_, addRule, finalizeRule));
    return finalizeRule;
  }

  static inline int count_ = 0;
  std::vector<CMailingList> others_;
};

TEST_F(OptInPageTest, TheSwitchGreysTheSectionsAndSwapsLinksForStandIns) {
  ASSERT_FALSE(IsAddLeadEnabled(*list_));  // a new autoresponder's opt-in is off
  CListAddLeadProp* page = Open();
  EXPECT_EQ(page->GetTitle(), "Opt-In");
  ShowTab(ListPageKind::kOptIn);
  const auto expectSections = [&](bool on) {
    sheet_test::ExpectSectionsSwitched(page, kLinks, on);
    for (int id : kAlwaysHidden) EXPECT_FALSE(page->FindWindow(id)->IsShown()) << id;
    for (int id : {1184, 1019, 1012, 1013, 1240}) EXPECT_EQ(page->FindWindow(id)->IsEnabled(), on) << id;
  };
  expectSections(false);
  gui_test::SaveScreenshot(sheet_, "list_sheet_optin_off");
  Tick(page->GetBox(IDC_ADD_LEAD_ENABLED), true);
  gui_test::Pump(50);
  expectSections(true);
  gui_test::SaveScreenshot(sheet_, "list_sheet_optin_on");
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_TRUE(IsAddLeadEnabled(*list_));
}

// A ticked action's message, and the confirmation while double opt-in is on, are checked
// with opt-in off too; the editor of the one that is missing opens, with its fields: the
// received message's for the replies, the prospect fields for the confirmation.
TEST_F(OptInPageTest, TheMessagesInUseAreCheckedWhateverTheSwitch) {
  struct Case {
    const char* what;
    std::function<void(CRule&, CRule&)> edit;
    bool confirmed;
    const char* message;
    bool offersReplyFields;
    bool offersProspectFields;
  };
  const Case cases[] = {
      {"reply", [](CRule&, CRule& finalize) { finalize.SetReply(1); }, false, "Please edit the reply message.", true,
       false},
      {"new message", [](CRule&, CRule& finalize) { finalize.SetSendMessage(1); }, false,
       "Please edit the new message sent to one or more email addresses.", false, false},
      {"confirmation",
       [](CRule& add, CRule&) { add.GetReplyMessage().Parse("From: desk@example.com\nSubject:  \n\nConfirm.\n"); },
       true, "Please edit the confirmation message.", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list_ = std::make_unique<CMailingList>(sheet_test::NewList(std::string("Checked ") + c.what, false));
    list_->GetMemberCustomFields()->SetFieldName(0, "Course-Date");
    Store(c.edit);
    ASSERT_TRUE(SetConfirmedOptInEnabled(c.confirmed, *list_));
    ASSERT_FALSE(IsAddLeadEnabled(*list_));
    Open();
    bool opened = false;
    EXPECT_EQ(RefusedOk([&](CEditMessageDialog& editor) {
                opened = true;
                EXPECT_TRUE(sheet_test::Offers(editor, "To-Email"));
                EXPECT_EQ(sheet_test::Offers(editor, "Original-Subject"), c.offersReplyFields);
                EXPECT_EQ(sheet_test::Offers(editor, "Course-Date"), c.offersProspectFields);
              }),
              c.message);
    EXPECT_TRUE(opened);
    EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kOptIn));
    sheet_->Destroy();
    sheet_ = nullptr;
  }
}

TEST_F(OptInPageTest, TheForwardToListTicksItsRowOnlyWithAddresses) {
  CListAddLeadProp* page = Open();
  AnswerAddresses([&] { page->EditForwardAddresses(); }, {});
  EXPECT_FALSE(page->GetBox(IDC_ADD_LEAD_FORWARD)->GetValue());
  AnswerAddresses([&] { page->EditForwardAddresses(); }, {"one@example.com", "two@example.com"});
  EXPECT_TRUE(page->GetBox(IDC_ADD_LEAD_FORWARD)->GetValue());
  ASSERT_TRUE(sheet_->PressOK());
  CRule stored = StoredFinalizeRule();
  EXPECT_EQ(stored.GetForward(), 1);
  EXPECT_EQ(stored.GetForwardAddresses(), (CStringArray{"one@example.com", "two@example.com"}));
}

// The conditions dialog comes without the sender condition and works on a copy: Cancel
// keeps the rule, OK hands the conditions over to "Add Lead Rule".
TEST_F(OptInPageTest, ConditionsAreEditedOnACopyWithoutTheSenderCondition) {
  CListAddLeadProp* page = Open();
  const auto edit = [&](int answer) {
    wxTEST_DIALOG(page->EditConditions(), gui_test::ExpectModal<CConditionsDialog>([&](CConditionsDialog& dialog) {
                    EXPECT_EQ(dialog.GetBox(CConditionsDialog::kSender), nullptr);
                    dialog.GetSomeButton()->SetValue(true);
                    dialog.GetBox(CConditionsDialog::kSubject)->SetValue(true);
                    if (answer == wxID_CANCEL) return answer;
                    dialog.Ok();
                    return dialog.GetReturnCode();
                  }));
  };
  edit(wxID_CANCEL);
  EXPECT_EQ(page->GetAddRule().GetSubjectCondition(), 0);
  edit(wxID_OK);
  EXPECT_EQ(page->GetAddRule().GetSubjectCondition(), 1);
  ASSERT_TRUE(sheet_->PressOK());
  CRule addRule;
  CRule finalizeRule;
  ASSERT_TRUE(LoadAddLeadSettings(*list_, addRule, finalizeRule));
  EXPECT_EQ(addRule.GetSubjectCondition(), 1);
}

// The choice of the other autoresponder is kept apart from the box that uses it; the
// dialog opens on the stored choice, or on the first name when nothing matches.
TEST_F(OptInPageTest, ChoosingAnotherAutoresponderLeavesItsBoxAlone) {
  others_.push_back(sheet_test::NewList("Beta", false));
  others_.push_back(sheet_test::NewList("Alpha", false));
  CListAddLeadProp* page = Open();
  const auto choose = [&](const char* expectedFirst, const char* pick) {
    wxTEST_DIALOG(page->ChooseOtherList(), gui_test::ExpectModal<CSelectListDialog>([&](CSelectListDialog& dialog) {
                    EXPECT_EQ(dialog.GetChoice()->GetStringSelection(), expectedFirst);
                    dialog.GetChoice()->SetStringSelection(pick);
                    dialog.TransferDataFromWindow();
                    return static_cast<int>(wxID_OK);
                  }));
  };
  choose("Alpha", "Beta");
  EXPECT_FALSE(page->GetBox(IDC_ADD_LEAD_OPT_OUT)->GetValue());
  EXPECT_EQ(page->GetFinalizeRule().GetOtherListGuid(), others_[0].GetGuid());
  ASSERT_TRUE(sheet_->PressOK());
  const CRule stored = StoredFinalizeRule();
  EXPECT_EQ(stored.GetOtherListGuid(), others_[0].GetGuid());
  EXPECT_EQ(stored.GetRemoveFromOtherList(), 0);

  sheet_->Destroy();
  page = Open();
  choose("Beta", "Beta");
}

// Only this page changed: it is stored on OK, yet the sheet shows no "Applying changes".
TEST_F(OptInPageTest, AChangeHereAloneIsSavedWithoutTheWaitText) {
  InstallWaitDialog();
  CListAddLeadProp* page = Open();
  Tick(page->GetBox(IDC_ADD_LEAD_ENABLED), true);
  Tick(page->GetBox(IDC_ADD_LEAD_OPT_OUT), true);
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_FALSE(sheet_->IsApplyingShown());
  EXPECT_TRUE(IsAddLeadEnabled(*list_));
  EXPECT_EQ(StoredFinalizeRule().GetRemoveFromOtherList(), 1);
  sheet_->Destroy();
  sheet_ = nullptr;
  UninstallWaitDialog();
}

// The autoresponder went away under the open sheet: the store fails, and that is said as
// an internal error of this page rather than passed over.
TEST_F(OptInPageTest, AFailedStoreIsAnInternalError) {
  CListAddLeadProp* page = Open();
  Tick(page->GetBox(IDC_ADD_LEAD_ENABLED), true);
  list_->Delete();
  try {
    sheet_->PressOK();
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("ListAddLeadProp(", 0), 0u) << e.GetMessage();
    EXPECT_NE(e.GetMessage().find("An internal error has occurred."), std::string::npos) << e.GetMessage();
  }
}

}  // namespace
