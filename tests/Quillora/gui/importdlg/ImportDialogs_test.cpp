// The four dialogs of a prospect import over real tables and a real file: the columns
// dialog driving the builder (selection, Map Column, Import with and without an address
// column, under the wait dialog), the mapping dialog's Cancel and OK, the choice of
// autoresponders (never the edited or a deleted one; a double click ticks), and the
// screenshots that show their texts unclipped.
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/importdlg/ImportColumnMapDialog.h"
#include "Quillora/gui/importdlg/ImportColumnsDialog.h"
#include "Quillora/gui/importdlg/ImportFromDialog.h"
#include "Quillora/gui/importdlg/ImportFromListDialog.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

using namespace ImportAddresses;

// A comma-delimited reader that notes what the wait dialog shows whenever a pass starts.
class WatchedReader : public ITextFile {
 public:
  // Notes the label before passing the call on, so each entry tells what was on screen when the
  // pass began, not when it ended. A dash stands for no wait dialog at all.
  bool Import() override {
    const CWaitDlg* wait = GetWaitDlg();
    waitTexts.push_back(wait != nullptr ? ToUtf8(wait->GetProgressText()->GetLabel()) : std::string("-"));
    return m_reader.Import();
  }
  bool SetTarget(IImportTarget* target) override { return m_reader.SetTarget(target); }
  bool SetFirstLineHasNames(bool hasNames) override { return m_reader.SetFirstLineHasNames(hasNames); }
  bool SetFileName(const std::string& path) override { return m_reader.SetFileName(path); }
  bool SplitLine(const std::string& line, std::vector<std::string>& fields) override {
    return m_reader.SplitLine(line, fields);
  }
  // One entry for each pass, in order. SetUp already causes the first one through Initialize.
  std::vector<std::string> waitTexts;

 private:
  CCommaDelimitedTextFile m_reader;
};

// Builds the event by hand and runs its handlers before returning. A modal dialog opened by such a
// handler therefore comes up inside this call, which lets the call stand in wxTEST_DIALOG. The
// item is only named in the event; this function does not select it.
void SendListEvent(CListCtrlEx* list, wxEventType type, long item) {
  wxListEvent event(type, list->GetId());
  event.SetEventObject(list);
  event.SetIndex(item);
  list->GetEventHandler()->ProcessEvent(event);
}

// SetValue changes the button without sending an event, so the event a user's click would cause
// has to be sent separately for the dialog to hear of the choice.
void ClickRadio(wxRadioButton* radio) {
  radio->SetValue(true);
  wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
  event.SetEventObject(radio);
  event.SetInt(1);
  radio->GetEventHandler()->ProcessEvent(event);
}

// Answers one message box with OK and checks its whole text. The text is captured by value because
// the check runs after this function has returned.
gui_test::ExpectMessageBox ExpectText(const std::string& text) {
  return gui_test::ExpectMessageBox(wxID_OK, [text](wxMessageDialog& box) {
    EXPECT_EQ(ToUtf8(box.GetMessage()), text);
  });
}

// Each test gets new tables, a new file and a new dialog over one builder, and can look at both
// ends: what the dialog shows and what the builder holds. The builder is declared after the reader
// and tables it is given, so it is destroyed before them.
class ColumnsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWaitDialog();
    // The counter outlives the single test, so the folders are import-1, import-2 and so on, and
    // no test opens the tables of an earlier one in the same run.
    folder_ = gui_test::TempRoot() / ("import-" + std::to_string(++counter_));
    std::filesystem::create_directories(folder_);
    members_ = std::make_unique<CMembers>((folder_ / "1.MBR").string(), false);
    fields_ = std::make_unique<CMemberCustomFields>((folder_ / "1.MCF").string(), false);
    // Binary mode keeps the CR LF pairs as written. The quotes around "Oslo, Norway" matter: its
    // comma must not start a fourth column.
    std::ofstream((folder_ / "list.csv").string(), std::ios::binary)
        << "Name,Email,City\r\n\"Ann Maria van Berg\",ann@x.org,\"Oslo, Norway\"\r\nBob,bob@x.org,Bergen\r\n";
    // File name and header setting must be in place before Initialize, which makes the first pass
    // over the file to learn the columns.
    reader_.SetFileName((folder_ / "list.csv").string());
    reader_.SetFirstLineHasNames(true);
    ASSERT_TRUE(builder_.Initialize(&reader_, members_.get(), fields_.get()));
    dialog_ = new CImportColumnsDialog(nullptr, builder_);
    dialog_->Show();
    gui_test::Pump(20);
  }
  void TearDown() override {
    // Destroy only schedules a top-level window for deletion, so the events are pumped to let it
    // go while the builder it works on still exists.
    dialog_->Destroy();
    gui_test::Pump(20);
    // Checked before uninstalling, so a test that leaves a wait dialog open fails here.
    EXPECT_EQ(GetWaitDlg(), nullptr);
    UninstallWaitDialog();
  }
  CListCtrlEx* List() const { return dialog_->GetList(); }
  wxWindow* Button(int id) const { return dialog_->FindWindow(id); }
  // Sets the state in the control itself and then pumps, so that the dialog has passed the choice
  // on to the builder when this returns.
  void Select(long item) {
    List()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    gui_test::Pump(10);
  }

  static inline int counter_ = 0;
  std::filesystem::path folder_;
  std::unique_ptr<CMembers> members_;
  std::unique_ptr<CMemberCustomFields> fields_;
  WatchedReader reader_;
  CImportBuilder builder_;
  CImportColumnsDialog* dialog_ = nullptr;
};

