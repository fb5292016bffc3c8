// The prospect dialog over real tables of an autoresponder in the test's data folder: it
// edits one row of the page's work table "$NEW.MBR" and only reads the prospect table;
// refused addresses and their messages; the follow-up part (sequential autoresponders
// only, and the dialog's two heights); Stop and Next follow-up; the name details and
// custom-field dialogs reached from it.
#include "Quillora/gui/prospects/ListMemberDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/prospects/MemberCustomFieldsDialogs.h"
#include "Quillora/gui/prospects/NameDetailsDialog.h"
#include "Quillora/gui/prospects/ProspectFields.h"
#include "Quillora/gui/setup/StringListDialog.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/harness/BoxScreenshot.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/harness/UserInput.h"

namespace {

// A fresh autoresponder with two stored prospects (Ann, Bob), the follow-ups Welcome,
// a deleted one, Tips and Offer, and the page's emptied work table.
class ProspectDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeList(false); }

  void MakeList(bool simple) {
    CMailingLists& lists = GetMailingLists();
    list_ = std::make_unique<CMailingList>(lists.GetAt(lists.Add()));
    list_->SetDefaults();
    list_->SetSimple(simple);
    prospects_ = list_->GetMembers();
    prospects_->Add("ann@example.com", "Ann Lee");
    prospects_->GetAt(0).SetNotes("likes tea");
    prospects_->Add("bob@example.com", "Bob Ray");
    names_ = list_->GetMemberCustomFields();
    names_->EnsureDefaultNames();
    names_->SetFieldName(3, "Phone");
    followUps_ = list_->GetFollowUps();
    for (const char* name : {"Welcome", "Gone", "Tips", "Offer"}) {
      CFollowUpRecord row = followUps_->GetAt(followUps_->Add());
      row.SetDefaults();
      row.SetName(name);
    }
    followUps_->Delete(1);
    work_ = std::make_unique<CMembers>(JoinPath(GetAppDataFolder(), "$NEW.MBR"), false);
    work_->RemoveAll();
  }

  // What the page does for Add: a default row stamped with the time of adding.
  int NewRow() {
    const int row = work_->Add();
    work_->GetAt(row).SetLastFollowUpTime(static_cast<int64_t>(std::time(nullptr)));
    return row;
  }
  // What the page does for Edit of a stored row: a copy in the work table.
  int CopyOf(int stored) {
    const int row = work_->Add();
    CMember original = prospects_->GetAt(stored);
    work_->GetAt(row).CopyFrom(original);
    return row;
  }

  std::unique_ptr<CListMemberDialog> Open(int row, std::vector<int>& excluded) {
    auto dialog = std::make_unique<CListMemberDialog>(work_->GetAt(row), *prospects_, *names_, excluded, *list_,
                                                      nullptr);
    dialog->Show();
    return dialog;
  }

  std::string Label(wxWindow& dialog, int id) {
    return ToUtf8(static_cast<wxStaticText*>(dialog.FindWindow(id))->GetLabelText());
  }
  std::string FollowUpId(int position) { return followUps_->GetAt(position).GetIdentifier(); }

  std::unique_ptr<CMailingList> list_;
  std::unique_ptr<CMembers> prospects_;
  std::unique_ptr<CMemberCustomFields> names_;
  std::unique_ptr<CFollowUps> followUps_;
  std::unique_ptr<CMembers> work_;
};

const ProspectFields kAnn{"ann@example.com", "Ann", "", "Lee", "likes tea", true};
const ProspectFields kBob{"bob@example.com", "Bob", "", "Ray", "", true};

