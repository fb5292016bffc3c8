// The Prospects tab inside a real sheet over real prospect tables: what is staged and what
// reaches the table at OK, what Cancel leaves, the worker locked out while the tab is
// open, imports from another autoresponder and from files written by Python's csv module,
// the duplicate questions, exports read back by Python's csv module, and the declined
// rows of an import leaving the real list as it paints them.
#include "Quillora/gui/autoresponder/ListMembersProp.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/importdlg/ImportColumnMapDialog.h"
#include "Quillora/gui/importdlg/ImportColumnsDialog.h"
#include "Quillora/gui/importdlg/ImportFromDialog.h"
#include "Quillora/gui/importdlg/ImportFromListDialog.h"
#include "Quillora/gui/prospects/FindMemberDialog.h"
#include "Quillora/gui/prospects/ListMemberDialog.h"
#include "Quillora/gui/prospects/ReplaceMemberDialog.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/autoresponder/ProspectsTabSupport.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"
#include "tests/Quillora/gui/harness/BoxScreenshot.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

namespace fs = std::filesystem;
using prospects_tab::ImportText;
using prospects_tab::RunPython;
using prospects_tab::TableMutexIsFree;

// The prospects of a table as "address|full name|state" lines, live rows in row order.
std::string Rows(CMembers& table) {
  std::string text;
  for (int record = 0; record < table.GetCount(); ++record) {
    CMember row = table.GetAt(record);
    if (row.IsDeleted()) continue;
    text += row.GetEmail() + "|" + row.GetFullName() + "|" + row.GetLastFollowUpId() + "\n";
  }
  return text;
}

// Activity rows as "address kind" lines.
std::string Activity(CMailingList& list) {
  std::unique_ptr<CActivityLog> log = list.GetActivityLog();
  std::string text;
  for (int record = 0; record < log->GetCount(); ++record) {
    CActivityRecord row = log->GetAt(record);
    text += row.GetAddress() + " " + std::to_string(row.GetKind()) + (row.GetSource() == "Manual" ? "" : " ?") + "\n";
  }
  return text;
}

std::string Unique(const std::string& name) {
  return name + " " + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The autoresponder choice answered with only the given autoresponder ticked (earlier
// tests left theirs in the table).
gui_test::ExpectModal<CImportFromListDialog> TickOnly(CMailingList& source) {
  const int row = GetMailingLists().FindByGuid(source.GetGuid());
  return gui_test::ExpectModal<CImportFromListDialog>([row](CImportFromListDialog& dialog) {
    for (long item = 0; item < dialog.GetList()->GetItemCount(); ++item)
      dialog.GetList()->CheckItem(item, dialog.GetTableRow(item) == row);
    gui_test::Click(dialog.FindWindow(wxID_OK));
    return dialog.GetReturnCode();
  });
}

class ProspectsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet_test::SetMailServers();
    // Names are unique among the autoresponders, which stay from test to test.
    list_ = std::make_unique<CMailingList>(
        sheet_test::NewList(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    files_ = gui_test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(files_);
  }
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
  }

  void Store(CMailingList& list, const std::vector<std::pair<std::string, std::string>>& prospects) {
    std::unique_ptr<CMembers> members = list.GetMembers();
    for (const auto& [email, name] : prospects) members->Add(email, name);
  }
  CListMembersProp* Open(CMailingList& list) { return prospects_tab::OpenOnProspects(list, sheet_); }
  std::string StoredRows() { return Rows(*list_->GetMembers()); }
  // The shown rows as "address|full name" lines.
  std::string Shown(CListMembersProp* page) {
    std::string text;
    for (long item = 0; item < page->GetList()->GetItemCount(); ++item)
      text += page->GetCellText(item, 1) + "|" + page->GetCellText(item, 0) + "\n";
    return text;
  }
  void Select(CListMembersProp* page, std::vector<long> items) {
    page->GetList()->DeselectAll();
    for (long item : items) page->GetList()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    gui_test::Pump(10);
  }
  fs::path Export(CListMembersProp* page, const std::string& name) {
    const fs::path path = files_ / name;
    wxTEST_DIALOG(page->Export(), gui_test::ExpectModal<wxFileDialog>([&](wxFileDialog& dialog) {
                    EXPECT_TRUE(TableMutexIsFree());
                    dialog.SetPath(ToWxString(path.string()));
                    return static_cast<int>(wxID_OK);
                  }));
    return path;
  }

  std::unique_ptr<CMailingList> list_;
  CListPropertySheet* sheet_ = nullptr;
  fs::path files_;
};

TEST_F(ProspectsPageTest, AnEmptyListShowsItsHintWithFindAndExportDisabled) {
  CListMembersProp* page = Open(*list_);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetList()->GetItemCount(), 0);
  EXPECT_TRUE(page->GetList()->HasFlag(wxLC_VIRTUAL));
  EXPECT_EQ(page->GetList()->GetEmptyText(), CListCtrlEx::DefaultEmptyText());
  for (int id : {IDC_MEMBERS_FIND, IDC_MEMBERS_EXPORT, IDC_MEMBERS_EDIT, IDC_MEMBERS_DELETE, IDC_MEMBERS_FIND_NEXT})
    EXPECT_FALSE(page->GetButton(id)->IsEnabled()) << id;
  EXPECT_TRUE(page->GetButton(IDC_MEMBERS_IMPORT)->IsEnabled());
  EXPECT_FALSE(page->GetButton(IDC_MEMBERS_STOP)->IsShown());  // simple: no follow-ups
  gui_test::SaveScreenshot(sheet_, "prospects_page_empty");
}