TEST_F(ColumnsDialogTest, ListsTheColumnsAndFollowsTheSelection) {
  // The file has the order Name, Email, City, but the list is alphabetical. The other tests rely
  // on these rows: 0 is City, 1 is Email, 2 is Name.
  ASSERT_EQ(List()->GetItemCount(), 3);
  EXPECT_EQ(List()->GetItemText(0), "City");
  EXPECT_EQ(List()->GetItemText(1), "Email");
  EXPECT_EQ(List()->GetItemText(2), "Name");

  // Nothing is selected when the dialog opens, so the button has to answer with a message instead
  // of the mapping dialog.
  wxTEST_DIALOG(gui_test::Click(Button(IDC_IMPORT_MAP_COLUMN)), ExpectText("No column selected."));

  Select(1);
  EXPECT_EQ(builder_.GetSelectedColumn(), "Email");
  Select(2);
  EXPECT_EQ(builder_.GetSelectedColumn(), "Name");
  // A state of 0 under the selected mask clears the selection. The builder must then forget the
  // column, or Map Column would go on working on Name.
  List()->SetItemState(2, 0, wxLIST_STATE_SELECTED);
  gui_test::Pump(10);
  EXPECT_EQ(builder_.GetSelectedColumn(), "");
}

TEST_F(ColumnsDialogTest, CancelKeepsTheMappingAfterClicksAndOkAppliesIt) {
  Select(1);
  // Cancel after clicking through every offered choice.
  wxTEST_DIALOG(gui_test::Click(Button(IDC_IMPORT_MAP_COLUMN)),
                gui_test::ExpectModal<CImportColumnMapDialog>([](CImportColumnMapDialog& map) {
                  EXPECT_EQ(map.GetChoice(), CImportColumnMapDialog::kIgnore);
                  // The clicks go through the dialog's handlers. If one of them wrote straight to
                  // the builder, Email would end up with a mapping in spite of Cancel.
                  for (int choice : {CImportColumnMapDialog::kEmail, CImportColumnMapDialog::kFullName,
                                     CImportColumnMapDialog::kFirstName, CImportColumnMapDialog::kLastName})
                    ClickRadio(map.GetRadio(choice));
                  gui_test::Click(map.FindWindow(wxID_CANCEL));
                  // The hook stands in for the modal loop, so the code left by the button is
                  // handed back as the result of ShowModal.
                  return map.GetReturnCode();
                }));
  EXPECT_EQ(builder_.GetColumnMapping("Email"), IMPORT_IGNORE);

  wxTEST_DIALOG(gui_test::Click(Button(IDC_IMPORT_MAP_COLUMN)),
                gui_test::ExpectModal<CImportColumnMapDialog>([](CImportColumnMapDialog& map) {
                  ClickRadio(map.GetRadio(CImportColumnMapDialog::kEmail));
                  gui_test::Click(map.FindWindow(wxID_OK));
                  return map.GetReturnCode();
                }));
  EXPECT_EQ(builder_.GetColumnMapping("Email"), IMPORT_EMAIL);

  // Opened again, the dialog shows the mapping; the custom-field row is there but hidden.
  wxTEST_DIALOG(gui_test::Click(Button(IDC_IMPORT_MAP_COLUMN)),
                gui_test::ExpectModal<CImportColumnMapDialog>([](CImportColumnMapDialog& map) {
                  EXPECT_EQ(map.GetChoice(), CImportColumnMapDialog::kEmail);
                  EXPECT_FALSE(map.GetRadio(CImportColumnMapDialog::kCustomField)->IsShown());
                  EXPECT_FALSE(map.GetCustomFieldList()->IsShown());
                  // The dialog is fitted to the rows that are shown: the OK and Cancel row
                  // sits right below the last-name choice.
                  EXPECT_EQ(map.GetClientSize().y, map.GetSizer()->CalcMin().y);
                  const wxRect last = map.GetRadio(CImportColumnMapDialog::kLastName)->GetRect();
                  const wxRect ok = map.FindWindow(wxID_OK)->GetRect();
                  // Compares the gap with twice the height of a radio button. At a height of 20
                  // the OK button must start less than 40 pixels below the last-name choice, which
                  // leaves no room for hidden rows that still take up space.
                  EXPECT_LT(ok.y - last.GetBottom(), last.height * 2);
                  // The list is filled even while hidden, with its first entry chosen, so it
                  // always has a valid selection.
                  EXPECT_EQ(map.GetCustomFieldList()->GetCount(), 64u);
                  EXPECT_EQ(map.GetCustomFieldList()->GetSelection(), 0);
                  return wxID_CANCEL;
                }));
}