TEST_F(ProspectDialogTest, OkStoresTheFieldsInTheWorkRowOnly) {
  const int row = CopyOf(0);
  std::vector<int> excluded{0};
  auto dialog = Open(row, excluded);
  EXPECT_EQ(dialog->GetEmailEdit()->GetValue(), "ann@example.com");
  EXPECT_EQ(dialog->GetFullNameEdit()->GetValue(), "Ann Lee");
  EXPECT_EQ(dialog->GetNotesEdit()->GetValue(), "likes tea");
  EXPECT_TRUE(dialog->GetActiveBox()->GetValue());

  // The address is held to its column.
  dialog->GetEmailEdit()->ChangeValue("");
  dialog->GetEmailEdit()->WriteText(std::string(128, 'a'));
  dialog->GetEmailEdit()->WriteText("b");  // one more than the column holds: refused
  EXPECT_EQ(dialog->GetEmailEdit()->GetValue(), std::string(128, 'a'));

  // So are the notes, whose box takes several lines.
  dialog->GetNotesEdit()->ChangeValue("");
  dialog->GetNotesEdit()->WriteText(std::string(CMember::GetMaxNotesLength() - 1, 'n'));
  dialog->GetNotesEdit()->WriteText("\n");
  gui_test::Pump(20);
  dialog->GetNotesEdit()->WriteText("xy");  // one more than the column holds: refused
  const wxString most = std::string(CMember::GetMaxNotesLength() - 1, 'n') + "\n";
  EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->GetNotesEdit()->GetValue() == most; }));

  // Typing the full name splits it into its parts.
  const struct {
    const char* typed;
    const char* first;
    const char* middle;
    const char* last;
  } names[] = {{"Anna Maria van  Berg", "Anna", "Maria", "van Berg"}, {"Bo Ek", "Bo", "", "Ek"}, {"Cher", "Cher", "", ""}};
  for (const auto& name : names) {
    dialog->GetFullNameEdit()->SetValue(name.typed);
    EXPECT_EQ(dialog->GetFirstName(), name.first) << name.typed;
    EXPECT_EQ(dialog->GetMiddleName(), name.middle) << name.typed;
    EXPECT_EQ(dialog->GetLastName(), name.last) << name.typed;
  }

  // Leaving the notes makes OK the default button again.
  dialog->SetDefaultItem(nullptr);
  dialog->OnNotesKillFocus();
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_OK));

  // Its own address in other letters and with blanks around it passes: the stored row
  // it replaces is excluded.
  dialog->GetEmailEdit()->ChangeValue(" Ann@Example.com ");
  dialog->GetFullNameEdit()->SetValue("Anna Maria van Berg");
  dialog->GetNotesEdit()->ChangeValue("first\nsecond");
  dialog->GetActiveBox()->SetValue(false);
  ASSERT_TRUE(dialog->Ok());
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  CMember stored = work_->GetAt(row);
  EXPECT_EQ(ReadProspectFields(stored), (ProspectFields{"Ann@Example.com", "Anna", "Maria", "van Berg", "first\nsecond", false}));
  EXPECT_EQ(stored.GetString(kMemberInactiveColumn), "1");
  // The prospect table is as it was.
  ASSERT_EQ(prospects_->GetCount(), 2);
  CMember ann = prospects_->GetAt(0);
  CMember bob = prospects_->GetAt(1);
  EXPECT_EQ(ReadProspectFields(ann), kAnn);
  EXPECT_EQ(ReadProspectFields(bob), kBob);
  EXPECT_EQ(prospects_->FindByEmail("ann@example.com"), 0);
}

