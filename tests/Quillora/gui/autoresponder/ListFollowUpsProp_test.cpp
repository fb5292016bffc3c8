// The Follow-Up Messages tab inside a real sheet over a real sequential autoresponder:
// loading (with the wait text only for long series), deleting, moving, importing with
// free names, the test mailing into the incoming folder, and what OK writes.
#include "Quillora/gui/autoresponder/ListFollowUpsProp.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/PendingProspectChanges.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/followupdlg/FollowUpOptionsDialog.h"
#include "Quillora/gui/importdlg/ImportFromListDialog.h"
#include "Quillora/gui/setup/TestRecipient.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Keeps every line the wait dialog was given.
class WaitLines : public IWaitDialogView {
 public:
  // Only AddLine records anything. The other calls do nothing, so tests can check the texts but
  // not the progress or the ticks.
  void Create(void*) override {}
  void AddLine(const std::string& text) override { lines.push_back(text); }
  void SetProgressRange(int) override {}
  void StepProgress(int) override {}
  void TickLastLine() override {}
  void FailLastLine() override {}
  void Destroy() override {}
  // Matches a whole line exactly, among all lines since the last clear. Tests therefore clear
  // lines just before the step they want to watch.
  bool Saw(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
  std::vector<std::string> lines;
};

// The name goes into the subject as well as the body, so a message can be traced to the follow-up
// it was made for even after that follow-up is renamed.
std::string Message(const std::string& name) {
  return "From: desk@example.com\nSubject: " + name + "\n\nThis is " + name + ".\n";
}

// Collects the items in memory and writes them in one Save. Nothing is loaded first, which suits
// its use on autoresponders that were just created.
void StoreSeries(CMailingList& list, const Names& names) {
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  CFollowUpsInMem items(*table);
  for (const std::string& name : names) {
    CFollowUpItem item;
    item.SetName(name);
    item.SetIntervalHours(24);
    item.GetMessage().Parse(Message(name));
    items.push_back(item);
  }
  items.Save();
}

// Opens the table afresh and loads it, so the result is the stored series and not the copy the
// page is editing. Comparing it with Rows tells the two apart.
Names StoredNames(CMailingList& list) {
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  CFollowUpsInMem items(*table);
  items.Load();
  Names names;
  for (const CFollowUpItem& item : items) names.push_back(item.GetName());
  return names;
}

// Each test stores a series, opens the sheet over it and works on the page's copy. Rows reads that
// copy as displayed, StoredNames reads the table, and wait_ records which wait texts appeared on
// the way.
class FollowUpsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet_test::SetMailServers();
    SetWaitDialogView(&wait_);
  }
  // The wait view and the message editor are set globally, so both are reset here: wait_ dies with
  // the fixture, and an editor lambda left behind would answer in the next test. The sheet goes
  // first, while the view it may still use is in place.
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
    SetWaitDialogView(nullptr);
    SetFollowUpMessageEditor({});
  }
  CMailingList Sequential(const std::string& name, const Names& series) {
    CMailingList list = sheet_test::NewList(name, false);
    StoreSeries(list, series);
    return list;
  }
  // May be called again within a test: the previous sheet is destroyed first. page_ belongs to the
  // sheet, so a pointer kept from an earlier call must not be used afterwards.
  CListFollowUpsProp* Open(const CMailingList& list, bool isNew = false) {
    if (sheet_ != nullptr) sheet_->Destroy();
    sheet_ = new CListPropertySheet(list, nullptr, 0, isNew);
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(20);
    page_ = static_cast<CListFollowUpsProp*>(sheet_->FindPage(ListPageKind::kFollowUps));
    return page_;
  }
  void Close() {
    // Both pointers are cleared so that neither the next Open nor TearDown destroys the same sheet
    // twice.
    sheet_->Destroy();
    sheet_ = nullptr;
    page_ = nullptr;
  }
  Names Rows() const {
    Names rows;
    for (long row = 0; row < page_->GetList()->GetItemCount(); ++row) {
      rows.push_back(ToUtf8(page_->GetList()->GetItemText(row)));
      // Checked on every call, so each look at the rows also verifies their renumbering: after
      // rows 1 and 3 of five are deleted, the rest must carry 0, 1, 2 and not 0, 2, 4.
      EXPECT_EQ(page_->GetList()->GetItemData(row), static_cast<wxUIntPtr>(row));
    }
    return rows;
  }
  // Selects exactly the given rows, as clicks would.
  void Select(const std::vector<int>& rows) {
    CListCtrlEx* list = page_->GetList();
    // Setting the selected state of a row adds to the selection, so the old one has to go first.
    list->DeselectAll();
    for (int row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  bool Enabled(int id) const { return page_->FindWindow(id)->IsEnabled(); }
  // The name the follow-up options dialog shows when Edit opens it on the selection.
  std::string EditedName() {
    std::string shown;
    // Cancel leaves the follow-up as it was, so looking at a name never changes the copy.
    wxTEST_DIALOG(page_->Edit(), gui_test::ExpectModal<CFollowUpOptionsDialog>([&](CFollowUpOptionsDialog& dialog) {
                    shown = ToUtf8(dialog.GetNameEdit()->GetValue());
                    return static_cast<int>(wxID_CANCEL);
                  }));
    return shown;
  }
  void Key(int code) {
    // The event is built by hand and given straight to the list's handler, so the test does not
    // depend on which window has the keyboard focus.
    wxListEvent event(wxEVT_LIST_KEY_DOWN, IDC_FOLLOWUPS_LIST);
    event.m_code = code;
    event.SetEventObject(page_->GetList());
    page_->GetList()->GetEventHandler()->ProcessEvent(event);
  }

  WaitLines wait_;
  CListPropertySheet* sheet_ = nullptr;
  CListFollowUpsProp* page_ = nullptr;
};

TEST_F(FollowUpsPageTest, OnlyASeriesOfMoreThanTenLoadsBehindTheWaitText) {
  // The two sides of the limit: 10 must load without the text, 11 with it.
  for (const int count : {10, 11}) {
    Names series;
    for (int i = 0; i < count; ++i) series.push_back("Step " + std::to_string(i));
    CMailingList list = Sequential("Series " + std::to_string(count), series);
    // Cleared after the series is stored and before the sheet opens, so only the loading can add
    // the line.
    wait_.lines.clear();
    Open(list);
    EXPECT_EQ(wait_.Saw("Loading the follow-ups database"), count > 10) << count;
    EXPECT_EQ(Rows(), series);
    EXPECT_EQ(page_->GetFocusedRow(), 0);
    EXPECT_TRUE(page_->GetSelectedRows().empty());
    // The focus on row 0 does not count as a selection, so every button that needs one is
    // disabled.
    for (int id : {IDC_FOLLOWUPS_DELETE, IDC_FOLLOWUPS_EDIT, IDC_FOLLOWUPS_UP, IDC_FOLLOWUPS_DOWN})
      EXPECT_FALSE(Enabled(id)) << id;
  }
}

TEST_F(FollowUpsPageTest, DeletingRowsKeepsPositionsAndMovesTheFocus) {
  CMailingList list = Sequential("Course", {"A", "B", "C", "D", "E"});
  Open(list);
  // Two rows with a gap between them, B and D: Delete accepts several rows, Edit needs exactly
  // one.
  Select({1, 3});
  EXPECT_TRUE(Enabled(IDC_FOLLOWUPS_DELETE));
  EXPECT_FALSE(Enabled(IDC_FOLLOWUPS_EDIT));
  std::string asked;
  // Delete and Backspace must both ask. The first is answered No and also checks that No is the
  // default button, so a stray Enter deletes nothing.
  wxTEST_DIALOG(Key(WXK_DELETE), gui_test::ExpectMessageBox(wxID_NO, [&](wxMessageDialog& box) {
                  asked = ToUtf8(box.GetMessage());
                  EXPECT_TRUE(box.GetMessageDialogStyle() & wxNO_DEFAULT);
                }));
  EXPECT_EQ(asked, "Are you sure you want to delete the selection?");
  EXPECT_EQ(Rows(), (Names{"A", "B", "C", "D", "E"}));
  wxTEST_DIALOG(Key(WXK_BACK), gui_test::ExpectMessageBox(wxID_YES, {}));
  EXPECT_EQ(Rows(), (Names{"A", "C", "E"}));
  // The focus goes to the row after the last deleted one: E was row 4 and, with two rows gone
  // above it, is now row 2.
  EXPECT_EQ(page_->GetFocusedRow(), 2);
  // Opens each remaining row to prove that the displayed row and the item behind it still match; a
  // position left unshifted would show B for row 1 instead of C.
  for (int row = 0; row < 3; ++row) {
    Select({row});
    EXPECT_EQ(EditedName(), Rows()[static_cast<size_t>(row)]);
  }
  EXPECT_EQ(StoredNames(list), (Names{"A", "B", "C", "D", "E"}));  // only the copy changed

  // The last row: the focus goes to the one before it.
  Select({2});
  wxTEST_DIALOG(page_->Delete(), gui_test::ExpectMessageBox(wxID_YES, {}));
  EXPECT_EQ(Rows(), (Names{"A", "C"}));
  EXPECT_EQ(page_->GetFocusedRow(), 1);
  // The row before got the focus but not the selection, so there is nothing to delete.
  EXPECT_FALSE(Enabled(IDC_FOLLOWUPS_DELETE));

  wait_.lines.clear();
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_TRUE(wait_.Saw("Updating the follow-ups database"));
  EXPECT_EQ(StoredNames(list), (Names{"A", "C"}));
  // Every stored follow-up has its own message; the deleted ones' files are gone.
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  CFollowUpsInMem stored(*table);
  stored.Load();
  ASSERT_EQ(stored.size(), 2u);
  // C moved from position 2 to 1, and its message has to move along with it.
  EXPECT_EQ(stored[1].GetMessage().GetSubject(), "C");
  const fs::path tablePath = list.GetFilePath(kFollowUpsFileExtension);
  // The message files start with the table's file name and a dot and end in .fum. The dot keeps
  // out files whose names merely begin alike, and rfind with position 0 tests only the start of
  // the name.
  const std::string prefix = tablePath.filename().string() + ".";
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(tablePath.parent_path()))
    files += entry.path().filename().string().rfind(prefix, 0) == 0 && entry.path().extension() == ".fum" ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

TEST_F(FollowUpsPageTest, MovesShiftTheSelectionAndFollowTheButtons) {
  CMailingList list = Sequential("Course", {"A", "B", "C", "D", "E"});
  Open(list);
  // C and D move as one block: the first step takes them over B to rows 1 and 2, the second over A
  // to rows 0 and 1.
  Select({2, 3});
  EXPECT_TRUE(Enabled(IDC_FOLLOWUPS_UP));
  EXPECT_TRUE(Enabled(IDC_FOLLOWUPS_DOWN));
  page_->MoveUp();
  EXPECT_EQ(Rows(), (Names{"A", "C", "D", "B", "E"}));
  EXPECT_EQ(page_->GetSelectedRows(), (std::vector<int>{1, 2}));
  page_->MoveUp();
  EXPECT_EQ(Rows(), (Names{"C", "D", "A", "B", "E"}));
  EXPECT_EQ(page_->GetSelectedRows(), (std::vector<int>{0, 1}));
  // The block now touches the top, so Up is disabled, and a direct call to MoveUp has to be
  // harmless too.
  EXPECT_FALSE(Enabled(IDC_FOLLOWUPS_UP));
  page_->MoveUp();  // as the disabled button: nothing
  EXPECT_EQ(Rows(), (Names{"C", "D", "A", "B", "E"}));

  Select({4});
  EXPECT_FALSE(Enabled(IDC_FOLLOWUPS_DOWN));
  EXPECT_TRUE(Enabled(IDC_FOLLOWUPS_EDIT));
  // A gap closes up: the marks move one place each.
  Select({1, 3});
  // Starting from C, D, A, B, E, the chosen D and B end up together at rows 2 and 3, behind A. The
  // marks are counted from the old rows, 1 to 2 and 3 to 4, so the second one rests on E.
  page_->MoveDown();
  EXPECT_EQ(Rows(), (Names{"C", "A", "D", "B", "E"}));
  EXPECT_EQ(page_->GetSelectedRows(), (std::vector<int>{2, 4}));
  Select({2});
  // After all the moves, row 2 must still open the item it displays.
  EXPECT_EQ(EditedName(), "D");

  ASSERT_GT(sheet_->GetPageCount(), 3u);
  for (size_t index = 0; index < sheet_->GetPageCount(); ++index)
    if (sheet_->GetPage(index) == page_) sheet_->SetActivePage(index);
  gui_test::Pump(50);
  gui_test::SaveScreenshot(sheet_, "list_sheet_followups");
  sheet_->PressCancel();
  EXPECT_EQ(StoredNames(list), (Names{"A", "B", "C", "D", "E"}));
}

TEST_F(FollowUpsPageTest, ImportedFollowUpsTakeFreeNamesAndIdentifiersOfTheirOwn) {
  Sequential("Source", {"Welcome", "Tips"});
  // The lower-case name is deliberate: it makes the imported "Welcome" a duplicate only if case is
  // ignored.
  CMailingList list = Sequential("Target", {"welcome"});
  Open(list);
  const auto importSource = [&] {
    wxTEST_DIALOG(page_->Import(), gui_test::ExpectModal<CImportFromListDialog>([](CImportFromListDialog& dialog) {
                    CListCtrlEx* choices = dialog.GetList();
                    // The source is picked by name and every other entry is unticked, since the
                    // list may offer further autoresponders.
                    for (long item = 0; item < choices->GetItemCount(); ++item)
                      choices->CheckItem(item, choices->GetItemText(item) == "Source");
                    gui_test::Click(dialog.FindWindow(wxID_OK));
                    return dialog.GetReturnCode();
                  }));
  };
  importSource();
  importSource();
  // The first import finds "welcome" taken and uses "Welcome (1)", while "Tips" is free. The
  // second finds both taken and moves on to "Welcome (2)" and "Tips (1)".
  EXPECT_EQ(Rows(), (Names{"welcome", "Welcome (1)", "Tips", "Welcome (2)", "Tips (1)"}));
  EXPECT_EQ(page_->GetFocusedRow(), 4);
  std::set<std::string> identifiers;
  for (const CFollowUpItem& item : page_->GetFollowUps()) identifiers.insert(item.GetIdentifier());
  // The set drops duplicates, so five entries mean that no two follow-ups share an identifier,
  // even those imported twice from one source.
  EXPECT_EQ(identifiers.size(), 5u);
  // Row 3 is "Welcome (2)": only the follow-up's name gets the number, while the subject and the
  // interval come over unchanged.
  EXPECT_EQ(page_->GetFollowUps()[3].GetMessage().GetSubject(), "Welcome");
  EXPECT_EQ(page_->GetFollowUps()[3].GetIntervalHours(), 24);

  ASSERT_TRUE(sheet_->PressOK());
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  CFollowUpsInMem stored(*table);
  stored.Load();
  ASSERT_EQ(stored.size(), 5u);
  // Read back from the table, to show that the renamed copies were stored with their own messages
  // and not with a neighbour's.
  EXPECT_EQ(stored[1].GetMessage().GetSubject(), "Welcome");
  EXPECT_EQ(stored[4].GetMessage().GetSubject(), "Tips");
}

TEST_F(FollowUpsPageTest, TestQueuesEveryFollowUpOfTheCopyForTheProspect) {
  CMailingList list = Sequential("Course", {"Saved one"});
  list.GetMembers()->Add("reader@example.org", "Rita Reader");
  Open(list);
  // Takes the place of the message editor: it fills in the message and returns true, as if the
  // user had accepted it.
  SetFollowUpMessageEditor([](CMessage& message, DataFieldsPtr, wxWindow*) {
    message.Parse(Message("Unsaved two"));
    return true;
  });
  wxTEST_DIALOG(page_->Add(), gui_test::ExpectModal<CFollowUpOptionsDialog>([](CFollowUpOptionsDialog& dialog) {
                  dialog.GetNameEdit()->SetValue("Unsaved two");
                  dialog.GetIntervalEdit()->SetValue("2");
                  dialog.EditMessage();
                  dialog.Confirm();
                  return dialog.GetReturnCode();
                }));
  EXPECT_EQ(Rows(), (Names{"Saved one", "Unsaved two"}));
  EXPECT_EQ(page_->GetFocusedRow(), 1);

  wxTEST_DIALOG(page_->Test(), gui_test::ExpectModal<CTestRecipientDialog>([](CTestRecipientDialog& dialog) {
                  dialog.GetAddressEdit()->SetValue("reader@example.org");
                  return static_cast<int>(wxID_OK);
                }));
  std::vector<std::string> queued;
  // Searched recursively because the messages may lie in subfolders of the incoming folder.
  const fs::path inbox = GetInboxFolder(list);
  ASSERT_TRUE(fs::exists(inbox));
  for (const auto& entry : fs::recursive_directory_iterator(inbox)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    queued.push_back(text.str());
  }
  ASSERT_EQ(queued.size(), 2u);
  // Each subject must occur in exactly one message, so the stored follow-up queued twice would not
  // pass for the unsaved one.
  for (const char* subject : {"Subject: Saved one", "Subject: Unsaved two"})
    EXPECT_EQ(std::count_if(queued.begin(), queued.end(),
                            [&](const std::string& text) { return text.find(subject) != std::string::npos; }),
              1)
        << subject;
  EXPECT_EQ(StoredNames(list), (Names{"Saved one"}));  // the test saved nothing
}

// On an autoresponder that is not saved yet (new or cloned, its sheet still open) Test
// queues nothing: no pass would hand the messages to it, and the mailbox's other
// autoresponders would answer them to the program's own address. The user is told so
// before any address is asked.
TEST_F(FollowUpsPageTest, TestOnAnUnsavedAutoresponderSaysWhyAndQueuesNothing) {
  CMailingList list = Sequential("Unsaved course", {"First"});
  list.GetMembers()->Add("reader@example.org", "Rita Reader");
  // Set after the series and the prospect are stored, so the missing completion is the only reason
  // left for the refusal.
  list.SetComplete(false);  // as the list view marks a new row while its sheet is open
  Open(list, true);
  wxTEST_DIALOG(page_->Test(), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()), kTestListNotSaved);
                }));
  const fs::path inbox = GetInboxFolder(list);
  size_t queued = 0;
  // Nothing may have created the folder yet, and iterating over a missing one would throw.
  if (fs::exists(inbox))
    for (const auto& entry : fs::recursive_directory_iterator(inbox)) queued += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(queued, 0u);
  EXPECT_TRUE(sheet_->IsShown()) << "the sheet stays open for OK or Cancel";

  // Once saved, the same follow-ups go to the prospect (the new sheet's prospects count
  // as changed: they are applied first).
  list.SetComplete(true);
  // The sheet is not reopened, so Test has to look at the autoresponder's state anew. Two dialogs
  // come in this order: the question about the prospects, then the recipient.
  wxTEST_DIALOG(page_->Test(), gui_test::ExpectMessageBox(wxID_YES, [](wxMessageDialog&) {}),
                gui_test::ExpectModal<CTestRecipientDialog>([](CTestRecipientDialog& dialog) {
                  dialog.GetAddressEdit()->SetValue("reader@example.org");
                  return static_cast<int>(wxID_OK);
                }));
  for (const auto& entry : fs::recursive_directory_iterator(inbox)) queued += entry.is_regular_file() ? 1 : 0;
  // The count carries on from the 0 above, so this is the one message queued by the second
  // attempt.
  EXPECT_EQ(queued, 1u);
}