TEST_F(ProspectsPageTest, OneRowGoesWithoutAQuestionTwoAskAndOkDeletesThemWithActivityRows) {
  Store(*list_, {{"ann@example.com", "Ann Lee"}, {"bob@example.com", "Bob Ray"}, {"cy@example.com", "Cy Dee"},
                 {"dan@example.com", "Dan Fox"}});
  CListMembersProp* page = Open(*list_);
  EXPECT_EQ(page->GetList()->GetItemCount(), 4);
  EXPECT_TRUE(page->GetButton(IDC_MEMBERS_FIND)->IsEnabled());
  EXPECT_EQ(page->GetCellText(0, 3), "Active");
  EXPECT_EQ(page->GetCellText(0, 2), "(none)");
  gui_test::SaveScreenshot(sheet_, "prospects_page");
  Select(page, {1});
  EXPECT_TRUE(page->GetButton(IDC_MEMBERS_EDIT)->IsEnabled());
  page->Delete();  // no box: the fall-back hook would fail the test
  EXPECT_EQ(Shown(page), "ann@example.com|Ann Lee\ncy@example.com|Cy Dee\ndan@example.com|Dan Fox\n");
  Select(page, {0, 1});
  EXPECT_FALSE(page->GetButton(IDC_MEMBERS_EDIT)->IsEnabled());
  wxTEST_DIALOG(page->Delete(), gui_test::ExpectMessageBox(wxID_NO, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Are you sure you want to delete the selection?");
                }));
  EXPECT_EQ(page->GetList()->GetItemCount(), 3);
  wxTEST_DIALOG(page->Delete(), gui_test::ExpectMessageBox(wxID_YES, nullptr));
  EXPECT_EQ(Shown(page), "dan@example.com|Dan Fox\n");
  // Nothing has reached the table yet.
  EXPECT_EQ(list_->GetMembers()->GetCount(), 4);
  EXPECT_EQ(Activity(*list_), "");
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_EQ(StoredRows(), "dan@example.com|Dan Fox|\n");
  EXPECT_EQ(Activity(*list_), "bob@example.com 3\ncy@example.com 3\nann@example.com 3\n");  // items go from the end
}