TEST_F(ProspectDialogTest, ARefusedAddressIsSaidAndLeavesDialogAndRowAsTheyWere) {
  work_->Add("dora@example.com", "Dora");  // added on the page before
  const int row = NewRow();
  const std::string enter = Platform::LoadResourceString(IDS_ENTER_EMAIL_ADDRESS);
  const std::string exists = Platform::LoadResourceString(IDS_EMAIL_ALREADY_EXISTS);
  EXPECT_EQ(enter, "Please enter an email address.");
  const struct {
    const char* typed;
    std::vector<int> excluded;
    std::string message;  // empty: accepted
  } cases[] = {
      {"", {}, enter},
      {"  \t ", {}, enter},
      {" not-an-address ", {}, "\"not-an-address\" is not a valid email address. Please enter an address such as "
                                "name@example.com in the \"Email address\" box."},
      {"BOB@example.com", {}, exists},            // another prospect's, letter case aside
      {"bob@example.com", {0}, exists},           // another row is excluded, not Bob's
      {"Dora@Example.com", {0, 1}, exists},       // a new row of the page
      {"bob@example.com", {1}, ""},               // Bob was deleted on the page
  };
  for (const auto& c : cases) {
    std::vector<int> excluded = c.excluded;
    auto dialog = Open(row, excluded);
    CMember edited = work_->GetAt(row);
    const ProspectFields before = ReadProspectFields(edited);
    dialog->GetEmailEdit()->ChangeValue(c.typed);
    dialog->GetFullNameEdit()->SetValue("New Person");
    dialog->GetActiveBox()->SetValue(false);
    if (c.message.empty()) {
      EXPECT_TRUE(dialog->Ok()) << c.typed;
      EXPECT_EQ(edited.GetEmail(), c.typed);
      continue;
    }
    wxTEST_DIALOG(EXPECT_FALSE(dialog->Ok()), gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                    EXPECT_EQ(ToUtf8(box.GetMessage()), c.message) << c.typed;
                  }));
    EXPECT_TRUE(dialog->IsShown()) << c.typed;
    EXPECT_NE(dialog->GetReturnCode(), wxID_OK) << c.typed;
    EXPECT_EQ(ReadProspectFields(edited), before) << c.typed;
    EXPECT_EQ(edited.GetEmail(), kNewMemberEmail);
    if (c.message != exists) {
      // The address box is ready for typing over.
      EXPECT_EQ(dialog->GetEmailEdit()->GetStringSelection(), dialog->GetEmailEdit()->GetValue());
      EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == dialog->GetEmailEdit(); }));
    }
  }
}

// A new prospect's box holds the prompt: a click selects it whole, so what the user types
// replaces it. An address no mail can reach is refused at OK, naming the box; the row stays
// as it was, the box has the focus with the address selected, and a good one then closes.
TEST_F(ProspectDialogTest, ThePromptIsTypedOverAndAnAddressNoMailCanReachIsRefused) {
  const int row = NewRow();
  std::vector<int> excluded;
  auto dialog = Open(row, excluded);
  wxTextCtrl* email = dialog->GetEmailEdit();
  ASSERT_EQ(email->GetValue(), kNewMemberEmail);
  {
    // Another window holds the focus, as on a display without a window manager, where a
    // dialog gets none: a click alone selects the prompt.
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "Other", wxPoint(0, 0), wxSize(120, 80));
    other->Show();
    gui_test::BringToFront(other);
    wxUIActionSimulator mouse;
    mouse.MouseMove(email->ClientToScreen(wxPoint(email->GetClientSize().x / 2, email->GetClientSize().y / 2)));
    gui_test::Pump(30);
    mouse.MouseClick();
    EXPECT_TRUE(gui_test::WaitFor([&] { return email->GetStringSelection() == kNewMemberEmail; }, 5000));
    other->Destroy();
    gui_test::Pump(20);
  }
  dialog->GetFullNameEdit()->SetFocus();
  gui_test::ClickOn(email);  // the click lands in the middle of the prompt
  EXPECT_TRUE(gui_test::WaitFor([&] { return email->GetStringSelection() == kNewMemberEmail; }, 5000));
  gui_test::Type("carol.example.com");
  EXPECT_EQ(email->GetValue(), "carol.example.com");

  const std::string refused =
      "\"carol.example.com\" is not a valid email address. Please enter an address such as name@example.com in the "
      "\"Email address\" box.";
  wxTEST_DIALOG(gui_test::ClickOn(dialog->FindWindow(wxID_OK)),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()), refused);
                  gui_test::SaveMessageBoxScreenshot(box, "prospect-dialog-refused-address");
                }));
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
  EXPECT_EQ(work_->GetAt(row).GetEmail(), kNewMemberEmail);
  EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == email; }, 5000));
  EXPECT_EQ(email->GetStringSelection(), "carol.example.com");
  gui_test::SaveScreenshot(dialog.get(), "prospect-dialog-after-refused-address");

  gui_test::Type("carol@example.com");
  gui_test::ClickOn(dialog->FindWindow(wxID_OK));
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  EXPECT_EQ(work_->GetAt(row).GetEmail(), "carol@example.com");
}

