// The autoresponder sheet and its General tab over a real autoresponders' table in the
// test's private data folder: the tabs by kind, the checks on OK (blank and taken names,
// silent and with messages), what is written and what is not.
#include "Quillora/gui/autoresponder/ListPropertySheet.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/autoresponder/ListGeneralProp.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;

namespace {

using sheet_test::NewList;

// Plays a user at the autoresponder property sheet: a test stores a list with NewList, opens the
// sheet with Open, edits through the controls of General(), presses OK and reads back what the
// sheet shows and what was stored. The result of PressOK tells whether the sheet accepted, but the
// stored values decide whether anything was saved. A message box would block the test, so a press
// that should raise one runs inside wxTEST_DIALOG, which answers it and fails if it does not come.
// The open sheet is shared through sheet_, so a test that opens another one destroys the first
// beforehand.
class ListSheetTest : public sheet_test::SheetTest {
 protected:
  // The page is looked up on each call, so the answer follows sheet_ when a test opens a second
  // sheet. The cast is unchecked and relies on kGeneral being a CListGeneralProp.
  CListGeneralProp* General() const {
    return static_cast<CListGeneralProp*>(sheet_->FindPage(ListPageKind::kGeneral));
  }
  // Captures the text while the box is being answered with OK. The action's own result is not
  // passed on, so a caller that needs it stores it from inside its lambda.
  static std::string ShownMessage(const std::function<void()>& action) {
    std::string shown;
    wxTEST_DIALOG(action(), gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                    shown = box.GetMessage().ToStdString();
                  }));
    return shown;
  }
};

TEST_F(ListSheetTest, EachKindHasItsTabsInOrder) {
  using K = ListPageKind;
  // Reads the page table without a window, which covers both kinds; the sheet opened below then
  // confirms the five tabs of the simple kind.
  const auto kinds = [](bool simple) {
    std::vector<K> order;
    for (const ListPageEntry& entry : ListSheetPages(simple)) order.push_back(entry.kind);
    return order;
  };
  EXPECT_EQ(kinds(true), (std::vector<K>{K::kGeneral, K::kMailServers, K::kResponse, K::kProspects, K::kAdvanced}));
  EXPECT_EQ(kinds(false), (std::vector<K>{K::kGeneral, K::kMailServers, K::kProspects, K::kFollowUps, K::kOptIn,
                                          K::kOptOut, K::kAdvanced}));
  Open(NewList("Prices"), false);
  EXPECT_EQ(sheet_->GetTitle(), "Autoresponder Properties");
  ASSERT_EQ(sheet_->GetPageCount(), 5u);
  EXPECT_EQ(sheet_->GetPage(0)->GetTitle(), "General");
  EXPECT_EQ(sheet_->GetPage(1)->GetTitle(), "Mail &Servers");
  EXPECT_EQ(sheet_->GetPage(2)->GetTitle(), "Response Message");
  EXPECT_EQ(sheet_->GetPage(3)->GetTitle(), "Prospects");
  EXPECT_EQ(sheet_->GetPage(4)->GetTitle(), "Advanced");
  EXPECT_EQ(sheet_->GetActivePage(), General());
  EXPECT_TRUE(sheet_->FindPage(ListPageKind::kMailServers)->WasShown());  // made up front
  EXPECT_FALSE(sheet_->FindPage(ListPageKind::kProspects)->WasShown());   // waits for its tab
  gui_test::SaveScreenshot(sheet_, "list_sheet_general");

  // Alt+S picks the tab that marks an S; no tab marks a G.
  const auto altKey = [&](int key) {
    // The key is handed straight to the sheet as a char hook event, so the test does not depend on
    // which control has the keyboard focus.
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key;
    press.m_altDown = true;
    press.SetEventObject(sheet_);
    sheet_->ProcessWindowEvent(press);
  };
  altKey('G');
  EXPECT_EQ(sheet_->GetActivePage(), General());
  altKey('S');
  EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kMailServers));
  gui_test::SaveScreenshot(sheet_, "list_sheet_servers");
}

// Settings that the Mail Servers tab refuses bring it forward at OK, and nothing is saved.
TEST_F(ListSheetTest, IncompleteMailServersAreBroughtForward) {
  WriteStringSetting("", "MailServers", "InAddress");
  CMailingList list = NewList("Orders");
  Open(list, false);
  // This edit is valid and still pending, so the old name at the end proves that a refusal by one
  // tab also holds back the changes of another.
  General()->GetNameEdit()->SetValue("Orders renamed");
  std::string shown;
  // Starts as true so that the check for false can pass only if PressOK really returned it.
  bool closed = true;
  wxTEST_DIALOG(closed = sheet_->PressOK(), gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                  shown = box.GetMessage().ToStdString();
                }));
  EXPECT_FALSE(closed);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kMailServers));
  EXPECT_EQ(list.GetName(), "Orders");
}

