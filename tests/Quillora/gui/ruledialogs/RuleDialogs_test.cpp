// The rule condition dialogs over a rule in memory: the focus after deleting, the list
// mechanics (Add, Delete, Enter, the default button), patterns refused on OK, and the
// conditions dialog's forms, links and OK.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "Quillora/gui/ruledialogs/ConditionsDialog.h"
#include "Quillora/gui/ruledialogs/WordsDialog.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

using Strings = std::vector<std::string>;

// The result is a row number after the deletion. With {2, 5} of 7 rows, the row after the last
// deleted is 6, and two rows before it are gone, which gives 4. With {5, 6} nothing follows, so
// the row before the first deleted is taken, again 4. An emptied list gives -1. The order of the
// deleted rows does not matter, as {5, 2} shows.
TEST(FocusAfterDeleting, TheRowAfterTheLastDeletedElseTheOneBeforeTheFirst) {
  const struct {
    std::vector<long> deleted;
    long countBefore, focus;
  } cases[] = {
      {{2, 5}, 7, 4}, {{5, 2}, 7, 4}, {{5, 6}, 7, 4}, {{3}, 7, 3}, {{6}, 7, 5},
      {{0}, 3, 0},    {{0}, 1, -1},   {{0, 1, 2}, 3, -1}, {{1, 2}, 3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FocusAfterDeleting(c.deleted, c.countBefore), c.focus) << c.deleted.size();
}

// SetValue sends a text event, unlike ChangeValue, and the dialog needs it to update its Add
// button and default button.
void Type(CEntryListDialog& dialog, const char* text) { dialog.GetEdit()->SetValue(text); }

// Sends Enter as the key hook event that a dialog gets before its controls do. The handlers have
// run by the time this returns.
void PressEnter(wxDialog& dialog) {
  wxKeyEvent enter(wxEVT_CHAR_HOOK);
  enter.m_keyCode = WXK_RETURN;
  enter.SetEventObject(&dialog);
  dialog.ProcessWindowEvent(enter);
}

// Adds the rows to the selection and does not clear rows selected earlier. The pump lets the
// dialog react before its buttons are checked.
void SelectRows(CListCtrlEx* list, std::initializer_list<long> rows) {
  for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  gui_test::Pump(20);
}

// Searching from -1 includes row 0. The result is -1 when no row has the focus mark.
long FocusedRow(CListCtrlEx* list) { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); }

TEST(WordsDialog, AddDeleteEnterAndTheDefaultButton) {
  CRule rule;
  // GetSubjectWords() returns a reference, so this assignment fills the rule itself.
  rule.GetSubjectWords() = {"price", "offer"};
  rule.SetSubjectAllWords(1);
  CSubjectWordsDialog dialog(rule, nullptr);
  dialog.Show();
  EXPECT_EQ(dialog.GetTitle(), "Subject Words");
  EXPECT_TRUE(dialog.GetAllButton()->GetValue());
  EXPECT_FALSE(dialog.GetAddButton()->IsEnabled());
  EXPECT_FALSE(dialog.GetDeleteButton()->IsEnabled());
  EXPECT_EQ(dialog.GetDefaultItem(), dialog.GetOkButton());

  Type(dialog, "  ");  // blanks only: nothing to add yet
  EXPECT_FALSE(dialog.GetAddButton()->IsEnabled());
  Type(dialog, " two words ");
  EXPECT_TRUE(dialog.GetAddButton()->IsEnabled());
  // The default button follows the edit box: Add while there is something to add, OK otherwise.
  // Enter below acts the same way.
  EXPECT_EQ(dialog.GetDefaultItem(), dialog.GetAddButton());
  PressEnter(dialog);  // adds, as typed
  // Words keep their outer blanks, unlike entries in the address lists, which are trimmed.
  EXPECT_EQ(dialog.GetEntries(), (Strings{"price", "offer", " two words "}));
  EXPECT_EQ(dialog.GetEdit()->GetValue(), "");
  EXPECT_EQ(FocusedRow(dialog.GetList()), 2);
  EXPECT_TRUE(dialog.IsShown());

  // One row goes without a question; two ask, and No keeps them.
  SelectRows(dialog.GetList(), {1});
  EXPECT_TRUE(dialog.GetDeleteButton()->IsEnabled());
  // Called without an expected dialog, since a single row is deleted with no question asked.
  dialog.DeleteSelected();
  EXPECT_EQ(dialog.GetEntries(), (Strings{"price", " two words "}));
  // The remaining rows have moved up after the deletion, so 0 and 1 are now the whole list.
  SelectRows(dialog.GetList(), {0, 1});
  wxTEST_DIALOG(dialog.DeleteSelected(), gui_test::ExpectMessageBox(wxID_NO, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Are you sure you want to delete the selection?");
                }));
  EXPECT_EQ(dialog.GetEntries().size(), 2u);

  dialog.GetAnyButton()->SetValue(true);
  dialog.GetOnlyBox()->SetValue(true);
  gui_test::SaveScreenshot(&dialog, "subject_words");
  PressEnter(dialog);  // the box is empty: OK
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  EXPECT_EQ(rule.GetSubjectWords(), (Strings{"price", " two words "}));
  // The rule began with 1 here. Choosing the Any button makes OK write 0 over it.
  EXPECT_EQ(rule.GetSubjectAllWords(), 0);
  EXPECT_EQ(rule.GetSubjectOnlyWords(), 1);
  EXPECT_EQ(rule.GetSubjectUseRegex(), 0);
}

