// The Backup/Restore window on the program's data folder, answered as a user would.
#include "Quillora/gui/tools/DataArchiveDialog.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/archive/DataArchive.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/archive/ArchiveTestSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

using namespace archive_test;

namespace {

// The names whose entries differ between two snapshots (a short report of a long diff).
std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, value] : a)
    if (!b.contains(name) || b.at(name) != value) names.push_back(name);
  for (const auto& [name, value] : b)
    if (!a.contains(name)) names.push_back(name + " (missing)");
  return names;
}

class DataArchiveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWaitDialog();
    m_data = GetAppDataFolder();
    // The running instance's lock, as the program takes it at start-up.
    ASSERT_NE(Platform::TakeInstanceMutex(Platform::kInstanceMutexName, m_data.string()),
              Platform::InstanceMutexResult::Failed);
    // The table is open with an autoresponder in it, as in the running program.
    if (GetMailingLists().GetCount() == 0) GetMailingLists().GetAt(GetMailingLists().Add()).Initialize();
    WriteIntSetting(1, "General", "ShowWaitDetails");
    WriteFile(m_data / "Mail" / "1" / "2.eml", "Subject: kept\r\n\r\nbody\r\n");
    WriteFile(m_data / ".dotfile", "left out");
    m_outside = gui_test::TempRoot() / "archives";
    fs::create_directories(m_outside);
    m_frame = new wxFrame(nullptr, wxID_ANY, "Main window", wxPoint(0, 0), wxSize(640, 480));
    m_frame->Show();
    m_dialog = new CDataArchiveDialog(m_frame, m_data.string(), m_server, [this] { ++m_reloads; });
    m_dialog->Show();
    gui_test::Pump(20);
  }
  void TearDown() override {
    EXPECT_EQ(GetWaitDlg(), nullptr);
    EXPECT_TRUE(GetMailingLists().GetTable().IsOpen());
    m_dialog->Destroy();
    m_frame->Destroy();
    gui_test::Pump(20);
    UninstallWaitDialog();
    fs::remove_all(m_outside);
    fs::remove(m_data / ".dotfile");
  }

  // Everything of the data folder that an archive holds.
  std::map<std::string, std::string> Kept() const {
    auto tree = Snapshot(m_data);
    for (auto it = tree.begin(); it != tree.end();)
      it = it->first.front() == '.' || it->first == InstanceLockFileName() ? tree.erase(it) : std::next(it);
    return tree;
  }

  // result: how the box after a failed restore begins ("" when none is expected); every
  // such box ends by saying that the current data files were kept.
  void ClickRestore(const fs::path& archive, int answer, const std::string& result) {
    if (result.empty()) {
      wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_RESTORE)),
                    wxExpectModal<wxFileDialog>(archive.string()), wxExpectModal<wxMessageDialog>(answer));
    } else {
      wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_RESTORE)),
                    wxExpectModal<wxFileDialog>(archive.string()), wxExpectModal<wxMessageDialog>(answer),
                    gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                      const std::string message = ToUtf8(box.GetMessage());
                      EXPECT_TRUE(message.starts_with(result)) << message;
                      EXPECT_TRUE(message.ends_with(std::string("\n") + kRestoreKeptData)) << message;
                      // Shown over the windows as they are again: nothing frozen, no wait window.
                      EXPECT_FALSE(m_frame->IsFrozen());
                      EXPECT_EQ(GetWaitDlg(), nullptr);
                    }));
    }
  }

  fs::path m_data;
  fs::path m_outside;
  CMainLoop m_server;
  wxFrame* m_frame = nullptr;
  CDataArchiveDialog* m_dialog = nullptr;
  int m_reloads = 0;
};