TEST_F(ListSheetTest, ABlankNameOfANewAutoresponderIsRefusedAndNothingIsWritten) {
  CMailingList list = NewList("");
  Open(list, true);
  // ChangeValue sends no text event, yet the name is still checked with a message: the sheet was
  // opened with true, and such a sheet counts as modified from the start. Three spaces count as an
  // empty name.
  General()->GetNameEdit()->ChangeValue("   ");
  bool closed = true;
  EXPECT_EQ(ShownMessage([&] { closed = sheet_->PressOK(); }),
            "The autoresponder name cannot be empty. Please enter a name.");
  EXPECT_FALSE(closed);
  EXPECT_EQ(sheet_->GetActivePage(), General());
  EXPECT_EQ(list.GetName(), "");
}

TEST_F(ListSheetTest, NamesAreUniqueWithoutRegardToCaseAndStoredAsTyped) {
  // Sets up two names to collide with: one on a live row and one on a row that is deleted before
  // the sheet opens.
  NewList("Price Desk");
  CMailingList deleted = NewList("Old Desk");
  deleted.Delete();
  CMailingList list = NewList("Orders");
  Open(list, false);
  General()->GetNameEdit()->SetValue("price desk");
  EXPECT_EQ(ShownMessage([&] { sheet_->PressOK(); }),
            "There is already an autoresponder with this name. Please enter a different name.");
  EXPECT_EQ(list.GetName(), "Orders");

  // The refused OK left the sheet open, so the second try goes through the same page. The leading
  // space is deliberate, as the stored name must keep it.
  General()->GetNameEdit()->SetValue(" Old Desk");  // a deleted row's name is free
  // The text has 17 + 2000 = 2017 characters, and the stored description is cut to 1024: the two
  // lines and the first 1007 of the x's.
  General()->GetDescriptionEdit()->SetValue("Line one\nLine two" + std::string(2000, 'x'));
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_EQ(list.GetName(), " Old Desk");
  EXPECT_EQ(list.GetDescription(), ("Line one\nLine two" + std::string(2000, 'x')).substr(0, 1024));
}

TEST_F(ListSheetTest, AnUnchangedSheetWritesNothingAndShowsNoWait) {
  CMailingList list = NewList("Orders");
  const fs::path table = fs::path(GetAppDataFolder()) / kListsFileName;
  // Taken after NewList, because adding the row writes the table itself.
  const auto before = fs::last_write_time(table);
  Open(list, false);
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_FALSE(sheet_->IsApplyingShown());
  EXPECT_EQ(fs::last_write_time(table), before);

  // A change shows "Applying changes" until the sheet goes away.
  sheet_->Destroy();
  Open(list, false);
  General()->GetEnabledBox()->SetValue(!list.IsEnabled());
  // Setting a wxCheckBox from code sends no event, so the click is sent by hand; without it the
  // page would not learn of the change and OK would have nothing to apply.
  wxCommandEvent click(wxEVT_CHECKBOX, IDC_LIST_ENABLED);
  General()->GetEnabledBox()->GetEventHandler()->ProcessEvent(click);
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_TRUE(sheet_->IsApplyingShown());
  ASSERT_NE(GetWaitDlg(), nullptr);
  sheet_->Destroy();
  sheet_ = nullptr;
  // The wait window need not be gone the moment the sheet is destroyed, so its end is waited for
  // instead of being checked once.
  EXPECT_TRUE(gui_test::WaitFor([] { return GetWaitDlg() == nullptr; }));
}

// An autoresponder that already shares its stored name, confirmed without touching
// General: no message (the page is unchanged), General comes forward, nothing is saved.
TEST_F(ListSheetTest, AStoredDuplicateNameIsBroughtForwardSilently) {
  NewList("Twin");
  CMailingList list = NewList("Twin");
  list.SetDescription("before");
  Open(list, false);
  General()->GetDescriptionEdit()->ChangeValue("after");  // not an edit: no event, no flag
  // True does not mean saved here: the duplicate only brings General to the front, and the
  // description checked below is still the old one.
  EXPECT_TRUE(sheet_->PressOK());
  EXPECT_EQ(sheet_->GetActivePage(), General());
  EXPECT_EQ(list.GetDescription(), "before");
}