// The dialog opens with the focus in the address box: what the user types at once
// replaces a new prospect's prompt. A user who clicks into the prompt first still has it
// selected whole by that click, as when the focus was elsewhere. On a busy machine the
// first key may come before the selection that the focus's arrival asks for is made: the
// selection must not take that key's character for the prompt, or the next key would
// replace it.
TEST_F(ProspectDialogTest, TypingAtOnceGoesIntoTheAddressBox) {
  enum class Start { TypeAtOnce, ClickFirst, KeyBeforeTheSelection };
  for (const Start start : {Start::TypeAtOnce, Start::ClickFirst, Start::KeyBeforeTheSelection}) {
    SCOPED_TRACE(static_cast<int>(start));
    const int row = NewRow();
    std::vector<int> excluded;
    auto dialog = Open(row, excluded);
    wxTextCtrl* email = dialog->GetEmailEdit();
    gui_test::BringToFront(dialog.get());
    EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == email; }, 5000));
    switch (start) {
      case Start::TypeAtOnce:
        gui_test::Type("dora@example.com");
        gui_test::SaveScreenshot(dialog.get(), "prospect-dialog-typed-at-once");
        break;
      case Start::ClickFirst:
        gui_test::Pump(50);
        gui_test::ClickOn(email);  // the click lands in the middle of the prompt
        EXPECT_TRUE(gui_test::WaitFor([&] { return email->GetStringSelection() == kNewMemberEmail; }, 5000));
        gui_test::Type("dora@example.com");
        break;
      case Start::KeyBeforeTheSelection: {
        gui_test::Pump(50);
        email->SelectAll();
        wxFocusEvent arrival(wxEVT_SET_FOCUS, email->GetId());
        arrival.SetEventObject(email);
        email->GetEventHandler()->ProcessEvent(arrival);
        email->WriteText("d");  // the first key, over the selected prompt, before the deferred work runs
        gui_test::Pump(50);
        email->WriteText("ora@example.com");
        break;
      }
    }
    EXPECT_EQ(email->GetValue(), "dora@example.com");
  }
}

// Each box holds no more bytes than its column ("ö" takes two): typing at the limit
// changes nothing, and of a paste only the whole characters that fit are kept. Boxes of
// the dialog and of the name details dialog reached from it.
TEST_F(ProspectDialogTest, EveryBoxHoldsTheBytesOfItsColumn) {
  const std::string oe = "\xC3\xB6";
  const auto fill = [&](wxTextCtrl* box, size_t most) {
    SCOPED_TRACE(box->GetId());
    box->ChangeValue("");
    box->WriteText(std::string(most - 3, 'a'));
    gui_test::Pump(20);
    box->WriteText(ToWxString(oe + oe));  // four bytes where three are left: the first "ö" stays
    gui_test::Pump(20);
    box->WriteText(ToWxString(oe));  // two where one is left: refused
    gui_test::Pump(20);
    box->WriteText("z");
    const wxString full = ToWxString(std::string(most - 3, 'a') + oe + "z");
    EXPECT_TRUE(gui_test::WaitFor([&] { return box->GetValue() == full; }, 5000)) << ToUtf8(box->GetValue());
  };
  const int row = NewRow();
  std::vector<int> excluded;
  auto dialog = Open(row, excluded);
  // The address box selects its text when it takes the focus on opening: that is over
  // before anything is typed.
  gui_test::WaitFor([&] { return wxWindow::FindFocus() == dialog->GetEmailEdit(); }, 5000);
  gui_test::Pump(50);
  fill(dialog->GetEmailEdit(), 128);
  fill(dialog->GetNotesEdit(), 512);
  wxTEST_DIALOG(dialog->OnFullNameDetails(), gui_test::ExpectModal<CNameDetailsDialog>([&](CNameDetailsDialog& details) {
                  for (int id : {IDC_NAME_FIRST, IDC_NAME_MIDDLE, IDC_NAME_LAST})
                    fill(static_cast<wxTextCtrl*>(details.FindWindow(id)), 30);
                  return wxID_CANCEL;
                }));
}