// A prospects page with edits of its own, as the sheet would find it.
class PendingEdits : public IPendingProspectChanges {
 public:
  bool HasUnappliedProspectChanges() override { return pending; }
  // Only counts the calls and leaves pending as it is, so the test alone decides whether there is
  // something to apply.
  void ApplyProspectChanges() override { ++applied; }
  bool pending = false;
  int applied = 0;
};

TEST_F(FollowUpsPageTest, UnappliedProspectEditsAreAppliedFirstOrStopTheTest) {
  // Without a prospects page there is nothing to wait for, so the test mailing goes on and no
  // question appears.
  EXPECT_TRUE(CListFollowUpsProp::ApplyPendingProspectChanges(nullptr, nullptr));
  PendingEdits edits;
  EXPECT_TRUE(CListFollowUpsProp::ApplyPendingProspectChanges(&edits, nullptr));  // nothing to ask
  edits.pending = true;
  struct Case {
    int answer;
    bool goesOn;
    int applied;
  };
  // No has to come first: applied adds up over both rounds, staying 0 after No and reaching 1
  // after Yes.
  for (const Case& c : {Case{wxID_NO, false, 0}, Case{wxID_YES, true, 1}}) {
    // Starts as the opposite of the expected result, so a call that never assigns it fails.
    bool goesOn = !c.goesOn;
    wxTEST_DIALOG(goesOn = CListFollowUpsProp::ApplyPendingProspectChanges(&edits, nullptr),
                  gui_test::ExpectMessageBox(c.answer, [](wxMessageDialog& box) {
                    EXPECT_EQ(box.GetMessage(), kApplyProspectsFirst);
                  }));
    EXPECT_EQ(goesOn, c.goesOn);
    EXPECT_EQ(edits.applied, c.applied);
  }
  // The sheet's own Prospects tab answers; untouched, it has nothing to apply.
  Open(Sequential("Course", {}));
  ASSERT_NE(sheet_->GetPendingProspectChanges(), nullptr);
  EXPECT_FALSE(sheet_->GetPendingProspectChanges()->HasUnappliedProspectChanges());
}