TEST_F(ProspectsPageTest, CancelLeavesTheTableButForStopAndFollowUp) {
  CMailingList sequential = sheet_test::NewList(Unique("Course"), false);
  Store(sequential, {{"ann@example.com", "Ann Lee"}, {"bob@example.com", "Bob Ray"}});
  CMailingList other = sheet_test::NewList(Unique("Other"));
  Store(other, {{"new@example.com", "New One"}});
  const std::string before = Rows(*sequential.GetMembers());
  CListMembersProp* page = Open(sequential);
  EXPECT_TRUE(page->GetButton(IDC_MEMBERS_STOP)->IsShown());
  gui_test::SaveScreenshot(sheet_, "prospects_page_sequential");
  // Made while the sheet was laid out, the tab still shares the list's real width.
  int columns = 0;
  for (int column = 0; column < 4; ++column) columns += page->GetList()->GetColumnWidth(column);
  EXPECT_NEAR(columns, page->GetList()->GetClientSize().GetWidth(), 4);
  Select(page, {1});
  page->Stop();
  Select(page, {0});
  page->Delete();
  wxTEST_DIALOG(page->Import(), gui_test::ExpectModal<CImportFromDialog>([](CImportFromDialog&) {
                  return static_cast<int>(wxID_OK);
                }),
                TickOnly(other));
  EXPECT_EQ(Shown(page), "bob@example.com|Bob Ray\nnew@example.com|New One\n");
  EXPECT_TRUE(page->IsModified());
  EXPECT_TRUE(page->IsChangeLockHeld());
  sheet_->PressCancel();
  EXPECT_FALSE(page->IsChangeLockHeld());
  EXPECT_EQ(Rows(*sequential.GetMembers()), "ann@example.com|Ann Lee|\nbob@example.com|Bob Ray|STOP\n");
  EXPECT_NE(before, Rows(*sequential.GetMembers()));
  EXPECT_EQ(page->GetWorkTable().GetCount(), 0);
  EXPECT_EQ(Activity(sequential), "");
}

