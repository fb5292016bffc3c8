// The follow-up options window: the interval it opens with, the refusals it shows (and
// the edit it selects), what OK stores, and the message editor reached through its hook,
// whose OK writes the message at once.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/followup/FollowUpOptions.h"
#include "Quillora/gui/followupdlg/FollowUpOptionsDialog.h"
#include "Quillora/store/FollowUps.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// editedIndex in the tests below points into this list, so an item and its index must agree:
// "Welcome" goes with 0, "Second" with 1, "Third" with 2, and -1 stands for a follow-up that is
// not listed yet. With a wrong index, the item's own name would be refused as a duplicate.
const std::vector<std::string> kNames = {"Welcome", "Second", "Third"};

// With complete set to false, sender and subject stay unset, which is enough for Confirm to refuse
// the message.
CFollowUpItem Item(const std::string& name, int hours, bool complete = true) {
  CFollowUpItem item;
  item.SetName(name);
  item.SetIntervalHours(hours);
  if (complete) {
    item.GetMessage().SetFrom("me@x.org");
    item.GetMessage().SetSubject("Hello");
  }
  return item;
}

// The text is compared while Confirm is still inside the box's modal call. The id is captured by
// value because the lambda runs after this function has returned.
gui_test::ExpectMessageBox ExpectBox(uint32_t id) {
  return gui_test::ExpectMessageBox(wxID_OK, [id](wxMessageDialog& box) {
    EXPECT_EQ(ToUtf8(box.GetMessage()), LoadResourceString(id));
  });
}

class FollowUpOptionsDialogTest : public ::testing::Test {
 protected:
  // The dialog is shown modeless, so the test goes on and calls Confirm itself. Results are
  // written into the caller's item, which must therefore outlive every Confirm and Click.
  void Open(CFollowUpItem& item, int editedIndex) {
    dialog_ = new CFollowUpOptionsDialog({"Company", "City"}, kNames, editedIndex, item, nullptr);
    dialog_->Show();
    gui_test::Pump(10);
  }
  void TearDown() override {
    // The editor hook is shared by the whole program, and a test's lambda may refer to locals that
    // are gone by now.
    SetFollowUpMessageEditor({});
    if (dialog_ != nullptr) dialog_->Destroy();
    // Destroy only queues a top-level window for deletion; the idle work run here completes it.
    gui_test::Pump(10);
  }
  void Type(wxTextCtrl* edit, const char* text) { edit->ChangeValue(text); }
  // Hidden alone would not prove OK, since Cancel hides the dialog too.
  bool Closed() const { return !dialog_->IsShown() && dialog_->GetReturnCode() == wxID_OK; }

  CFollowUpOptionsDialog* dialog_ = nullptr;
};

TEST_F(FollowUpOptionsDialogTest, OpensWithTheIntervalInItsLargestUnit) {
  // 336 hours are 14 whole days but also 2 whole weeks, and the larger unit wins. 30 leaves 6
  // hours over a day and stays in hours, as does 0.
  const std::tuple<int, const char*, int> cases[] = {
      {48, "2", kIntervalDays}, {336, "2", kIntervalWeeks}, {30, "30", kIntervalHours}, {0, "0", kIntervalHours}};
  for (const auto& [hours, number, unit] : cases) {
    CFollowUpItem item = Item("Welcome", hours);
    Open(item, 0);
    EXPECT_EQ(dialog_->GetIntervalEdit()->GetValue(), number) << hours;
    EXPECT_EQ(dialog_->GetUnitList()->GetSelection(), unit) << hours;
    EXPECT_EQ(dialog_->GetNameEdit()->GetValue(), "Welcome");
    // Confirmed unchanged, the same hours are stored.
    dialog_->Confirm();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(item.GetIntervalHours(), hours);
    dialog_->Destroy();
    // Cleared so that TearDown does not destroy the last dialog a second time.
    dialog_ = nullptr;
  }
}