TEST_F(ColumnsDialogTest, ADoubleClickMapsThatRowAndACustomFieldShowsItsEntry) {
  Select(1);
  // A plain number as the mapping is the index of a custom field: 7 has to come up as entry 7 of
  // the list, "Field7".
  builder_.SetColumnMapping("City", 7);
  // Email is the selected row, while the event names row 0, City. The dialog must go by the row in
  // the event.
  wxTEST_DIALOG(SendListEvent(List(), wxEVT_LIST_ITEM_ACTIVATED, 0),
                gui_test::ExpectModal<CImportColumnMapDialog>([](CImportColumnMapDialog& map) {
                  EXPECT_EQ(map.GetChoice(), CImportColumnMapDialog::kCustomField);
                  EXPECT_EQ(map.GetCustomFieldList()->GetSelection(), 7);
                  EXPECT_EQ(map.GetCustomFieldList()->GetStringSelection(), "Field7");
                  // Another entry of the list maps the column to that field.
                  map.GetCustomFieldList()->SetSelection(9);
                  // SetSelection sends no event either, so the choice event is made by hand.
                  // Without it the dialog would not hear of entry 9.
                  wxCommandEvent chosen(wxEVT_CHOICE, map.GetCustomFieldList()->GetId());
                  chosen.SetEventObject(map.GetCustomFieldList());
                  chosen.SetInt(9);
                  map.GetCustomFieldList()->GetEventHandler()->ProcessEvent(chosen);
                  gui_test::Click(map.FindWindow(wxID_OK));
                  return map.GetReturnCode();
                }));
  EXPECT_EQ(builder_.GetSelectedColumn(), "City");
  EXPECT_EQ(builder_.GetColumnMapping("City"), 9);
  // Email was selected before the double click and must not have received the mapping meant for
  // City.
  EXPECT_EQ(builder_.GetColumnMapping("Email"), IMPORT_IGNORE);
}

TEST_F(ColumnsDialogTest, ImportNeedsTheAddressColumnThenImportsUnderTheWaitDialog) {
  wxTEST_DIALOG(gui_test::Click(Button(wxID_OK)),
                ExpectText("Please select a column and map it to subscriber's email address using \"Map Column\" "
                           "button ."));
  // The refusal comes before any work: no member is added, the dialog stays open for another try
  // and no wait dialog is left behind.
  EXPECT_EQ(members_->GetCount(), 0);
  EXPECT_TRUE(dialog_->IsShown());
  EXPECT_EQ(GetWaitDlg(), nullptr);

  builder_.SetColumnMapping("Email", IMPORT_EMAIL);
  builder_.SetColumnMapping("Name", IMPORT_FULL_NAME);
  // Turned off so that the imported members must come out inactive, which is checked on Ann below.
  builder_.SetImportAsActive(false);
  gui_test::Click(Button(wxID_OK));
  EXPECT_EQ(dialog_->GetReturnCode(), wxID_OK);
  EXPECT_FALSE(dialog_->IsShown());
  EXPECT_EQ(GetWaitDlg(), nullptr);
  // The first pass ran before any wait dialog; the import under "Importing prospects".
  EXPECT_EQ(reader_.waitTexts, (std::vector<std::string>{"-", "Importing prospects"}));
  // Three lines in the file give two members, as the first holds the column names.
  ASSERT_EQ(members_->GetCount(), 2);
  CMember ann = members_->GetAt(0);
  EXPECT_EQ(ann.GetEmail(), "ann@x.org");
  // The full name is split at its blanks: the first word is the first name, the second the middle
  // name, and all that follows is the last name, here "van Berg".
  EXPECT_EQ(ann.GetFirstName(), "Ann");
  EXPECT_EQ(ann.GetMiddleName(), "Maria");
  EXPECT_EQ(ann.GetLastName(), "van Berg");
  EXPECT_TRUE(ann.IsInactive());
  EXPECT_EQ(members_->GetAt(1).GetEmail(), "bob@x.org");
}

