// The dial-up page over a temporary peers folder, with stand-ins for pkexec, pppconfig and
// the terminal that record their arguments: the default matched without regard to case,
// a missing default, the button states, Add/Edit/Delete as argument vectors, a mode
// outside the radios kept, and a missing tool named in the error.
#include "Quillora/gui/setup/ConnectionPage.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/setup/SetupTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A script that appends its name and arguments (one per line, then "--end--") to
// <log folder>/<name>.argv and, for pkexec and the terminal, runs what it was given.
void WriteStandIn(const fs::path& bin, const std::string& name, const fs::path& logs, const std::string& then) {
  const fs::path script = bin / name;
  // The stream is a temporary, so the script is written and closed by the end of this statement; a
  // script still open for writing could not be run. The loop prints one line for each argument, so
  // a call without arguments leaves only "--end--" in the log.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << (logs / (name + ".argv")).string()
                        << "'\necho --end-- >> '" << (logs / (name + ".argv")).string() << "'\n"
                        << then << "\n";
  fs::permissions(script, fs::perms::owner_all);
}

// A file that does not exist gives an empty vector rather than an error, so a test can poll a log
// before its tool has run for the first time.
std::vector<std::string> ReadArgv(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ConnectionPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the running test's name, which keeps the logs and peers of one test out
    // of another's counts.
    root_ = gui_test::TempRoot() / ("dialup-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    peers_ = root_ / "peers";
    bin_ = root_ / "bin";
    logs_ = root_ / "logs";
    for (const fs::path& folder : {peers_, bin_, logs_}) fs::create_directories(folder);
    std::ofstream(bin_ / "pppd") << "#!/bin/sh\nexit 0\n";
    fs::permissions(bin_ / "pppd", fs::perms::owner_all);
    WriteStringSetting((bin_ / "pppd").string(), "Connection", "PppdPath");
    WriteStringSetting(peers_.string(), "Connection", "PeersFolder");
    // The log is written before exec hands over to the given command. In the chain terminal,
    // pkexec, pppconfig, an entry in the last log therefore means that the two before it are
    // complete.
    WriteStandIn(bin_, "pkexec", logs_, "exec \"$@\"");
    WriteStandIn(bin_, "pppconfig", logs_, "exit 0");
    // The terminal runs what follows "-e".
    WriteStandIn(bin_, "x-terminal-emulator", logs_, "shift\nexec \"$@\"");
    path_ = std::getenv("PATH");
    ::setenv("PATH", (bin_.string() + ":" + path_).c_str(), 1);
    // By byte value "P" sorts before "o", so "Provider" is item 0 and "office" item 1 in the tests
    // below.
    for (const char* name : {"office", "Provider"}) std::ofstream(peers_ / name) << "noauth\n";
    // Lower case on purpose: the peers file is "Provider", so only a comparison that ignores case
    // finds it.
    WriteStringSetting("provider", "Connection", "Default");
    WriteIntSetting(1, "Connection", "Dial");
    WriteIntSetting(0, "Connection", "HangUp");
  }
  void TearDown() override {
    // sheet_ is still null when a test skips before Open. Destroying a top-level window is put off
    // until events are handled, hence the pump afterwards.
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
    ::setenv("PATH", path_.c_str(), 1);
  }
  void Open() {
    sheet_ = new CPropertySheet("Options", nullptr);
    page_ = new CConnectionProp();
    sheet_->AddPage(page_);
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(50);
  }
  wxWindow* Control(int id) { return page_->FindWindow(id); }
  bool Checked(int id) { return static_cast<wxRadioButton*>(Control(id))->GetValue(); }
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (long i = 0; i < page_->GetList()->GetItemCount(); ++i) items.push_back(ToUtf8(page_->GetList()->GetItemText(i)));
    return items;
  }
  // Clears every item first, so the given indexes are the whole selection and an empty list
  // selects nothing. Pumping lets waiting events run before the caller looks at the buttons.
  void Select(std::initializer_list<long> items) {
    wxListCtrl* list = page_->GetList();
    for (long i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    for (long item : items) list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    gui_test::Pump(20);
  }
  std::string DefaultShown() { return ToUtf8(static_cast<wxStaticText*>(Control(IDC_DIALUP_DEFAULT_NAME))->GetLabel()); }

  fs::path root_, peers_, bin_, logs_;
  std::string path_;
  CPropertySheet* sheet_ = nullptr;
  CConnectionProp* page_ = nullptr;
};