TEST_F(DataArchiveDialogTest, BackupWritesTheDataFolderAndRestartsARunningServer) {
  m_server.Resume();
  const fs::path archive = m_outside / "backup";  // the extension is added
  gui_test::SaveScreenshot(m_dialog, "data-archive-dialog");

  wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_BACKUP)), wxExpectModal<wxFileDialog>(archive.string()));

  const std::vector<std::string> lines = ReadZip(m_outside / "backup.zip");
  std::vector<std::string> names;
  for (const std::string& line : lines) names.push_back(line.substr(0, line.find('\t')));
  for (const char* name : {"LISTS.CST", "Solvej.cfg", "Mail/", "Mail/1/", "Mail/1/2.eml"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  for (const std::string& name : names) EXPECT_NE(name.front(), '.') << name;
  EXPECT_EQ(lines.back(), "crc ok");
  EXPECT_TRUE(m_server.IsEnabled());
  EXPECT_EQ(m_reloads, 0);
}

TEST_F(DataArchiveDialogTest, RestoreOfAZipfileArchiveBringsTheFolderBackAndReloads) {
  m_server.StopAndWait();
  const auto kept = Kept();
  std::vector<ZipEntry> entries;
  for (const auto& [name, value] : kept)
    entries.push_back(value == "D" ? ZipEntry{"dir", name + "/", ""} : ZipEntry{"file", name, value.substr(2)});
  const fs::path archive = m_outside / "made-by-zipfile.zip";
  MakeZip(archive, entries);
  WriteFile(m_data / "Mail" / "1" / "2.eml", "changed after the backup");
  WriteFile(m_data / "added.txt", "added after the backup");

  ClickRestore(archive, wxID_YES, "");

  EXPECT_EQ(Differences(Kept(), kept), std::vector<std::string>{});
  EXPECT_EQ(m_reloads, 1);
  EXPECT_FALSE(m_server.IsEnabled());
  // Another process is still refused the instance lock.
  const std::string probe = "/usr/bin/python3 -c \"import fcntl,sys; f=open(sys.argv[1],'r+'); "
                            "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\" '" +
                            (m_data / InstanceLockFileName()).string() + "' 2>/dev/null";
  EXPECT_NE(std::system(probe.c_str()), 0) << "a second instance could take the lock";
}

// A zip that is no backup (a file of something else, or the settings without the
// autoresponders) would leave no autoresponder and settings made anew: it is refused, with
// the reason, and the data files stay as they were.
TEST_F(DataArchiveDialogTest, AZipThatHoldsNoBackupIsRefusedAndTheDataKept) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string missing;
  };
  const std::vector<Case> cases = {
      {"hello.txt", {{"file", "hello.txt", "hello"}}, "no \"Solvej.cfg\" and no \"LISTS.CST\""},
      {"the settings alone", {{"file", "Solvej.cfg", "[Restored]\r\nValue=7\r\n"}}, "no \"LISTS.CST\""},
  };
  m_server.Resume();
  // An autoresponder whose files were never made: a restore that replaced nothing makes
  // none either.
  CMailingList bare = GetMailingLists().GetAt(GetMailingLists().Add());
  bare.SetName("Never initialised");
  const int autoresponders = GetMailingLists().GetCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = m_outside / "not-a-backup.zip";
    MakeZip(archive, c.entries);
    const auto before = Snapshot(m_data);
    const int reloads = m_reloads;

    ClickRestore(archive, wxID_YES,
                 "Error restoring data files.\n\nThe archive is not a backup of the data files: it holds " + c.missing +
                     " at its top level.\n" + kRestoreKeptData);

    EXPECT_EQ(Differences(Snapshot(m_data), before), std::vector<std::string>{});
    EXPECT_TRUE(GetMailingLists().GetTable().IsOpen());
    EXPECT_EQ(GetMailingLists().GetCount(), autoresponders);
    EXPECT_EQ(ReadIntSetting("Restored", "Value", 0), 0);
    EXPECT_TRUE(m_server.IsEnabled());
    EXPECT_EQ(m_reloads, reloads + 1);
  }
  GetMailingLists().GetAt(autoresponders - 1).Delete();
}

