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

// Checks both outcomes of OK for the response page: refused with a text while a message in use is
// incomplete, or accepted with the rule and the prospects switch stored. Each test opens the sheet
// over its own autoresponder, changes boxes or address lists through the page, and then either
// reads the refusal or loads the stored settings back. Anything the page should find on loading
// has to be stored before Open.
class ResponsePageTest : public sheet_test::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The counter is static and so runs on across the tests, giving each autoresponder a name of
    // its own.
    list_ = std::make_unique<CMailingList>(sheet_test::NewList("Desk " + std::to_string(++count_)));
  }
  CListAutoReplyProp* Open() {
    OpenSheet();
    return static_cast<CListAutoReplyProp*>(sheet_->FindPage(ListPageKind::kResponse));
  }

  static inline int count_ = 0;
};

TEST_F(ResponsePageTest, AReplyWithoutSubjectIsRefusedAndItsEditorOpens) {
  CRule rule;
  ASSERT_TRUE(LoadAutoReplyRule(*list_, rule));
  // Sender and body are there and only the Subject header is absent, so the subject alone causes
  // the refusal.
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
  // The empty answer comes first, while the box is still clear: it shows that closing the dialog
  // does not tick the row, not that an emptied list would untick it.
  AnswerAddresses([&] { page->EditSendAddresses(); }, {});
  EXPECT_FALSE(page->GetBox(IDC_AUTOREPLY_SEND)->GetValue());
  AnswerAddresses([&] { page->EditSendAddresses(); }, {"sales@example.com"});
  EXPECT_TRUE(page->GetBox(IDC_AUTOREPLY_SEND)->GetValue());
  ShowTab(ListPageKind::kResponse);
  gui_test::SaveScreenshot(sheet_, "list_sheet_response");
}

TEST_F(ResponsePageTest, OkStoresTheRuleAndTheProspectsSwitch) {
  // The starting value is read, not assumed, so the flip below is a real change whatever a new
  // autoresponder starts with.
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
  // Nothing here touches the reply message, so its subject has to survive the save.
  EXPECT_EQ(stored.GetReplyMessage().GetSubject(), "Thanks");
}

}  // namespace