// A name part longer than its column (30 bytes) is stored cut at a whole letter only when
// the user agrees; answered No, the dialog stays with the row as it was and the name box
// has the focus.
TEST_F(ProspectDialogTest, ANameTooLongForItsColumnIsStoredShortenedOnlyWhenTheUserAgrees) {
  std::string first = "a";
  for (int i = 0; i < 21; ++i) first += "\xC3\xB6";
  std::string kept = "a";
  for (int i = 0; i < 14; ++i) kept += "\xC3\xB6";
  const int row = NewRow();
  std::vector<int> excluded;
  auto dialog = Open(row, excluded);
  dialog->GetEmailEdit()->ChangeValue("kuehn@example.com");
  dialog->GetFullNameEdit()->SetValue(ToWxString(first + " K\xC3\xBChn"));
  const std::string question =
      "The name is too long to be stored whole: a first, middle or last name holds at most 30 bytes (a letter such "
      "as \"\xC3\xB6\" takes two). It would be stored shortened:\n\nfirst name: \"" + kept +
      "\"\n\nStore the shortened name?";
  for (const int answer : {wxID_NO, wxID_YES}) {
    wxTEST_DIALOG(dialog->Ok(), gui_test::ExpectMessageBox(answer, [&](wxMessageDialog& box) {
                    EXPECT_EQ(ToUtf8(box.GetMessage()), question);
                    if (answer == wxID_NO) gui_test::SaveMessageBoxScreenshot(box, "prospect-dialog-name-too-long");
                  }));
    CMember stored = work_->GetAt(row);
    if (answer == wxID_NO) {
      EXPECT_TRUE(dialog->IsShown());
      EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
      EXPECT_EQ(ReadProspectFields(stored), (ProspectFields{kNewMemberEmail, "", "", "", "", true}));
      EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == dialog->GetFullNameEdit(); }, 5000));
    } else {
      EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
      EXPECT_EQ(ReadProspectFields(stored), (ProspectFields{"kuehn@example.com", kept, "", "K\xC3\xBChn", "", true}));
    }
  }
}

TEST_F(ProspectDialogTest, TheFollowUpPartIsForSequentialAutorespondersOnly) {
  const int followUpIds[] = {IDC_MEMBER_FOLLOWUP_LINE, IDC_MEMBER_FOLLOWUP_ICON, IDC_MEMBER_NEXT_FOLLOWUP,
                             IDC_MEMBER_NEXT_FOLLOWUP_NAME, IDC_MEMBER_STOP, IDC_MEMBER_LAST_CONTACT};
  const int alwaysHidden[] = {IDC_MEMBER_PREVIOUS_FOLLOWUP, IDC_MEMBER_EDIT_FIELDS, IDC_MEMBER_FIELDS_HINT};
  wxSize sizes[2];
  int okMargins[2] = {0, 0};
  int sectionHeight = 0;
  for (const bool simple : {false, true}) {
    MakeList(simple);
    const int row = NewRow();
    std::vector<int> excluded;
    auto dialog = Open(row, excluded);
    gui_test::Pump(50);
    for (int id : followUpIds) EXPECT_EQ(dialog->FindWindow(id)->IsShown(), !simple) << id;
    for (int id : alwaysHidden) EXPECT_FALSE(dialog->FindWindow(id)->IsShown()) << id;
    // Nothing shown is cut off by the dialog's edge.
    const wxRect client(dialog->GetClientSize());
    for (wxWindow* child : dialog->GetChildren()) {
      if (!child->IsShown()) continue;
      EXPECT_TRUE(client.Contains(child->GetRect())) << child->GetId() << " " << ToUtf8(child->GetLabel());
    }
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    okMargins[simple] = client.GetBottom() - ok->GetRect().GetBottom();
    sizes[simple] = dialog->GetSize();
    if (!simple) {
      sectionHeight = dialog->FindWindow(IDC_MEMBER_STOP)->GetRect().GetBottom() -
                      dialog->FindWindow(IDC_MEMBER_FOLLOWUP_LINE)->GetRect().GetTop();
    }
    gui_test::SaveScreenshot(dialog.get(), simple ? "prospect_dialog_simple" : "prospect_dialog_sequential");
  }
  // The simple one is shorter by at least the follow-up part, as wide, and its buttons
  // keep their place at the foot.
  EXPECT_GE(sizes[0].y - sizes[1].y, sectionHeight);
  EXPECT_EQ(sizes[0].x, sizes[1].x);
  EXPECT_EQ(okMargins[0], okMargins[1]);
}