TEST_F(ListSheetTest, ACloneStartsModifiedAndMustBeRenamed) {
  NewList("Prices");
  // A second row with the same name plays the clone. Opened with true it gets the message, whereas
  // the same duplicate opened with false is passed over silently.
  CMailingList clone = NewList("Prices");
  Open(clone, true);
  EXPECT_EQ(ShownMessage([&] { sheet_->PressOK(); }),
            "There is already an autoresponder with this name. Please enter a different name.");
  General()->GetNameEdit()->SetValue("Prices 2");
  EXPECT_TRUE(sheet_->PressOK());
  EXPECT_EQ(clone.GetName(), "Prices 2");
}

// Opt-In and Opt-Out are made when a sequential sheet opens, so OK at once checks them
// with their messages and saves them, though their tabs were never opened.
TEST_F(ListSheetTest, ASequentialSheetConfirmedAtOnceChecksAndSavesOptInAndOptOut) {
  CMailingList course = NewList("Course", false);
  CRule removal;
  ASSERT_TRUE(LoadLeadRemovalRule(course, removal));
  ASSERT_EQ(removal.GetRemoveSenderFromProspects(), 0);  // set by the page's save only
  Open(course, true);
  // Finds a tab's position by comparing page pointers; -1 means that the sheet has no page of that
  // kind.
  const auto tabOf = [&](ListPageKind kind) {
    for (size_t index = 0; index < sheet_->GetPageCount(); ++index)
      if (sheet_->GetPage(index) == sheet_->FindPage(kind)) return static_cast<int>(index);
    return -1;
  };
  ASSERT_GE(tabOf(ListPageKind::kOptIn), 0);
  EXPECT_EQ(tabOf(ListPageKind::kOptOut), tabOf(ListPageKind::kOptIn) + 1);
  EXPECT_EQ(tabOf(ListPageKind::kAdvanced), tabOf(ListPageKind::kOptOut) + 1);
  EXPECT_EQ(sheet_->FindPage(ListPageKind::kOptIn)->GetTitle(), "Opt-In");
  // The space at the end belongs to the expected title.
  EXPECT_EQ(sheet_->FindPage(ListPageKind::kOptOut)->GetTitle(), "Opt-Out ");
  ASSERT_TRUE(sheet_->PressOK());
  // Loads the rule afresh to see what OK stored: the flag was 0 before the sheet opened and must
  // now be 1.
  ASSERT_TRUE(LoadLeadRemovalRule(course, removal));
  EXPECT_EQ(removal.GetRemoveSenderFromProspects(), 1);
  sheet_->Destroy();
  sheet_ = nullptr;

  // One refusal to provoke: store puts the list's rules into a state that the page rejects,
  // message is the text expected at OK, and page is the tab that must come forward.
  struct Case {
    ListPageKind page;
    // Returns void because the ASSERT macros need that. A failed assertion inside therefore leaves
    // only this function, and the test goes on.
    std::function<void(CMailingList&)> store;
    const char* message;
  };
  const Case cases[] = {
      {ListPageKind::kOptIn,
       [](CMailingList& list) {
         CRule addRule;
         CRule finalizeRule;
         ASSERT_TRUE(LoadAddLeadSettings(list, addRule, finalizeRule));
         finalizeRule.SetReply(1);
         ASSERT_TRUE(SaveAddLeadSettings(addRule, finalizeRule, list));
       },
       "Please edit the reply message."},
      {ListPageKind::kOptOut,
       [](CMailingList& list) {
         CRule rule;
         ASSERT_TRUE(LoadLeadRemovalRule(list, rule));
         rule.SetSendMessage(1);
         ASSERT_TRUE(SaveLeadRemovalRule(rule, list));
       },
       "Please edit the new message sent to one or more email addresses."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The message makes the two names differ; with a shared name the duplicate check on General
    // would get in the way of the second case.
    CMailingList list = NewList(std::string("Checked ") + c.message, false);
    c.store(list);
    Open(list, false);
    std::string shown;
    bool closed = true;
    // Two dialogs are expected in this order: the message, then the message editor. Cancelling the
    // editor leaves the fault in place, so the sheet has to stay open.
    wxTEST_DIALOG(closed = sheet_->PressOK(),
                  gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { shown = box.GetMessage().ToStdString(); }),
                  gui_test::ExpectModal<CEditMessageDialog>([](CEditMessageDialog&) { return static_cast<int>(wxID_CANCEL); }));
    EXPECT_FALSE(closed);
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(c.page));
    sheet_->Destroy();
    sheet_ = nullptr;
  }
}

}  // namespace