TEST_F(FollowUpsPageTest, ANewAutoresponderWritesItsSeriesOnlyWhenAFollowUpChanged) {
  CMailingList list = sheet_test::NewList("Fresh", false);
  const fs::path path = list.GetFilePath(kFollowUpsFileExtension);
  // Existence and write time together show whether the table's file was touched. The error_code
  // overload keeps a failed time query from throwing.
  const auto state = [&] {
    std::error_code error;
    return std::make_pair(fs::exists(path), fs::exists(path) ? fs::last_write_time(path, error) : fs::file_time_type{});
  };
  wait_.lines.clear();
  Open(list, true);
  const auto opened = state();  // the page holds the (empty) table open
  EXPECT_FALSE(page_->IsModified());
  // OK on a new autoresponder is accepted with no follow-ups, but it must not write the series: no
  // wait text and the same file state as after opening.
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_FALSE(wait_.Saw("Updating the follow-ups database"));
  EXPECT_EQ(state(), opened);
  EXPECT_EQ(StoredNames(list), Names{});
  Close();

  // Opened as new once more, so the only difference from the first round is the follow-up added
  // below.
  Open(list, true);
  SetFollowUpMessageEditor([](CMessage& message, DataFieldsPtr, wxWindow*) {
    message.Parse(Message("First"));
    return true;
  });
  wxTEST_DIALOG(page_->Add(), gui_test::ExpectModal<CFollowUpOptionsDialog>([](CFollowUpOptionsDialog& dialog) {
                  dialog.GetNameEdit()->SetValue("First");
                  dialog.EditMessage();
                  dialog.Confirm();
                  return dialog.GetReturnCode();
                }));
  EXPECT_TRUE(page_->IsModified());
  EXPECT_TRUE(sheet_->IsModified());
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_TRUE(wait_.Saw("Updating the follow-ups database"));
  EXPECT_EQ(StoredNames(list), (Names{"First"}));
}