TEST_F(ProspectsPageTest, TheWorkersAddProspectGivesUpWhileTheTabIsOpen) {
  Store(*list_, {{"ann@example.com", "Ann Lee"}});
  CListMembersProp* page = Open(*list_);
  ASSERT_TRUE(page->IsChangeLockHeld());
  CMimeMessage request;
  request.Parse("From: Joe <joe@example.org>\nTo: desk@example.com\nSubject: subscribe\n\nsubscribe\n");
  auto add = [&] {
    return std::async(std::launch::async, [&] {
      CMailingList list = GetMailingLists().GetAt(GetMailingLists().FindByGuid(list_->GetGuid()));
      CSafeMutex changeMutex(kProspectChangeMutexName);
      return AddSenderAsProspect(list, request, changeMutex);
    });
  };
  auto worker = add();
  // The GUI goes on while the worker waits its 10 s.
  ASSERT_TRUE(gui_test::WaitFor(
      [&] { return worker.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 60000));
  EXPECT_FALSE(worker.get());
  EXPECT_EQ(StoredRows(), "ann@example.com|Ann Lee|\n");
  sheet_->PressCancel();
  // With the tab closed the same request goes through.
  EXPECT_TRUE(add().get());
  EXPECT_NE(StoredRows().find("joe@example.org"), std::string::npos);
}

TEST_F(ProspectsPageTest, ImportFromAnotherAutoresponderSkipsKnownAddressesAndExportFollowsTheDisplay) {
  Store(*list_, {{"Ann@Example.com", "Ann Lee"}, {"bob@example.com", "Bob Ray"}, {"cy@example.com", "Cy Dee"}});
  CMailingList other = sheet_test::NewList(Unique("Other"));
  Store(other, {{"ann@example.com", "Ann Other"}, {"zed@example.com", "Zed Zoo"}, {"BOB@EXAMPLE.COM", "Bob Two"}});
  CListMembersProp* page = Open(*list_);
  Select(page, {2});
  page->Delete();
  // cy is removed: an import may bring it back; ann and bob are there in other letters.
  Store(other, {{"cy@example.com", "Cy Back"}});
  wxTEST_DIALOG(page->Import(), gui_test::ExpectModal<CImportFromDialog>([](CImportFromDialog&) {
                  return static_cast<int>(wxID_OK);
                }),
                TickOnly(other));
  EXPECT_EQ(Shown(page), "Ann@Example.com|Ann Lee\nbob@example.com|Bob Ray\nzed@example.com|Zed Zoo\n"
                         "cy@example.com|Cy Back\n");
  // The export, read back by Python's csv module: 66 values a row, in display order.
  const fs::path file = Export(page, "out");
  EXPECT_TRUE(fs::exists(file.string() + ".csv"));
  EXPECT_EQ(RunPython("import csv, sys\n"
                      "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                      "    print(len(row), row[0], row[1], sum(1 for v in row[2:] if v))\n",
                      file.string() + ".csv"),
            "66 Ann@Example.com Ann Lee 0\n66 bob@example.com Bob Ray 0\n66 zed@example.com Zed Zoo 0\n"
            "66 cy@example.com Cy Back 0\n");
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_EQ(StoredRows(), "Ann@Example.com|Ann Lee|\nbob@example.com|Bob Ray|\nzed@example.com|Zed Zoo|\n"
                          "cy@example.com|Cy Back|\n");
  EXPECT_EQ(Activity(*list_), "zed@example.com 2\ncy@example.com 2\ncy@example.com 3\n");
}

TEST_F(ProspectsPageTest, AFileWrittenByPythonsCsvImportsFieldForFieldAndExportsBackTheSame) {
  const fs::path file = files_ / "people.csv";
  RunPython("import csv, sys\n"
            "rows = [['Email', 'Name', 'City'],\n"
            "        ['ann@example.com', 'Ann Lee', 'Paris, France'],\n"
            "        ['bob@example.com', 'Bob \"Bobby\" Ray', 'Line one\\nline two'],\n"
            "        ['zoe@example.com', 'Zo\\u00eb \\u0141ukasz', 'Z\\u00fcrich']]\n"
            "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
            "    csv.writer(f).writerows(rows)\n",
            file);
  CListMembersProp* page = Open(*list_);
  ImportText(page, file);
  EXPECT_EQ(Shown(page), "ann@example.com|Ann Lee\nbob@example.com|Bob \"Bobby\" Ray\n"
                         "zoe@example.com|" + std::string("Zo\xC3\xAB \xC5\x81ukasz") + "\n");
  EXPECT_EQ(page->GetMemberAt(page->GetStaging().Display()[1]).GetCustomFieldValue(0), "Line one\nline two");
  const fs::path out = Export(page, "back.csv");
  EXPECT_EQ(RunPython("import csv, sys\n"
                      "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                      "    print(len(row), ascii(row[:3]))\n",
                      out),
            "66 ['ann@example.com', 'Ann Lee', 'Paris, France']\n"
            "66 ['bob@example.com', 'Bob \"Bobby\" Ray', 'Line one\\nline two']\n"
            "66 ['zoe@example.com', 'Zo\\xeb \\u0141ukasz', 'Z\\xfcrich']\n");
}

// Rows whose address no mail can reach are left out of a text import, and the user is told
// how many and why, with the first of them.
TEST_F(ProspectsPageTest, RowsWithoutAMailableAddressAreLeftOutAndCounted) {
  const fs::path file = files_ / "mixed.csv";
  std::ofstream(file) << "Email,Name\r\nann@example.com,Ann Lee\r\nnot-an-address,Nat\r\n,Nobody\r\n"
                         "carol.example.com,Carol\r\n\"undisclosed: victim@example.org;\",Group\r\n"
                         " bob@example.com ,Bob Ray\r\n";
  CListMembersProp* page = Open(*list_);
  std::string told;
  const auto count = gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
    told = ToUtf8(box.GetMessage());
    EXPECT_NE(box.GetMessageDialogStyle() & wxICON_WARNING, 0);
    gui_test::SaveMessageBoxScreenshot(box, "import-skipped-rows");
  });
  ImportText(page, file, {}, nullptr, {}, &count);
  EXPECT_EQ(told,
            "4 rows of the file were not imported because their email addresses are missing, not valid or too long "
            "to be stored.\n\nThe first of them:\n\"not-an-address\"\n(no address)\n\"carol.example.com\"");
  EXPECT_EQ(Shown(page), "ann@example.com|Ann Lee\nbob@example.com|Bob Ray\n");
}

TEST_F(ProspectsPageTest, CsvInCapitalsIsReadAsCommaDelimitedUnderTheFirstFilter) {
  const fs::path file = files_ / "LIST.CSV";
  std::ofstream(file) << "Email,Name\r\nann@example.com,Ann Lee\r\n";
  CListMembersProp* page = Open(*list_);
  ImportText(page, file);
  EXPECT_EQ(Shown(page), "ann@example.com|Ann Lee\n");
}