TEST_F(FollowUpOptionsDialogTest, RefusalsKeepTheDialogOpenWithTheirEditSelected) {
  CFollowUpItem item = Item("Second", 24);
  Open(item, 1);
  // Another follow-up's name in other letters.
  Type(dialog_->GetNameEdit(), "  wELCOME ");
  // Trimmed and compared without case, the name matches "Welcome" at index 0, while the edited one
  // is index 1.
  wxTEST_DIALOG(dialog_->Confirm(), ExpectBox(IDS_FOLLOWUP_NAME_EXISTS));
  EXPECT_TRUE(dialog_->IsShown());
  // The selection covers the spaces as well: the refusal leaves the typed text as it was.
  EXPECT_EQ(dialog_->GetNameEdit()->GetStringSelection(), "  wELCOME ");
  EXPECT_EQ(item.GetName(), "Second");

  Type(dialog_->GetNameEdit(), "");
  wxTEST_DIALOG(dialog_->Confirm(), ExpectBox(IDS_FOLLOWUP_ENTER_NAME));

  Type(dialog_->GetNameEdit(), "second");  // its own name, in other letters
  Type(dialog_->GetIntervalEdit(), "-1");
  wxTEST_DIALOG(dialog_->Confirm(), ExpectBox(IDS_FOLLOWUP_WRONG_INTERVAL));
  EXPECT_TRUE(dialog_->IsShown());
  EXPECT_EQ(dialog_->GetIntervalEdit()->GetStringSelection(), "-1");
  EXPECT_EQ(item.GetIntervalHours(), 24);

  Type(dialog_->GetIntervalEdit(), "soon");
  dialog_->GetUnitList()->SetSelection(kIntervalWeeks);
  // "soon" reads as 0, and 0 weeks are 0 hours, a valid interval, so no box is expected here.
  dialog_->Confirm();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(item.GetName(), "second");
  EXPECT_EQ(item.GetIntervalHours(), 0);
}

TEST_F(FollowUpOptionsDialogTest, AnIncompleteMessageOpensTheEditorAndTheEditIsKept) {
  CFollowUpItem item = Item("", 0, false);
  Open(item, -1);
  std::vector<std::string> offered;
  int calls = 0;
  bool answer = false;
  // The message is changed before the answer is given, so a false answer shows that a cancelled
  // edit is dropped. answer is captured by reference and can be switched between the Confirm
  // calls.
  SetFollowUpMessageEditor([&](CMessage& message, DataFieldsPtr fields, wxWindow* parent) {
    ++calls;
    EXPECT_EQ(parent, dialog_);
    for (size_t i = 0; fields && i < fields->GetCount(); ++i) offered.push_back(fields->GetName(i));
    message.SetFrom("me@x.org");
    message.SetSubject("Typed");
    return answer;
  });
  Type(dialog_->GetNameEdit(), "Welcome again");
  Type(dialog_->GetIntervalEdit(), "3");
  dialog_->GetUnitList()->SetSelection(kIntervalDays);

  // The editor cancelled: nothing of its edit stays and the dialog is still open.
  wxTEST_DIALOG(dialog_->Confirm(), ExpectBox(IDS_FOLLOWUP_EDIT_MESSAGE));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(dialog_->IsShown());
  EXPECT_EQ(item.GetMessage().GetSubject(), "");
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Company"), offered.end());

  // Ended with OK, the edit is the follow-up's at once; the dialog still waits.
  answer = true;
  wxTEST_DIALOG(dialog_->Confirm(), ExpectBox(IDS_FOLLOWUP_EDIT_MESSAGE));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(dialog_->IsShown());
  EXPECT_EQ(item.GetMessage().GetSubject(), "Typed");
  // Only the message is written early; name and interval wait for a Confirm that passes every
  // check.
  EXPECT_EQ(item.GetName(), "");

  // No box is expected now; one would reach the fall-back hook and fail the test. The 3 days are
  // stored as 72 hours.
  dialog_->Confirm();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(item.GetName(), "Welcome again");
  EXPECT_EQ(item.GetIntervalHours(), 72);
}

TEST_F(FollowUpOptionsDialogTest, MessageEditedThenCancelledStaysInTheFollowUp) {
  CFollowUpItem item = Item("Third", 5);
  Open(item, 2);
  SetFollowUpMessageEditor([](CMessage& message, DataFieldsPtr, wxWindow*) {
    message.SetSubject("Changed");
    return true;
  });
  gui_test::Click(dialog_->FindWindow(IDC_FOLLOWUP_MESSAGE));
  Type(dialog_->GetNameEdit(), "Renamed");
  // Cancel discards the typed name but does not take back the message edit already accepted.
  gui_test::Click(dialog_->FindWindow(wxID_CANCEL));
  EXPECT_FALSE(dialog_->IsShown());
  EXPECT_EQ(item.GetMessage().GetSubject(), "Changed");
  EXPECT_EQ(item.GetName(), "Third");
  // Without an editor installed the button does nothing.
  SetFollowUpMessageEditor({});
  gui_test::Click(dialog_->FindWindow(IDC_FOLLOWUP_MESSAGE));
  EXPECT_EQ(item.GetMessage().GetSubject(), "Changed");
}

TEST_F(FollowUpOptionsDialogTest, Screenshot) {
  CFollowUpItem item = Item("Welcome", 336);
  Open(item, 0);
  gui_test::SaveScreenshot(dialog_, "followup-options");
}

}  // namespace