TEST_F(ConnectionPageTest, TheDefaultIsMatchedWithoutCaseAndTheButtonsFollowTheSelection) {
  Open();
  gui_test::SaveScreenshot(sheet_, "dialup_page");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Provider", "office"}));
  EXPECT_EQ(DefaultShown(), "provider") << "kept as stored";
  EXPECT_TRUE(Checked(IDC_DIAL_WHEN_NEEDED));
  EXPECT_FALSE(static_cast<wxCheckBox*>(Control(IDC_HANG_UP))->GetValue());

  struct Case {
    std::initializer_list<long> selection;
    bool remove, edit, setDefault;
  };
  // None, one and two items: deleting needs at least one, while editing and setting the default
  // need exactly one.
  for (const Case& c : {Case{{}, false, false, false}, Case{{1}, true, true, true}, Case{{0, 1}, true, false, false}}) {
    Select(c.selection);
    EXPECT_EQ(Control(IDC_DIALUP_DELETE)->IsEnabled(), c.remove) << c.selection.size();
    EXPECT_EQ(Control(IDC_DIALUP_EDIT)->IsEnabled(), c.edit) << c.selection.size();
    EXPECT_EQ(Control(IDC_DIALUP_SET_DEFAULT)->IsEnabled(), c.setDefault) << c.selection.size();
  }

  Select({1});
  page_->SetDefaultEntry();
  EXPECT_EQ(DefaultShown(), "office");
  // SetValue sends no event for either control, so the values checked below come from the
  // controls' state when OK is pressed.
  static_cast<wxRadioButton*>(Control(IDC_DIAL_ALWAYS))->SetValue(true);
  static_cast<wxCheckBox*>(Control(IDC_HANG_UP))->SetValue(true);
  EXPECT_TRUE(sheet_->PressOK());
  EXPECT_EQ(ReadStringSetting("Connection", "Default", ""), "office");
  // The fall-back 0 differs from the expected 2, so a setting that was never written cannot pass.
  EXPECT_EQ(ReadIntSetting("Connection", "Dial", 0), 2);
  EXPECT_EQ(ReadIntSetting("Connection", "HangUp", 0), 1);
}

TEST_F(ConnectionPageTest, AMissingDefaultSavesEmptyAndAModeOutsideTheRadiosIsKept) {
  WriteStringSetting("gone", "Connection", "Default");
  // The radios stand for 0 (never), 1 (when needed) and 2 (always), so 7 matches none of them.
  WriteIntSetting(7, "Connection", "Dial");
  Open();
  EXPECT_EQ(DefaultShown(), "");
  EXPECT_TRUE(sheet_->PressOK());
  EXPECT_EQ(ReadStringSetting("Connection", "Default", "x"), "");
  // No radio was touched, so OK must write back 7 instead of the value of some button.
  EXPECT_EQ(ReadIntSetting("Connection", "Dial", 0), 7);
  // A button the user picks counts.
  auto* never = static_cast<wxRadioButton*>(Control(IDC_DIAL_NEVER));
  never->SetValue(true);
  // SetValue changes the button silently. The event a real click would cause is sent by hand, so
  // that the page learns that the user chose; the second OK then replaces 7 by 0.
  wxCommandEvent click(wxEVT_RADIOBUTTON, IDC_DIAL_NEVER);
  click.SetEventObject(never);
  never->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(sheet_->PressOK());
  EXPECT_EQ(ReadIntSetting("Connection", "Dial", 7), 0);
}