TEST_F(ProspectDialogTest, StopAndNextFollowUpWriteTheRowAtOnce) {
  const int row = CopyOf(0);  // never followed up
  std::vector<int> excluded{0};
  auto dialog = Open(row, excluded);
  EXPECT_EQ(Label(*dialog, IDC_MEMBER_LAST_CONTACT), "(none)");
  EXPECT_EQ(Label(*dialog, IDC_MEMBER_NEXT_FOLLOWUP_NAME), "Welcome");

  // Choose Offer: the row now says it had Tips, the live follow-up before it.
  wxTEST_DIALOG(dialog->OnNextFollowUp(), gui_test::ExpectModal<CStringListDialog>([](CStringListDialog& chooser) {
                  EXPECT_EQ(chooser.GetTitle(), "Next Follow-Up Message");
                  wxListCtrl* list = chooser.GetList();
                  EXPECT_EQ(list->GetItemCount(), 3);
                  EXPECT_EQ(list->GetItemText(1), "Tips");
                  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);  // the next one
                  list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                  chooser.PressOK();
                  return wxID_OK;
                }));
  EXPECT_EQ(work_->GetAt(row).GetLastFollowUpId(), FollowUpId(2));
  EXPECT_EQ(Label(*dialog, IDC_MEMBER_NEXT_FOLLOWUP_NAME), "Offer");
  EXPECT_EQ(Label(*dialog, IDC_MEMBER_PREVIOUS_FOLLOWUP), "Tips");

  // Cancel changes nothing; choosing the first starts the series over.
  wxTEST_DIALOG(dialog->OnNextFollowUp(),
                gui_test::ExpectModal<CStringListDialog>([](CStringListDialog&) { return wxID_CANCEL; }));
  EXPECT_EQ(work_->GetAt(row).GetLastFollowUpId(), FollowUpId(2));
  wxTEST_DIALOG(dialog->OnNextFollowUp(), gui_test::ExpectModal<CStringListDialog>([](CStringListDialog& chooser) {
                  wxListCtrl* list = chooser.GetList();
                  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2);
                  list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                  chooser.PressOK();
                  return wxID_OK;
                }));
  EXPECT_EQ(work_->GetAt(row).GetLastFollowUpId(), "");
  EXPECT_EQ(Label(*dialog, IDC_MEMBER_NEXT_FOLLOWUP_NAME), "Welcome");

  gui_test::Click(dialog->FindWindow(IDC_MEMBER_STOP));
  EXPECT_EQ(work_->GetAt(row).GetLastFollowUpId(), "STOP");
  EXPECT_EQ(Label(*dialog, IDC_MEMBER_NEXT_FOLLOWUP_NAME), "(none)");
  EXPECT_EQ(Label(*dialog, IDC_MEMBER_PREVIOUS_FOLLOWUP), "(stopped)");
  // The stored prospect is untouched.
  EXPECT_EQ(prospects_->GetAt(0).GetLastFollowUpId(), "");

  // A prospect added on the page was last contacted when it was added.
  const int added = NewRow();
  auto another = Open(added, excluded);
  const std::string shown = Label(*another, IDC_MEMBER_LAST_CONTACT);
  EXPECT_NE(shown, "(none)");
  EXPECT_NE(shown.find(", 20"), std::string::npos) << shown;  // "Weekday, Month dd, yyyy hh:mm"
}