TEST(WordsDialog, DeletingSeveralMovesTheFocusMark) {
  CRule rule;
  rule.GetBodyWords() = {"w0", "w1", "w2", "w3", "w4", "w5", "w6"};
  CBodyWordsDialog dialog(rule, nullptr);
  dialog.Show();
  EXPECT_EQ(dialog.GetTitle(), "Body Words");
  SelectRows(dialog.GetList(), {2, 5});
  // The empty callback checks nothing in the box and only has it answered with Yes.
  wxTEST_DIALOG(dialog.DeleteSelected(), gui_test::ExpectMessageBox(wxID_YES, {}));
  EXPECT_EQ(dialog.GetEntries(), (Strings{"w0", "w1", "w3", "w4", "w6"}));
  // Row 6 had two deleted rows before it, 2 and 5, so it is now row 4.
  EXPECT_EQ(FocusedRow(dialog.GetList()), 4);  // the former w6
}

// A word that is no pattern is refused even with patterns off; the same text in an
// address list is taken while its box is unticked, refused once it is ticked.
TEST(RuleListDialogs, PatternsAreCheckedWhereTheyMustBe) {
  CRule rule;
  rule.GetSubjectWords() = {"(unclosed"};
  CSubjectWordsDialog words(rule, nullptr);
  words.Show();
  std::string error;
  wxTEST_DIALOG(gui_test::Click(words.GetOkButton()),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { error = box.GetMessage().ToStdString(); }));
  // rfind from position 0 can match only at the start, so this compares the beginning of the
  // message and leaves the rest of its wording open.
  EXPECT_EQ(error.rfind("Invalid regular expression \"(unclosed\"", 0), 0u) << error;
  EXPECT_TRUE(words.IsShown());
  EXPECT_NE(words.GetReturnCode(), wxID_OK);

  // The blanks are already in the rule before the dialog opens, so the trimmed result below shows
  // that OK also trims entries nobody edited.
  rule.GetToAddresses().assign({" (unclosed@example.com "});
  {
    CAddressesDialog addresses(&rule, rule.GetToAddresses(), CAddressesDialog::ToCondition(), nullptr);
    addresses.Show();
    ASSERT_TRUE(addresses.GetRegexBox()->IsShown());
    addresses.GetRegexBox()->SetValue(true);
    wxTEST_DIALOG(gui_test::Click(addresses.GetOkButton()), gui_test::ExpectMessageBox(wxID_OK, {}));
    EXPECT_NE(addresses.GetReturnCode(), wxID_OK);
    // The refusal left the dialog open and its entries intact, so unticking the box is enough for
    // the next OK to succeed.
    addresses.GetRegexBox()->SetValue(false);
    gui_test::Click(addresses.GetOkButton());
    EXPECT_EQ(addresses.GetReturnCode(), wxID_OK);
  }
  EXPECT_EQ(rule.GetToAddresses(), (CStringArray{"(unclosed@example.com"}));  // stored trimmed

  // A plain list offers no patterns and trims what is added.
  CStringArray forward;
  // With no rule and an empty condition the dialog edits just the given list, so the pattern box
  // has nothing to act on and is hidden.
  CAddressesDialog plain(nullptr, forward, {}, nullptr);
  plain.Show();
  EXPECT_FALSE(plain.GetRegexBox()->IsShown());
  Type(plain, "  boss@example.com ");
  plain.Add();
  gui_test::SaveScreenshot(&plain, "addresses");
  gui_test::Click(plain.GetOkButton());
  // The dialog writes to the caller's list, which receives the new entry on OK.
  EXPECT_EQ(forward, (CStringArray{"boss@example.com"}));
}