TEST_F(DataArchiveDialogTest, RefusedOrBrokenArchivesAndNoLeaveTheDataAsItWas) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;  // empty: the bytes below
    std::string bytes;
    int answer;
    std::string result;
  };
  // The hostile entries follow a backup's own files, so that they are what is refused.
  const std::vector<Case> cases = {
      {"parent folder", {{"file", "../x", "escaped"}}, "", wxID_YES,
       "Error restoring data files.\n\nThe archive holds an entry that is not allowed: \"../x\"."},
      {"absolute", {{"file", "/tmp/archive-dialog-absolute", "escaped"}}, "", wxID_YES, "Error restoring data files."},
      {"drive", {{"file", "C:\\x", "escaped"}}, "", wxID_YES, "Error restoring data files."},
      {"backslashes", {{"file", "a\\..\\..\\x", "escaped"}}, "", wxID_YES, "Error restoring data files."},
      {"link", {{"link", "Mail", "/tmp"}, {"file", "Mail/x", "escaped"}}, "", wxID_YES, "Error restoring data files."},
      {"no archive", {}, "just some text", wxID_YES,
       "Error restoring data files.\n\nThe file is not a zip archive or cannot be read."},
      {"answered No", {{"file", "Solvej.cfg", "replaced"}}, "", wxID_NO, ""},
  };
  m_server.Resume();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = m_outside / "in.zip";
    std::vector<ZipEntry> entries = {{"file", "Solvej.cfg", "[General]\r\n"}, {"file", "LISTS.CST", "table"}};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    if (c.entries.empty())
      WriteFile(archive, c.bytes);
    else
      MakeZip(archive, entries);
    const auto before = Snapshot(m_data);
    const auto beside = Snapshot(m_data.parent_path());
    const int reloads = m_reloads;

    ClickRestore(archive, c.answer, c.result);

    EXPECT_EQ(Snapshot(m_data), before);
    EXPECT_EQ(Snapshot(m_data.parent_path()), beside);
    EXPECT_FALSE(fs::exists("/tmp/archive-dialog-absolute"));
    EXPECT_TRUE(m_server.IsEnabled());
    EXPECT_EQ(m_reloads, reloads + (c.answer == wxID_YES ? 1 : 0));
  }
}

// A backup that cannot be written says where it was to go and why, and the wait window
// behind the box marks the step that failed as failed: nothing in it is ticked. The
// chosen place lies below a file, which no user (root neither) can write into.
TEST_F(DataArchiveDialogTest, AFailedBackupNamesThePlaceAndTheReasonAndMarksItsStepFailed) {
  m_server.StopAndWait();
  WriteFile(m_outside / "a-file", "not a folder");
  const fs::path archive = m_outside / "a-file" / "backup.zip";
  std::string message;
  std::vector<std::pair<std::string, int>> lines;  // what the wait window showed then
  wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_BACKUP)), wxExpectModal<wxFileDialog>(archive.string()),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                  message = ToUtf8(box.GetMessage());
                  CWaitDlg* wait = GetWaitDlg();
                  ASSERT_NE(wait, nullptr) << "no wait window behind the box";
                  wxListCtrl* actions = wait->GetActions();
                  for (long item = 0; item < actions->GetItemCount(); ++item) {
                    wxListItem info;
                    info.SetId(item);
                    info.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_TEXT);
                    ASSERT_TRUE(actions->GetItem(info));
                    lines.emplace_back(ToUtf8(info.GetText()), info.GetImage());
                  }
                  gui_test::SaveScreenshot(wait, "data-archive-backup-failed");
                }));
  EXPECT_NE(message.find(archive.string()), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(ENOTDIR)), std::string::npos) << message;
  const std::vector<std::pair<std::string, int>> expected = {
      {"Backing up data files", CWaitDlg::kImageRunning}, {"    Compressing files", CWaitDlg::kImageFailed}};
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_TRUE(GetMailingLists().GetTable().IsOpen());
}