TEST_F(ProspectsPageTest, DuplicateQuestionsReplaceKeepAndAnswerForTheRest) {
  Store(*list_, {{"a@example.com", "Old A"}, {"b@example.com", "Old B"}, {"c@example.com", "Old C"},
                 {"d@example.com", "Old D"}, {"e@example.com", "Old E"}, {"f@example.com", "Old F"}});
  CListMembersProp* page = Open(*list_);
  const fs::path first = files_ / "first.csv";
  std::ofstream(first) << "Email,Name\na@example.com,New A\nB@example.com,New B\nc@example.com,New C\n"
                          "d@example.com,New D\n";
  std::vector<std::string> asked;
  ImportText(page, first, {wxID_YES, wxID_NO, IDC_REPLACE_YES_TO_ALL}, &asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com"}));
  const fs::path second = files_ / "second.csv";
  std::ofstream(second) << "Email,Name\ne@example.com,New E\nf@example.com,New F\n";
  asked.clear();
  ImportText(page, second, {IDC_REPLACE_NO_TO_ALL}, &asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"e@example.com"}));
  // The declined rows are deleted in the work table and pruned from the list lazily.
  std::string shown;
  for (long item = 0; item < page->GetList()->GetItemCount(); ++item)
    if (!page->GetCellText(item, 1).empty()) shown += page->GetCellText(item, 1) + "|" + page->GetCellText(item, 0) + "\n";
  EXPECT_EQ(shown, "b@example.com|Old B\ne@example.com|Old E\nf@example.com|Old F\na@example.com|New A\n"
                   "c@example.com|New C\nd@example.com|New D\n");
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_EQ(StoredRows(), "b@example.com|Old B|\ne@example.com|Old E|\nf@example.com|Old F|\na@example.com|New A|\n"
                          "c@example.com|New C|\nd@example.com|New D|\n");
}

TEST_F(ProspectsPageTest, CancelledOptInEditorImportsNothing) {
  CMailingList sequential = sheet_test::NewList(Unique("Course"), false);
  ASSERT_TRUE(SetConfirmedOptInEnabled(true, sequential));
  const fs::path file = files_ / "people.csv";
  std::ofstream(file) << "Email,Name\nann@example.com,Ann Lee\n";
  CListMembersProp* page = Open(sequential);
  bool thrown = false;
  wxTEST_DIALOG(
      try { page->ImportFromTextFile(); } catch (const CVekException& error) {
        thrown = error.GetMessage() == "No opt-in confirmation message specified.";
      },
      gui_test::ExpectMessageBox(wxID_YES, nullptr),
      gui_test::ExpectModal<CEditMessageDialog>([](CEditMessageDialog&) { return static_cast<int>(wxID_CANCEL); }));
  EXPECT_TRUE(thrown);
  EXPECT_EQ(page->GetList()->GetItemCount(), 0);
  EXPECT_EQ(page->GetWorkTable().GetCount(), 0);
}

}  // namespace

namespace {

TEST_F(ProspectsPageTest, ASequentialSheetMakesTheTabWhileItOpensAndTakesTheChangeLockThen) {
  CMailingList sequential = sheet_test::NewList(Unique("Course"), false);
  sheet_ = new CListPropertySheet(sequential, nullptr, 0, false);
  sheet_->Build();
  sheet_->Show();
  gui_test::Pump(20);
  auto* page = static_cast<CListMembersProp*>(sheet_->FindPage(ListPageKind::kProspects));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sheet_->GetPage(2), page);  // after General and Mail Servers
  EXPECT_EQ(page->GetTitle(), "Prospects");
  EXPECT_TRUE(page->WasShown());
  EXPECT_TRUE(page->IsChangeLockHeld());
  EXPECT_EQ(sheet_->GetActivePage()->GetTitle(), "General");
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_FALSE(page->IsChangeLockHeld());
}

}  // namespace