// The switches decide which button the dialog opens with, not the lists: the rule has a subject
// word, but no condition is on, so All is chosen. Under All the boxes are disabled and look-alike
// texts stand in for the links.
TEST(ConditionsDialog, NoConditionSetOpensWithAllAndInertWords) {
  CRule rule;
  rule.GetSubjectWords() = {"kept"};
  CConditionsDialog dialog(rule, true, nullptr);
  dialog.Show();
  EXPECT_TRUE(dialog.GetAllButton()->GetValue());
  for (auto condition : {CConditionsDialog::kSender, CConditionsDialog::kSubject, CConditionsDialog::kBody,
                         CConditionsDialog::kTo}) {
    EXPECT_FALSE(dialog.GetBox(condition)->IsEnabled());
    EXPECT_FALSE(dialog.GetLink(condition)->IsShown());
    EXPECT_TRUE(dialog.GetLookAlike(condition)->IsShown());
  }
  dialog.GetSomeButton()->SetValue(true);
  // Setting a radio button from code sends no event, so the click is processed by hand to make the
  // dialog enable its boxes and show its links.
  wxCommandEvent click(wxEVT_RADIOBUTTON, IDC_CONDITIONS_SOME);
  dialog.GetSomeButton()->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(dialog.GetLink(CConditionsDialog::kTo)->IsShown());
  EXPECT_TRUE(dialog.GetBox(CConditionsDialog::kTo)->IsEnabled());
  gui_test::SaveScreenshot(&dialog, "conditions");
}

TEST(ConditionsDialog, AllClearsTheSwitchesAndKeepsTheLists) {
  CRule rule;
  rule.SetSubjectCondition(1);
  rule.SetFromCondition(1);
  rule.GetSubjectWords() = {"price"};
  CConditionsDialog dialog(rule, true, nullptr);
  dialog.Show();
  EXPECT_TRUE(dialog.GetSomeButton()->GetValue());
  // Setting one radio button clears the other of its group. No click event follows, so Ok() must
  // go by the button's state.
  dialog.GetAllButton()->SetValue(true);
  dialog.Ok();
  EXPECT_EQ(rule.GetSubjectCondition(), 0);
  EXPECT_EQ(rule.GetFromCondition(), 0);
  EXPECT_EQ(rule.GetSubjectWords(), (CStringArray{"price"}));

  // Without the sender condition, a rule with only that one opens with All and keeps it.
  CRule senderOnly;
  // The second constructor argument is false here, which leaves out the sender box, so GetBox
  // returns null for it.
  senderOnly.SetFromCondition(1);
  CConditionsDialog other(senderOnly, false, nullptr);
  EXPECT_EQ(other.GetBox(CConditionsDialog::kSender), nullptr);
  EXPECT_TRUE(other.GetAllButton()->GetValue());
  other.Ok();
  // OK with All clears only conditions the dialog offers. Clearing this one too would silently
  // drop a condition the user could not see.
  EXPECT_EQ(senderOnly.GetFromCondition(), 1);
}

TEST(ConditionsDialog, ListsEditedThroughTheLinksStayWhateverEndsTheDialog) {
  CRule rule;
  rule.SetToCondition(1);
  rule.GetToAddresses().assign({"sales@example.com"});
  CConditionsDialog dialog(rule, true, nullptr);
  dialog.Show();
  // The Subject box starts unticked, so the tick checked further down can come only from editing
  // its list.
  EXPECT_FALSE(dialog.GetBox(CConditionsDialog::kSubject)->GetValue());

  wxTEST_DIALOG(dialog.EditList(CConditionsDialog::kSubject),
                gui_test::ExpectModal<CSubjectWordsDialog>([](CSubjectWordsDialog& words) {
                  words.GetEdit()->SetValue("discount");
                  words.Add();
                  words.Ok();
                  // Ok() has set the return code, and passing it on tells EditList that the words
                  // were accepted.
                  return words.GetReturnCode();
                }));
  EXPECT_EQ(rule.GetSubjectWords(), (CStringArray{"discount"}));  // written at once
  // A list that gains its first word through the link also ticks its box, though the rule's switch
  // is not yet written.
  EXPECT_TRUE(dialog.GetBox(CConditionsDialog::kSubject)->GetValue());

  // Emptying the To list leaves its box ticked.
  wxTEST_DIALOG(dialog.EditList(CConditionsDialog::kTo), gui_test::ExpectModal<CAddressesDialog>([](CAddressesDialog& list) {
                  list.GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                  // One selected row raises no question, so no message box needs to be expected
                  // inside this lambda.
                  list.DeleteSelected();
                  list.Ok();
                  return list.GetReturnCode();
                }));
  EXPECT_TRUE(rule.GetToAddresses().empty());
  EXPECT_TRUE(dialog.GetBox(CConditionsDialog::kTo)->GetValue());

  // Cancel in a list's dialog changes nothing.
  wxTEST_DIALOG(dialog.EditList(CConditionsDialog::kBody),
                gui_test::ExpectModal<CBodyWordsDialog>([](CBodyWordsDialog& words) {
                  words.GetEdit()->SetValue("never");
                  // Add changes only the entries of the words dialog. Without its Ok() they never
                  // reach the rule's list.
                  words.Add();
                  return static_cast<int>(wxID_CANCEL);
                }));
  EXPECT_TRUE(rule.GetBodyWords().empty());
  // The dialog itself cancelled: the word stays, the Subject switch was never written.
  EXPECT_EQ(rule.GetSubjectCondition(), 0);
}

}  // namespace