TEST(ImportFromListDialog, ListsEveryOtherLiveAutoresponderAndTicksOnDoubleClick) {
  CMailingLists& lists = GetMailingLists();
  // Keeps the table row of each name, because items of the dialog's list and rows of the table are
  // numbered differently.
  std::vector<int> rows;
  for (const char* name : {"Newsletter", "Edited", "Deleted", "Support", "Sales"}) {
    const int row = lists.Add();
    lists.GetAt(row).SetName(name);
    rows.push_back(row);
  }
  // Deleting a row leaves the numbers of the later ones as they were, so rows[3] and rows[4] stay
  // good below.
  lists.GetAt(rows[2]).Delete();

  auto* dialog = new CImportFromListDialog(nullptr, lists.GetAt(rows[1]));
  dialog->Show();
  CListCtrlEx* list = dialog->GetList();
  std::vector<std::string> names;
  for (long item = 0; item < list->GetItemCount(); ++item) names.push_back(ToUtf8(list->GetItemText(item)));
  // The comparison is exact, so the table must hold no other live autoresponder when this test
  // starts.
  EXPECT_EQ(names, (std::vector<std::string>{"Newsletter", "Support", "Sales"}));
  // Edited and Deleted are left out, so item 1 of the list is the fourth row added, Support.
  EXPECT_EQ(dialog->GetTableRow(1), rows[3]);

  // Items 2 and 0 end up ticked. Item 1 is activated twice, on and off again, which leaves it free
  // for the real double click below.
  SendListEvent(list, wxEVT_LIST_ITEM_ACTIVATED, 2);
  EXPECT_TRUE(list->IsItemChecked(2));
  SendListEvent(list, wxEVT_LIST_ITEM_ACTIVATED, 0);
  SendListEvent(list, wxEVT_LIST_ITEM_ACTIVATED, 1);
  SendListEvent(list, wxEVT_LIST_ITEM_ACTIVATED, 1);
  EXPECT_FALSE(list->IsItemChecked(1));
  gui_test::SaveScreenshot(dialog, "import-from-autoresponder");

  // A real double click on a row's name, through the X server.
  dialog->Raise();
  // The window has to be on screen and in front before the mouse is sent to a screen position.
  gui_test::Pump(50);
  wxRect rect;
  // Takes the label's rectangle, so that the click lands on the name and not on the check box.
  ASSERT_TRUE(list->GetItemRect(1, rect, wxLIST_RECT_LABEL));
  wxUIActionSimulator mouse;
  mouse.MouseMove(list->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
  gui_test::Pump(20);
  mouse.MouseDblClick();
  // The click travels through the X server and arrives at some later time, so the tick is waited
  // for.
  EXPECT_TRUE(gui_test::WaitFor([&] { return list->IsItemChecked(1); }));

  gui_test::Click(dialog->FindWindow(wxID_OK));
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  // The items were ticked in the order 2, 0, 1, yet the rows are reported in list order and as
  // table rows.
  EXPECT_EQ(dialog->GetChosenRows(), (std::vector<int>{rows[0], rows[3], rows[4]}));
  dialog->Destroy();
  gui_test::Pump(20);
}

TEST(ImportFromDialog, StartsOnAnotherAutoresponderAndReportsTheChoice) {
  int choice = -1;
  CImportFromDialog dialog(nullptr);
  wxTEST_DIALOG(dialog.ShowModal(), gui_test::ExpectModal<CImportFromDialog>([&](CImportFromDialog& shown) {
                  // Read before the click, so this is the choice the dialog starts with. It would
                  // still be -1 if the hook had not run.
                  choice = shown.GetChoice();
                  ClickRadio(static_cast<wxRadioButton*>(shown.FindWindow(IDC_IMPORT_FROM_TEXT_FILE)));
                  // The hook steps in before ShowModal displays anything, so the dialog must be
                  // shown here for the screenshot.
                  shown.Show();
                  gui_test::SaveScreenshot(&shown, "import-from");
                  return wxID_OK;
                }));
  EXPECT_EQ(choice, CImportFromDialog::kAnotherAutoresponder);
  // The choice can still be read once the modal call has returned.
  EXPECT_EQ(dialog.GetChoice(), CImportFromDialog::kTextFile);
}

TEST_F(ColumnsDialogTest, Screenshots) {
  gui_test::SaveScreenshot(dialog_, "import-columns");
  // Map Column needs a selected row, otherwise only the message box would appear.
  Select(2);
  wxTEST_DIALOG(gui_test::Click(Button(IDC_IMPORT_MAP_COLUMN)),
                gui_test::ExpectModal<CImportColumnMapDialog>([](CImportColumnMapDialog& map) {
                  map.Show();
                  gui_test::SaveScreenshot(&map, "import-column-mapping");
                  return wxID_CANCEL;
                }));
}

}  // namespace