namespace {

// The prospect dialog answered: Cancel, or the typed address and name (when given) and OK.
gui_test::ExpectModal<CListMemberDialog> Prospect(bool ok, std::string email = {}, std::string name = {}) {
  return gui_test::ExpectModal<CListMemberDialog>([=](CListMemberDialog& dialog) {
    if (!ok) return static_cast<int>(wxID_CANCEL);
    if (!email.empty()) dialog.GetEmailEdit()->ChangeValue(email);
    if (!name.empty()) dialog.GetFullNameEdit()->SetValue(name);
    EXPECT_TRUE(dialog.Ok());
    return dialog.GetReturnCode();
  });
}

TEST_F(ProspectsPageTest, EditsKeepTheirPlaceAddsGoLastAndDeletedEditsGoAtOk) {
  Store(*list_, {{"ann@example.com", "Ann Lee"}, {"bob@example.com", "Bob Ray"}, {"cy@example.com", "Cy Dee"},
                 {"dan@example.com", "Dan Fox"}});
  CListMembersProp* page = Open(*list_);
  // An edit cancelled leaves no copy behind.
  Select(page, {0});
  wxTEST_DIALOG(page->Edit(), Prospect(false));
  EXPECT_EQ(Rows(page->GetWorkTable()), "");
  EXPECT_FALSE(page->IsModified());
  Select(page, {1});
  wxTEST_DIALOG(page->Edit(), Prospect(true, "", "Bob New"));
  Select(page, {2});
  wxTEST_DIALOG(page->Edit(), Prospect(true, "", "Cy New"));
  EXPECT_EQ(page->GetStaging().Pairs().size(), 2u);
  page->Delete();  // the edited Cy
  wxTEST_DIALOG(page->Add(), Prospect(true, "eve@example.com", "Eve Add"));
  // An add cancelled leaves nothing either.
  wxTEST_DIALOG(page->Add(), Prospect(false));
  EXPECT_EQ(Shown(page), "ann@example.com|Ann Lee\nbob@example.com|Bob New\ndan@example.com|Dan Fox\n"
                         "eve@example.com|Eve Add\n");

  // A search for an edited address finds the copy only; one for a deleted prospect nothing.
  std::vector<int> found;
  EXPECT_TRUE(page->Search("BOB@example.com", found, false, false));
  EXPECT_EQ(found, (std::vector<int>{page->GetStaging().Display()[1]}));
  EXPECT_FALSE(page->GetStaging().IsStored(found[0]));
  found.clear();
  EXPECT_FALSE(page->Search("cy@example.com", found, false, false));
  wxTEST_DIALOG(page->Find(),
                gui_test::ExpectModal<CFindMemberDialog>([](CFindMemberDialog& dialog) {
                  dialog.GetEmailEdit()->SetValue("cy@example.com");
                  dialog.Exchange();
                  return static_cast<int>(wxID_OK);
                }),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "No matching entries found.");
                }));
  wxTEST_DIALOG(page->Find(), gui_test::ExpectModal<CFindMemberDialog>([](CFindMemberDialog& dialog) {
                  dialog.GetAllFieldsButton()->SetValue(true);
                  dialog.GetFindWhatEdit()->SetValue("New");
                  dialog.Exchange();
                  return static_cast<int>(wxID_OK);
                }));
  EXPECT_EQ(page->GetList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
  EXPECT_FALSE(page->GetButton(IDC_MEMBERS_FIND_NEXT)->IsEnabled());  // Cy New is deleted: one hit

  // The export before apply: the rows as shown, with the edited values.
  const fs::path out = Export(page, "staged.csv");
  EXPECT_EQ(RunPython("import csv, sys\n"
                      "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                      "    print(len(row), row[0], row[1])\n",
                      out),
            "66 ann@example.com Ann Lee\n66 bob@example.com Bob New\n66 dan@example.com Dan Fox\n"
            "66 eve@example.com Eve Add\n");

  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_EQ(StoredRows(), "ann@example.com|Ann Lee|\nbob@example.com|Bob New|\ndan@example.com|Dan Fox|\n"
                          "eve@example.com|Eve Add|\n");
  EXPECT_EQ(list_->GetMembers()->GetAt(1).GetFullName(), "Bob New");  // in its own row
  EXPECT_TRUE(list_->GetMembers()->GetAt(2).IsDeleted());
  EXPECT_EQ(Activity(*list_), "eve@example.com 2\ncy@example.com 3\n");
}

}  // namespace

namespace {

// The To lines of the messages waiting in the autoresponder's incoming folder, sorted.
std::vector<std::string> WaitingRecipients(CMailingList& list) {
  std::vector<std::string> to;
  const fs::path folder = GetInboxFolder(list);
  if (!fs::exists(folder)) return to;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("To: ", 0) == 0) to.push_back(line.substr(4, line.find_last_not_of("\r") - 3));
  }
  std::sort(to.begin(), to.end());
  return to;
}

