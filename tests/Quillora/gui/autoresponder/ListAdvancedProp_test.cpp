// The Advanced tab inside a real sheet over a real autoresponder with its built-in rules:
// what is stored at once, what waits for OK, and the return options.
#include "Quillora/gui/autoresponder/ListAdvancedProp.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "Quillora/gui/ruledialogs/ForwardOptionsDialog.h"
#include "Quillora/gui/setup/BounceHandlingDialog.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// Drives the Advanced page through the sheet that hosts it, with a fresh autoresponder for each
// test. Open builds and shows the sheet and hands back the page; a test then calls the page's own
// methods, answers the modal dialogs they open, and ends with OK or Cancel. Results are read back
// from the autoresponder and its forwarding rule as well as from the page, which is how a store
// made at once is told from one that waits for OK.
class AdvancedPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet_test::SetMailServers();
    list_ = std::make_unique<CMailingList>(sheet_test::NewList("Desk"));
  }
  // The sheet is destroyed before the events are pumped, so a deletion that wx puts off until idle
  // time can finish while list_ still exists.
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
  }
  CListAdvancedProp* Open() {
    sheet_ = new CListPropertySheet(*list_, nullptr, 0, false);
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(20);
    return static_cast<CListAdvancedProp*>(sheet_->FindPage(ListPageKind::kAdvanced));
  }
  // Loads the rule anew on each call, so it shows what is stored at that moment. A failed load is
  // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
  CRule ForwardRule() {
    CRule rule;
    EXPECT_TRUE(LoadForwardUnhandledRule(*list_, rule));
    return rule;
  }

  std::unique_ptr<CMailingList> list_;
  CListPropertySheet* sheet_ = nullptr;
};

TEST_F(AdvancedPageTest, AddressesAreStoredAtOnceAndTheSwitchWaitsForOk) {
  ASSERT_FALSE(IsForwardUnhandledEnabled(*list_));
  CListAdvancedProp* page = Open();
  wxTEST_DIALOG(page->EditAddresses(), gui_test::ExpectModal<CAddressesDialog>([](CAddressesDialog& dialog) {
                  dialog.GetEdit()->SetValue("boss@example.com");
                  dialog.Add();
                  dialog.Ok();
                  return dialog.GetReturnCode();
                }));
  EXPECT_TRUE(page->GetForwardBox()->GetValue());
  // Read before either button is pressed, so the address can only have been stored by
  // EditAddresses itself.
  EXPECT_EQ(ForwardRule().GetForwardAddresses(), (CStringArray{"boss@example.com"}));
  gui_test::SaveScreenshot(sheet_, "list_sheet_advanced");
  sheet_->PressCancel();
  EXPECT_EQ(ForwardRule().GetForwardAddresses(), (CStringArray{"boss@example.com"}));  // kept
  EXPECT_FALSE(IsForwardUnhandledEnabled(*list_));                                       // not stored
}

TEST_F(AdvancedPageTest, OptionsTickTheSwitchAndOkStoresIt) {
  CListAdvancedProp* page = Open();
  wxTEST_DIALOG(page->EditOptions(), gui_test::ExpectModal<CForwardOptionsDialog>([](CForwardOptionsDialog& dialog) {
                  dialog.GetBox(1016)->SetValue(true);  // plain text
                  // A refused Ok still has to end the modal loop, so it is turned into Cancel and
                  // the expectations below fail instead.
                  return dialog.Ok() ? dialog.GetReturnCode() : static_cast<int>(wxID_CANCEL);
                }));
  EXPECT_TRUE(page->GetForwardBox()->GetValue());  // even without an address
  EXPECT_EQ(ForwardRule().GetConvertToPlainText(), 1);
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_TRUE(IsForwardUnhandledEnabled(*list_));
}

TEST_F(AdvancedPageTest, ReturnOptionsShowTheirBitsAndKeepOnlyTheOffered) {
  // 5 is bits 1 and 4, and the dialog answers 2, which shares no bit with it: merging instead of
  // replacing would give 7.
  list_->SetBounceHandlingOptions(5);
  list_->SetBounceHandling(false);
  CListAdvancedProp* page = Open();
  EXPECT_TRUE(page->FindWindow(IDC_ADVANCED_CONFIGURE)->IsEnabled());  // also with handling off
  wxTEST_DIALOG(page->ConfigureBounces(),
                gui_test::ExpectModal<CBounceHandlingDialog>([](CBounceHandlingDialog& dialog) {
                  EXPECT_EQ(dialog.GetBits(), 5);
                  dialog.SetBits(2);
                  return static_cast<int>(wxID_OK);
                }));
  EXPECT_EQ(page->GetBounceOptions(), 2);
  ASSERT_TRUE(sheet_->PressOK()) << sheet_->GetActivePage()->GetTitle();
  EXPECT_EQ(list_->GetBounceHandlingOptions(), 2);
  // Changing the options must not switch the handling itself on.
  EXPECT_FALSE(list_->IsBounceHandling());
}

}  // namespace
