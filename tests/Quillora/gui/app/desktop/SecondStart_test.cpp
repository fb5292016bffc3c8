// A second start while the program runs brings the running program's window back (here
// from minimised) and ends quietly, also after the data files were restored from an
// archive through Backup/Restore in the running program.

#include <string>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

// Zips the data folder as it is now (no running program), with one more file that
// shows when the archive was restored.
bool MakeArchive(const ProgramFolders& folders, const fs::path& archive) {
  const std::string script =
      "import os, sys, zipfile\n"
      "folder, archive = sys.argv[1], sys.argv[2]\n"
      "with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for top, dirs, files in os.walk(folder):\n"
      "        for name in files:\n"
      "            path = os.path.join(top, name)\n"
      "            z.write(path, os.path.relpath(path, folder))\n"
      "    z.writestr('restored-from-archive.txt', 'yes')\n";
  Child zip({"/usr/bin/python3", "-c", script, folders.DataFolder().string(), archive.string()}, {},
            folders.Root() / "zip.log");
  int status = -1;
  return zip.WaitForExit(60s, &status) && status == 0;
}

// Minimises the window, starts the program again, and expects that start to end at once
// with nothing to say and the window to be back.
void ExpectASecondStartBringsItBack(const Desktop& screen, const ProgramFolders& folders, Window window,
                                    const std::string& step) {
  ASSERT_TRUE(screen.Minimize(window)) << step;
  Child second = StartProgram(screen, folders);
  int status = -1;
  ASSERT_TRUE(second.WaitForExit(120s, &status)) << step << ": the second start did not end";
  EXPECT_EQ(status, 0) << step;
  EXPECT_TRUE(WaitUntil([&] { return screen.Info(window).viewable; }, 120s)) << step << ": the window stayed minimised";
  ExpectSoundWindows(screen, 0, step);
}

TEST(ASecondStart, BringsTheRunningProgramBackAlsoAfterARestore) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  // An autoresponder to restore; no servers are used.
  ASSERT_TRUE(SeedAutoresponder(folders, 1, 1, "Answer", "Thanks."));
  folders.SetSetting("Execution", "AutostartService", "0");
  const fs::path archive = folders.Root() / "home" / "backup.zip";
  ASSERT_TRUE(MakeArchive(folders, archive));

  Child first = StartProgram(screen, folders);
  const Window window = WaitForMainWindow(screen, first.Pid());
  ASSERT_NE(window, 0u) << folders.LogText();
  ExpectASecondStartBringsItBack(screen, folders, window, "before-restore");

  // Backup/Restore, Restore..., the archive's path typed into the file chooser, Yes.
  ASSERT_TRUE(screen.Activate(window));
  const Window archiveDialog = screen.OpenWindow(first.Pid(), "Backup/Restore", [&] { screen.Key("alt+k"); });
  ASSERT_NE(archiveDialog, 0u);
  ASSERT_TRUE(screen.Activate(archiveDialog));
  const Window chooser = screen.OpenWindow(first.Pid(), "Open an archive", [&] { screen.Key("alt+r"); });
  ASSERT_NE(chooser, 0u);
  ASSERT_TRUE(screen.Activate(chooser));
  ExpectSoundWindows(screen, first.Pid(), "file-chooser");
  // The archive lies in the home folder: Alt+Home goes there, and its place is typed
  // ("~" opens the chooser's place box, where plain letters would search).
  screen.Key("alt+Home");
  screen.Type("~/" + archive.filename().string());
  screen.Key("Return");
  ASSERT_TRUE(screen.WaitForNoWindow(first.Pid(), "Open an archive"));
  Window question = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (const WindowInfo& info : screen.Find(first.Pid(), kProgramTitle))
      if (info.dialog && info.modal) question = info.id;
    return question != 0;
  })) << "no question before the restore";
  ExpectSoundWindows(screen, first.Pid(), "restore-question");
  ASSERT_TRUE(screen.Activate(question));
  screen.Key("Return");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folders.DataFolder() / "restored-from-archive.txt"); }, 120s))
      << folders.LogText();
  ASSERT_TRUE(screen.WaitForNoWindow(first.Pid(), "Restoring data files|Initializing", 120s));
  ASSERT_TRUE(screen.EndWindow(first.Pid(), archiveDialog, "Backup/Restore", "Escape"));

  EXPECT_TRUE(fs::exists(folders.DataFolder() / "instance.sock")) << "the restore took the activation socket away";
  ExpectASecondStartBringsItBack(screen, folders, window, "after-restore");

  ExpectOrderlyEnd(first);
}

}  // namespace