TEST_F(ConnectionPageTest, AddEditAndDeleteRunTheToolsByTheirArguments) {
  Open();
  page_->AddEntry();
  const fs::path pppconfigLog = logs_ / "pppconfig.argv";
  // The tool runs as a separate process, so its log appears some time after AddEntry returns.
  ASSERT_TRUE(gui_test::WaitFor([&] { return ReadArgv(pppconfigLog).size() >= 1; }));
  EXPECT_EQ(ReadArgv(logs_ / "x-terminal-emulator.argv"),
            (std::vector<std::string>{"-e", (bin_ / "pkexec").string(), (bin_ / "pppconfig").string(), "--end--"}));
  // Adding passes no entry name, so pppconfig logs only its end mark; editing, below, passes the
  // selected name.
  EXPECT_EQ(ReadArgv(pppconfigLog), std::vector<std::string>{"--end--"});

  Select({1});
  page_->EditEntry();
  // Three lines in all: "--end--" from adding, then "office" and "--end--" from editing.
  ASSERT_TRUE(gui_test::WaitFor([&] { return ReadArgv(pppconfigLog).size() >= 3; }));
  EXPECT_EQ(ReadArgv(pppconfigLog), (std::vector<std::string>{"--end--", "office", "--end--"}));
  ASSERT_EQ(page_->GetList()->GetSelectedItemCount(), 1) << "the edited item is selected again";
  EXPECT_EQ(page_->GetList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);

  // Deleting the default entry: No keeps it, Yes removes its file through pkexec; the
  // default name stays what it was.
  page_->SetDefaultEntry();
  const std::string question = "Are you sure you want to delete the selection?";
  wxTEST_DIALOG(page_->DeleteEntries(), gui_test::ExpectMessageBox(wxID_NO, [&](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), question);
                  // With No as the default button, pressing Enter by reflex deletes nothing.
                  EXPECT_NE(box.GetMessageDialogStyle() & wxNO_DEFAULT, 0);
                }));
  EXPECT_TRUE(fs::exists(peers_ / "office"));
  // Adding has already left lines in pkexec's log, so the deletion is judged by what it appends:
  // the path of rm, "-f", "--", the file and "--end--", five lines.
  const size_t pkexecLines = ReadArgv(logs_ / "pkexec.argv").size();
  wxTEST_DIALOG(page_->DeleteEntries(), gui_test::ExpectMessageBox(wxID_YES, nullptr));
  EXPECT_FALSE(fs::exists(peers_ / "office"));
  const std::vector<std::string> pkexec = ReadArgv(logs_ / "pkexec.argv");
  ASSERT_EQ(pkexec.size(), pkexecLines + 5);
  // Only the file name is compared, because the folder rm is found in differs between systems.
  EXPECT_EQ(fs::path(pkexec[pkexecLines]).filename(), "rm");
  EXPECT_EQ((std::vector<std::string>(pkexec.begin() + static_cast<long>(pkexecLines) + 1, pkexec.end())),
            (std::vector<std::string>{"-f", "--", (peers_ / "office").string(), "--end--"}));
  EXPECT_EQ(Items(), std::vector<std::string>{"Provider"});
  EXPECT_EQ(DefaultShown(), "office");
}

TEST_F(ConnectionPageTest, AMissingToolIsNamedAndTheListKeepsItsItems) {
  fs::remove(bin_ / "pppconfig");
  if (fs::exists("/usr/sbin/pppconfig") || fs::exists("/sbin/pppconfig")) GTEST_SKIP() << "pppconfig is installed";
  Open();
  try {
    page_->AddEntry();
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check.
    EXPECT_EQ(e.GetMessage().rfind("Failed to create a RAS connection : (2) ", 0), 0u) << e.GetMessage();
    EXPECT_NE(e.GetMessage().find("pppconfig"), std::string::npos) << e.GetMessage();
  }
  // Removed only now, so that the first error could be about pppconfig alone.
  fs::remove(bin_ / "pkexec");
  if (fs::exists("/usr/bin/pkexec")) GTEST_SKIP() << "pkexec is installed";
  Select({0});
  try {
    wxTEST_DIALOG(page_->DeleteEntries(), gui_test::ExpectMessageBox(wxID_YES, nullptr));
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_NE(e.GetMessage().find("pkexec"), std::string::npos) << e.GetMessage();
  }
  // The user answered Yes, but nothing was deleted: after the exception both the list and the file
  // must be as before.
  EXPECT_EQ(Items(), (std::vector<std::string>{"Provider", "office"}));
  EXPECT_TRUE(fs::exists(peers_ / "Provider"));
}

}  // namespace
