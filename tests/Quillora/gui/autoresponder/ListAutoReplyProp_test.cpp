// The Response Message tab inside a real sheet over a real simple autoresponder: the
// messages that must be complete before OK, the action rows, and what OK stores.
#include "Quillora/gui/autoresponder/ListAutoReplyProp.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

class ResponsePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet_test::SetMailServers();
    list_ = std::make_unique<CMailingList>(sheet_test::NewList("Desk " + std::to_string(++count_)));
  }
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
  }
  CListAutoReplyProp* Open() {
    sheet_ = new CListPropertySheet(*list_, nullptr, 0, false);
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(20);
    return static_cast<CListAutoReplyProp*>(sheet_->FindPage(ListPageKind::kResponse));
  }
  static void Tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(click);
  }
  // The message box's text, and the editor it opens answered with Cancel.
  std::string RefusedOk() {
    std::string shown;
    bool closed = true;
    wxTEST_DIALOG(closed = sheet_->PressOK(),
                  gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { shown = box.GetMessage().ToStdString(); }),
                  gui_test::ExpectModal<CEditMessageDialog>([](CEditMessageDialog&) { return static_cast<int>(wxID_CANCEL); }));
    EXPECT_FALSE(closed);
    return shown;
  }

  static inline int count_ = 0;
  std::unique_ptr<CMailingList> list_;
  CListPropertySheet* sheet_ = nullptr;
};

TEST_F(ResponsePageTest, AReplyWithoutSubjectIsRefusedAndItsEditorOpens) {
  CRule rule;
  ASSERT_TRUE(LoadAutoReplyRule(*list_, rule));
  rule.GetReplyMessage().Parse("From: desk@example.com\n\nNo subject here.\n");
  ASSERT_TRUE(SaveAutoReplySettings(rule, *list_));
  Open();
  EXPECT_EQ(RefusedOk(), "Please edit the reply message.");
  EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kResponse));
}

TEST_F(ResponsePageTest, SendingANewMessageNeedsThatMessage) {
  CListAutoReplyProp* page = Open();
  Tick(page->GetBox(IDC_AUTOREPLY_SEND), true);
  EXPECT_EQ(RefusedOk(), "Please edit the new message sent to one or more email addresses.");
}

TEST_F(ResponsePageTest, TheSendToListTicksItsRowOnlyWhenItHoldsAnAddress) {
  CListAutoReplyProp* page = Open();
  const auto editList = [&](const char* address) {
    wxTEST_DIALOG(page->EditSendAddresses(), gui_test::ExpectModal<CAddressesDialog>([&](CAddressesDialog& dialog) {
                    if (address != nullptr) {
                      dialog.GetEdit()->SetValue(address);
                      dialog.Add();
                    }
                    dialog.Ok();
                    return dialog.GetReturnCode();
                  }));
  };
  editList(nullptr);
  EXPECT_FALSE(page->GetBox(IDC_AUTOREPLY_SEND)->GetValue());
  editList("sales@example.com");
  EXPECT_TRUE(page->GetBox(IDC_AUTOREPLY_SEND)->GetValue());
  for (size_t index = 0; index < sheet_->GetPageCount(); ++index)
    if (sheet_->GetPage(index) == page) sheet_->SetActivePage(index);
  gui_test::Pump(50);
  gui_test::SaveScreenshot(sheet_, "list_sheet_response");
}

TEST_F(ResponsePageTest, OkStoresTheRuleAndTheProspectsSwitch) {
  const bool ignoring = IsIgnoreSubscribersEnabled(*list_);
  CListAutoReplyProp* page = Open();
  EXPECT_EQ(page->GetBox(IDC_AUTOREPLY_IGNORE_PROSPECTS)->GetValue(), ignoring);
  Tick(page->GetBox(IDC_AUTOREPLY_IGNORE_PROSPECTS), !ignoring);
  Tick(page->GetBox(IDC_AUTOREPLY_ADD_SENDER), true);
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_EQ(IsIgnoreSubscribersEnabled(*list_), !ignoring);
  CRule stored;
  ASSERT_TRUE(LoadAutoReplyRule(*list_, stored));
  EXPECT_EQ(stored.GetAddSenderToProspects(), 1);
  EXPECT_EQ(stored.GetReplyMessage().GetSubject(), "Thanks");
}

}  // namespace