TEST_F(ProspectsPageTest, OptInConfirmationsGoToTheKeptProspectsAtOnceAndNoneToADeclinedDuplicate) {
  CMailingList sequential = sheet_test::NewList(Unique("Course"), false);
  ASSERT_TRUE(SetConfirmedOptInEnabled(true, sequential));
  Store(sequential, {{"bob@example.com", "Bob Ray"}, {"cy@example.com", "Cy Dee"}});
  const fs::path file = files_ / "people.csv";
  std::ofstream(file) << "Email,Name\nann@example.com,Ann Lee\nbob@example.com,Bob Two\ncy@example.com,Cy Two\n";
  CListMembersProp* page = Open(sequential);
  std::vector<std::string> asked;
  {
    auto confirm = gui_test::ExpectMessageBox(wxID_YES, nullptr);
    auto editor = gui_test::ExpectModal<CEditMessageDialog>([](CEditMessageDialog& dialog) {
      dialog.Show();
      static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_EDITOR_FROM))->SetValue("desk@example.com");
      static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_EDITOR_SUBJECT))->SetValue("Please confirm");
      dialog.RunCommand(ID_EDITOR_FINISH);
      const int code = dialog.GetReturnCode();
      dialog.Hide();
      return code;
    });
    ImportText(page, file, {wxID_NO, wxID_YES}, &asked, {&confirm, &editor});
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"bob@example.com", "cy@example.com"}));
  // Ann is new and Cy replaced the stored one: both are asked; Bob was declined.
  EXPECT_EQ(WaitingRecipients(sequential), (std::vector<std::string>{"ann@example.com", "cy@example.com"}));
  // Imported as inactive, until they confirm.
  const long ann = page->GetStaging().FindDisplayPosition(page->GetStaging().NumberOfWork(0));
  ASSERT_GE(ann, 0);
  EXPECT_EQ(page->GetCellText(ann, 3), "Inactive");
  // The confirmations stay even when the sheet is cancelled.
  sheet_->PressCancel();
  EXPECT_EQ(WaitingRecipients(sequential).size(), 2u);
  EXPECT_EQ(Rows(*sequential.GetMembers()), "bob@example.com|Bob Ray|\ncy@example.com|Cy Dee|\n");
}

}  // namespace