TEST_F(ProspectDialogTest, TheNameDetailsDialogEditsTheParts) {
  const int row = work_->Add("mary@example.com", "");
  CMember mary = work_->GetAt(row);
  mary.SetFirstName("Mary Ann");  // a first name of two words
  mary.SetLastName("Lee");
  std::vector<int> excluded;
  auto dialog = Open(row, excluded);
  // The shown full name does not split the parts again.
  EXPECT_EQ(dialog->GetFullNameEdit()->GetValue(), "Mary Ann Lee");
  EXPECT_EQ(dialog->GetFirstName(), "Mary Ann");

  for (const bool confirm : {false, true}) {
    wxTEST_DIALOG(dialog->OnFullNameDetails(), gui_test::ExpectModal<CNameDetailsDialog>([&](CNameDetailsDialog& details) {
                    auto edit = [&](int id) { return static_cast<wxTextCtrl*>(details.FindWindow(id)); };
                    EXPECT_EQ(edit(IDC_NAME_FIRST)->GetValue(), "Mary Ann");
                    EXPECT_EQ(edit(IDC_NAME_MIDDLE)->GetValue(), "");
                    EXPECT_EQ(edit(IDC_NAME_LAST)->GetValue(), "Lee");
                    edit(IDC_NAME_MIDDLE)->SetValue("J");
                    edit(IDC_NAME_LAST)->SetValue("Lee Smith");
                    details.TransferDataFromWindow();
                    return confirm ? wxID_OK : wxID_CANCEL;
                  }));
    EXPECT_EQ(dialog->GetFullNameEdit()->GetValue(), confirm ? "Mary Ann J Lee Smith" : "Mary Ann Lee");
  }
  ASSERT_TRUE(dialog->Ok());
  EXPECT_EQ(ReadProspectFields(mary), (ProspectFields{"mary@example.com", "Mary Ann", "J", "Lee Smith", "", true}));
}

TEST_F(ProspectDialogTest, EditFieldsGoesThroughTheCustomFieldDialogs) {
  const int row = CopyOf(0);
  std::vector<int> excluded{0};
  auto dialog = Open(row, excluded);
  wxTEST_DIALOG(dialog->OnEditFields(),
                gui_test::ExpectModal<CMemberCustomFieldsDialog>([](CMemberCustomFieldsDialog& fields) {
                  EXPECT_EQ(fields.GetList()->GetItemText(3), "Phone");
                  fields.GetList()->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                  gui_test::Pump(20);
                  wxTEST_DIALOG(fields.Edit(), gui_test::ExpectModal<CMemberCustomFieldDialog>([](CMemberCustomFieldDialog& field) {
                                  field.GetValueEdit()->ChangeValue("555 0100");
                                  EXPECT_TRUE(field.Ok());
                                  return field.GetReturnCode();
                                }));
                  fields.Ok();
                  return fields.GetReturnCode();
                }));
  EXPECT_EQ(work_->GetAt(row).GetCustomFieldValue(3), "555 0100");
  EXPECT_EQ(prospects_->GetAt(0).GetCustomFieldValue(3), "");

  // A row that is gone cannot be edited: an internal error is said, nothing opens.
  work_->Delete(row);
  wxTEST_DIALOG(dialog->OnEditFields(), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_NE(box.GetMessage().Find("internal error"), wxNOT_FOUND) << box.GetMessage();
                }));
}

}  // namespace