TEST_F(FollowUpsPageTest, GoingToTheProspectsTabAsksToStoreAChangedSeriesFirst) {
  CMailingList list = Sequential("Asked", {"One", "Two"});
  Open(list);
  auto tabOf = [&](CPropertyPage* page) {
    // The page count serves as "not found", as it is one past the last valid tab; the ASSERT_LT
    // below relies on that.
    size_t tab = sheet_->GetPageCount();
    for (size_t index = 0; index < sheet_->GetPageCount(); ++index)
      if (sheet_->GetPage(index) == page) tab = index;
    return tab;
  };
  const size_t prospectsTab = tabOf(sheet_->FindPage(ListPageKind::kProspects));
  ASSERT_LT(prospectsTab, sheet_->GetPageCount());
  // The question is asked on leaving the follow-ups tab, so that tab has to be the active one
  // first.
  ASSERT_TRUE(sheet_->SetActivePage(tabOf(page_)));
  Select({0});
  wxTEST_DIALOG(page_->Delete(), gui_test::ExpectMessageBox(wxID_YES, {}));
  ASSERT_TRUE(page_->IsModified());

  // No: the tab stays, nothing is stored.
  bool went = true;
  std::string asked;
  wxTEST_DIALOG(went = sheet_->SetActivePage(prospectsTab),
                gui_test::ExpectMessageBox(wxID_NO, [&](wxMessageDialog& box) { asked = ToUtf8(box.GetMessage()); }));
  // went started as true, so only a refused change of tab can have made it false.
  EXPECT_FALSE(went);
  EXPECT_EQ(asked.rfind("You have modified the follow-up messages list.", 0), 0u) << asked;
  EXPECT_EQ(sheet_->GetActivePage(), page_);
  EXPECT_EQ(StoredNames(list), (Names{"One", "Two"}));

  // Yes: the series is stored at once and the Prospects tab opens.
  wxTEST_DIALOG(went = sheet_->SetActivePage(prospectsTab), gui_test::ExpectMessageBox(wxID_YES, {}));
  EXPECT_TRUE(went);
  EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kProspects));
  // Stored although OK was never pressed on the sheet. The page then counts as unmodified, since
  // its copy and the table agree again.
  EXPECT_EQ(StoredNames(list), (Names{"Two"}));
  EXPECT_FALSE(page_->IsModified());
}

}  // namespace