namespace {

// Declined rows of an import are deleted in the work table yet still listed. The real
// list drops them when it paints them: its cache hint prunes about a page of live rows
// around what it shows, the item count follows the shortened display list, and what the
// control shows stays in step with the tables. A dense run of them advises packing.
TEST_F(ProspectsPageTest, DeclinedImportRowsLeaveTheListAsItPaintsThem) {
  constexpr int kStored = 100;
  std::vector<std::pair<std::string, std::string>> stored;
  char text[64];
  for (int n = 0; n < kStored; ++n) {
    std::snprintf(text, sizeof text, "s%03d@example.com", n);
    stored.emplace_back(text, "Stored " + std::to_string(n));
  }
  Store(*list_, stored);
  CListMembersProp* page = Open(*list_);
  CListCtrlEx* list = page->GetList();
  const long perPage = list->GetCountPerPage();
  ASSERT_GE(perPage, 4);
  // Three pages and more of declined duplicates, with a new prospect after every fourth.
  const int declined = static_cast<int>(3 * perPage + 3);
  ASSERT_LE(declined, kStored);
  const fs::path file = files_ / "mixed.csv";
  std::vector<std::string> added;
  {
    std::ofstream out(file);
    out << "Email,Name\n";
    for (int n = 0; n < declined; ++n) {
      out << stored[static_cast<size_t>(n)].first << ",Again " << n << "\n";
      if (n % 4 == 3) {
        added.push_back("new" + std::to_string(n) + "@example.com");
        out << added.back() << ",New " << n << "\n";
      }
    }
  }
  // Every cache hint the list sends, counted before the page handles it.
  auto hints = std::make_shared<int>(0);
  list->Bind(wxEVT_LIST_CACHE_HINT, [hints](wxListEvent& event) {
    ++*hints;
    event.Skip();
  });
  // Painted: a hint came after `before` and the items it pruned have left the control.
  auto painted = [&](int before) {
    list->Refresh();
    return gui_test::WaitFor([&] {
      return *hints > before && list->GetItemCount() == static_cast<long>(page->GetStaging().Display().size());
    });
  };
  std::vector<std::string> asked;
  ImportText(page, file, {IDC_REPLACE_NO_TO_ALL}, &asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"s000@example.com"}));
  const long all = kStored + declined + static_cast<long>(added.size());
  EXPECT_EQ(list->GetItemCount(), all);

  // The top page holds none of them: nothing goes yet.
  list->EnsureVisible(0);
  ASSERT_TRUE(painted(*hints));
  EXPECT_EQ(list->GetItemCount(), all);
  EXPECT_FALSE(page->IsCompressionAdvised());

  // Page by page to the end: at every stop the rows in view all show a prospect.
  for (int stop = 0; stop < 200; ++stop) {
    const long top = list->GetTopItem();
    for (long item = top; item < std::min<long>(top + perPage, list->GetItemCount()); ++item)
      EXPECT_FALSE(list->GetItemText(item, 1).empty()) << "item " << item << " of " << list->GetItemCount();
    if (top + perPage >= list->GetItemCount()) break;
    list->EnsureVisible(std::min<long>(top + 2 * perPage - 1, list->GetItemCount() - 1));
    ASSERT_TRUE(painted(*hints)) << "stop " << stop;
  }
  EXPECT_EQ(list->GetItemCount(), kStored + static_cast<long>(added.size()));
  std::string expected;
  for (const auto& [email, name] : stored) expected += email + "|" + name + "|Active\n";
  for (const std::string& email : added) expected += email + "|New " + email.substr(3, email.find('@') - 3) + "|Active\n";
  std::string shown;
  for (long item = 0; item < list->GetItemCount(); ++item)
    shown += ToUtf8(list->GetItemText(item, 1)) + "|" + ToUtf8(list->GetItemText(item, 0)) + "|" +
             ToUtf8(list->GetItemText(item, 3)) + "\n";
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(page->IsCompressionAdvised());

  // The advice is asked about at OK; the declined rows never reach the table.
  bool closed = false;
  wxTEST_DIALOG(closed = sheet_->PressOK(), gui_test::ExpectMessageBox(wxID_NO, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage().find("Would you like to compress the prospects database?"), 0u);
                }));
  ASSERT_TRUE(closed);
  std::string rows;
  for (const auto& [email, name] : stored) rows += email + "|" + name + "|\n";
  for (const std::string& email : added) rows += email + "|New " + email.substr(3, email.find('@') - 3) + "|\n";
  EXPECT_EQ(StoredRows(), rows);
}

}  // namespace

namespace {

// The list prunes while it paints and a command may come before the toolkit's idle work
// (a key pressed as the list repaints): the command still finds the list in step with
// the display list, and the rows it shows are the prospects that remain.
TEST_F(ProspectsPageTest, ACommandRightAfterAPruningPaintFindsTheListInStep) {
  Store(*list_, {{"ann@example.com", "Ann Lee"}, {"bob@example.com", "Bob Ray"}, {"cy@example.com", "Cy Dee"}});
  CListMembersProp* page = Open(*list_);
  CListCtrlEx* list = page->GetList();
  const fs::path file = files_ / "again.csv";
  std::ofstream(file) << "Email,Name\nbob@example.com,Bob Two\nnew1@example.com,New One\n"
                         "new2@example.com,New Two\nnew3@example.com,New Three\n";
  ImportText(page, file, {wxID_NO});
  ASSERT_EQ(list->GetItemCount(), 7);  // the declined Bob Two still listed
  auto hints = std::make_shared<int>(0);
  list->Bind(wxEVT_LIST_CACHE_HINT, [hints](wxListEvent& event) {
    ++*hints;
    event.Skip();
  });
  list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Painted now, without the idle work that follows a paint.
  list->Refresh();
  list->Update();
  ASSERT_GT(*hints, 0);
  page->Delete();  // Ann, without a question
  gui_test::Pump(50);
  ASSERT_TRUE(gui_test::WaitFor([&] { return *hints > 1; }));
  EXPECT_EQ(list->GetItemCount(), static_cast<long>(page->GetStaging().Display().size()));
  std::string shown;
  for (long item = 0; item < list->GetItemCount(); ++item) shown += ToUtf8(list->GetItemText(item, 1)) + "\n";
  EXPECT_EQ(shown, "bob@example.com\ncy@example.com\nnew1@example.com\nnew2@example.com\nnew3@example.com\n");
}

}  // namespace