TEST_F(DataArchiveDialogTest, AnArchiveInsideTheDataFolderIsRefusedBothWays) {
  const fs::path inside = m_data / "Mail" / "backup.zip";
  const auto before = Snapshot(m_data);
  const auto refused = [](wxMessageDialog& box) {
    EXPECT_NE(box.GetMessage().find("data folder"), wxString::npos) << box.GetMessage();
  };
  wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_BACKUP)), wxExpectModal<wxFileDialog>(inside.string()),
                gui_test::ExpectMessageBox(wxID_OK, refused));
  EXPECT_EQ(Snapshot(m_data), before);

  WriteFile(inside, "an archive");
  const auto withArchive = Snapshot(m_data);
  // No question comes: the place is refused first.
  wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_RESTORE)),
                wxExpectModal<wxFileDialog>(inside.string()), gui_test::ExpectMessageBox(wxID_OK, refused));
  EXPECT_EQ(Snapshot(m_data), withArchive);
  EXPECT_EQ(m_reloads, 0);
  fs::remove(inside);
}

// The archive is a pipe that only the GUI thread's timer fills: the restore cannot end
// unless the GUI thread goes on dispatching events (timers, drawing) while the worker
// reads. Meanwhile the main window does not repaint and the wait dialog is shown.
TEST_F(DataArchiveDialogTest, TheWindowsStayAliveWhileTheWorkerWaits) {
  const fs::path pipe = m_outside / "pipe.zip";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  int ticks = 0;
  int paints = 0;
  bool frozen = true;
  bool waitShown = true;
  bool fed = false;
  m_dialog->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (fed) return;
    ++ticks;
    frozen = frozen && m_frame->IsFrozen();
    waitShown = waitShown && GetWaitDlg() != nullptr && GetWaitDlg()->IsShown();
    m_dialog->Refresh();
    if (ticks < 5 || paints == 0) return;
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;  // the worker has not opened it yet
    EXPECT_GT(::write(fd, "not an archive", 14), 0);
    ::close(fd);
    fed = true;
  });
  timer.Start(20);
  const auto before = Snapshot(m_data);

  ClickRestore(pipe, wxID_YES, "Error restoring data files.");
  timer.Stop();

  EXPECT_TRUE(fed);
  EXPECT_GE(ticks, 5);
  EXPECT_GT(paints, 0);
  EXPECT_TRUE(frozen);
  EXPECT_TRUE(waitShown);
  EXPECT_FALSE(m_frame->IsFrozen());
  EXPECT_EQ(Snapshot(m_data), before);
}

// A backup long enough to span many timer ticks: while the worker compresses, the real
// main window goes on painting (it is not frozen, unlike during a restore) and the wait
// bar's animation goes on. The data grows until a backup outlasts five ticks; a GUI
// thread that stopped dispatching during the work would never see one, whatever the size.
TEST_F(DataArchiveDialogTest, TheMainWindowRepaintsAndTheBarMovesDuringALongBackup) {
  m_server.StopAndWait();
  auto* mainWindow = new CMainFrame;
  mainWindow->PlaceAndShow();
  auto* dialog = new CDataArchiveDialog(mainWindow, m_data.string(), m_server, {});
  dialog->Show();
  gui_test::Pump(20);
  wxWindow* statusBar = mainWindow->GetStatusBar();

  // The worker's phase: the wait dialog says it is compressing.
  auto working = [] {
    return GetWaitDlg() != nullptr && GetWaitDlg()->GetProgressText()->GetLabel() == "Compressing files";
  };
  int ticks = 0;
  int paints = 0;
  int pulses = 0;
  bool frozen = false;
  bool pulsing = true;
  CWaitDlg* watched = nullptr;
  statusBar->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    if (working()) ++paints;
    event.Skip();
  });
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (GetWaitDlg() != nullptr && GetWaitDlg() != watched) {
      watched = GetWaitDlg();
      // Bound after the dialog's own handler, so called before it; the animation goes on.
      watched->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        if (working()) ++pulses;
        event.Skip();
      });
    }
    if (!working()) return;
    ++ticks;
    frozen = frozen || mainWindow->IsFrozen();
    pulsing = pulsing && GetWaitDlg()->IsPulsing();
    statusBar->Refresh();
  });
  timer.Start(20);

  const fs::path big = m_data / "Mail" / "big";
  const fs::path archive = m_outside / "long.zip";
  std::mt19937_64 random(37);
  size_t bytes = 4u << 20;
  // A larger archive until one backup lasted long enough for every count below: on a
  // loaded machine five ticks of this timer may pass with one beat of the dialog's own.
  for (int attempt = 0; attempt < 8 && (ticks < 5 || paints < 2 || pulses < 2); ++attempt, bytes *= 2) {
    // Random bytes: deflate finds nothing to shorten and has to work through all of them.
    std::string data(bytes, '\0');
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      const uint64_t value = random();
      std::memcpy(&data[i], &value, 8);
    }
    WriteFile(big / "large.eml", data);
    ticks = paints = pulses = 0;
    wxTEST_DIALOG(gui_test::Click(dialog->FindWindow(IDC_ARCHIVE_BACKUP)), wxExpectModal<wxFileDialog>(archive.string()));
    ASSERT_TRUE(fs::exists(archive));
    fs::remove(archive);
  }
  timer.Stop();
  fs::remove_all(big);

  EXPECT_GE(ticks, 5);
  EXPECT_GE(paints, 2);
  EXPECT_GE(pulses, 2);
  EXPECT_FALSE(frozen);
  EXPECT_TRUE(pulsing);
  dialog->Destroy();
  mainWindow->Destroy();
  gui_test::Pump(20);
}

