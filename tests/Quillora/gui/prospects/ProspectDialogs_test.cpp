// The small dialogs of the prospects: find (which box counts and when OK is usable), the
// replace question (each button's answer, the close box, its help) and the name details.
#include <gtest/gtest.h>
#include <vector>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/prospects/FindMemberDialog.h"
#include "Quillora/gui/prospects/NameDetailsDialog.h"
#include "Quillora/gui/prospects/ReplaceMemberDialog.h"
#include "tests/Quillora/gui/editor/AddressHistoryCheck.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

void Choose(wxRadioButton* button) {
  button->SetValue(true);
  wxCommandEvent click(wxEVT_RADIOBUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

TEST(FindMemberDialog, TheChosenBoxCountsAndOkFollowsIt) {
  CFindMemberDialog dialog(nullptr);
  dialog.Show();
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  EXPECT_FALSE(dialog.IsSearchAllFields());
  EXPECT_FALSE(ok->IsEnabled());
  EXPECT_TRUE(dialog.GetEmailEdit()->IsEnabled());
  EXPECT_FALSE(dialog.GetFindWhatEdit()->IsEnabled());
  dialog.GetEmailEdit()->SetValue("j");
  EXPECT_TRUE(ok->IsEnabled());
  gui_test::SaveScreenshot(&dialog, "find_prospect");

  Choose(dialog.GetAllFieldsButton());
  EXPECT_TRUE(dialog.IsSearchAllFields());
  EXPECT_FALSE(ok->IsEnabled());  // the find-what box is empty
  EXPECT_FALSE(dialog.GetEmailEdit()->IsEnabled());
  dialog.GetFindWhatEdit()->SetValue(" Smith ");
  EXPECT_EQ(dialog.GetSearchText(), " Smith ");  // as typed
  Choose(dialog.GetEmailButton());
  EXPECT_EQ(dialog.GetSearchText(), "j");
}

// The address box completes from the program's address history as the user types, and
// what the user leaves in it joins the history.
TEST(FindMemberDialog, TheAddressBoxHasTheProgramsHistory) {
  CFindMemberDialog dialog(nullptr);
  dialog.Show();
  editor_test::ExpectAddressBoxWithHistory(dialog.GetEmailEdit(), dialog.GetEmailButton());
  EXPECT_EQ(dialog.GetSearchText(), "dave@example.org");
  EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
}

TEST(ReplaceMemberDialog, EachButtonAnswersWithItsOwnId) {
  for (int id : {static_cast<int>(wxID_YES), static_cast<int>(wxID_NO), IDC_REPLACE_YES_TO_ALL, IDC_REPLACE_NO_TO_ALL}) {
    CReplaceMemberDialog dialog("joe@example.com", "Joe & Co", "joe@example.com", "Joe Smith", nullptr);
    dialog.Show();
    EXPECT_EQ(dialog.FindWindow(IDC_REPLACE_OLD_NAME)->GetLabel(), "Joe && Co");  // shown as it is
    if (id == wxID_YES) gui_test::SaveScreenshot(&dialog, "replace_prospect");
    gui_test::Click(dialog.FindWindow(id));
    EXPECT_EQ(dialog.GetReturnCode(), id);
    EXPECT_FALSE(dialog.IsShown());
  }
  int answer = 0;
  wxTEST_DIALOG(answer = AskReplaceMember("a@example.com", "A", "a@example.com", "B", nullptr),
                gui_test::ExpectModal<CReplaceMemberDialog>([](CReplaceMemberDialog& dialog) {
                  EXPECT_EQ(static_cast<wxStaticText*>(dialog.FindWindow(IDC_REPLACE_NEW_NAME))->GetLabelText(), "B");
                  return static_cast<int>(wxID_CANCEL);  // the close box
                }));
  EXPECT_EQ(answer, wxID_CANCEL);
}

// Its Help button and F1 ask for the question's own page (template 161), not another's.
TEST(ReplaceMemberDialog, HelpAndF1AskForTheQuestionsOwnPage) {
  CReplaceMemberDialog dialog("joe@example.com", "Joe", "joe@example.com", "Joe Smith", nullptr);
  dialog.Show();
  std::vector<uint32_t> asked;
  SetHelpRequestHandler([&](uint32_t id) { asked.push_back(id); });
  gui_test::Click(dialog.FindWindow(wxID_HELP));
  wxKeyEvent f1(wxEVT_CHAR_HOOK);
  f1.m_keyCode = WXK_F1;
  dialog.ProcessWindowEvent(f1);
  SetHelpRequestHandler({});
  EXPECT_EQ(asked, (std::vector<uint32_t>{DialogHelpId(IDD_REPLACE_MEMBER), DialogHelpId(IDD_REPLACE_MEMBER)}));
  EXPECT_TRUE(dialog.IsShown()) << "help ended the question";
}

TEST(NameDetailsDialog, EachPartIsKeptToItsColumn) {
  CNameDetailsDialog dialog(nullptr, "Ann", "", "Lee");
  dialog.Show();
  auto* first = static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_NAME_FIRST));
  EXPECT_EQ(first->GetValue(), "Ann");
  first->SetValue("");
  first->WriteText(std::string(30, 'x'));
  first->WriteText("y");  // one more than the column holds: refused
  static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_NAME_MIDDLE))->SetValue("Q");
  gui_test::SaveScreenshot(&dialog, "name_details");
  ASSERT_TRUE(dialog.TransferDataFromWindow());
  EXPECT_EQ(dialog.first, std::string(30, 'x'));
  EXPECT_EQ(dialog.middle, "Q");
  EXPECT_EQ(dialog.last, "Lee");
}

}  // namespace