// The program works in its (hidden) data folder: its file choosers open in the user's
// home instead, and later in the folder of the last file chosen.
TEST_F(DataArchiveDialogTest, TheChooserOpensInTheFolderLastUsedElseAtHome) {
  const fs::path workingFolder = fs::current_path();
  fs::current_path(m_data);
  const fs::path last = m_outside / "last used";
  fs::create_directories(last);
  std::vector<std::string> opened;
  const auto chooser = [&](int answer, const fs::path& path) {
    return gui_test::ExpectModal<wxFileDialog>([&opened, answer, path](wxFileDialog& dialog) {
      opened.push_back(ToUtf8(dialog.GetDirectory()));
      if (answer == wxID_OK) dialog.SetPath(path.string());
      return answer;
    });
  };
  wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_BACKUP)), chooser(wxID_OK, last / "first.zip"));
  ASSERT_TRUE(fs::exists(last / "first.zip"));
  // Restore opens where the backup went.
  wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_RESTORE)), chooser(wxID_CANCEL, {}));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], last.string());
  // A folder that is gone gives way to the home folder.
  fs::remove_all(last);
  wxTEST_DIALOG(gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_BACKUP)), chooser(wxID_CANCEL, {}));
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], (gui_test::TempRoot() / "home").string());
  fs::current_path(workingFolder);
}

// The real chooser, typed into: a whole path in the name box is where the archive goes,
// although the chooser still shows another folder.
TEST_F(DataArchiveDialogTest, AWholePathTypedIntoTheChooserIsWhereTheArchiveGoes) {
  const fs::path workingFolder = fs::current_path();
  fs::current_path(m_data);
  // Plain keys only: the path is typed as it is.
  const fs::path target = "/tmp/quillora-typed-" + std::to_string(::getpid());
  fs::create_directories(target);
  const fs::path archive = target / "backup1.zip";
  gui_test::RealDialogs real([](wxDialog& dialog) { return dynamic_cast<wxFileDialog*>(&dialog) != nullptr; });
  wxUIActionSimulator keys;
  bool typed = false;
  wxTimer user;
  user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    auto* chooser = dynamic_cast<wxFileDialog*>(gui_test::RealDialogs::Current());
    if (typed || chooser == nullptr) return;
    typed = true;
    keys.MouseMove(chooser->GetScreenRect().GetTopLeft() + wxPoint(chooser->GetSize().x / 2, 20));
    keys.Char('a', wxMOD_CONTROL);  // the proposed name, all of it
    keys.Text(archive.string().c_str());
    keys.Char(WXK_RETURN);
  });
  user.Start(100);
  gui_test::Click(m_dialog->FindWindow(IDC_ARCHIVE_BACKUP));
  user.Stop();
  EXPECT_TRUE(typed);
  EXPECT_TRUE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(gui_test::TempRoot() / "home" / "backup1.zip"));
  EXPECT_FALSE(fs::exists(m_data / "backup1.zip"));
  fs::remove_all(target);
  fs::current_path(workingFolder);
}

}  // namespace
