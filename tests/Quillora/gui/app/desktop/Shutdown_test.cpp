// The end of a session (SIGTERM) while the user is in the middle of making an
// autoresponder: the "New" chooser, the new autoresponder's properties and the message
// editor over them, with words typed and nothing saved. The program ends in order (exit
// code 0, the next start asks no repair question), and the half-made autoresponder is
// gone with its files, as if every window had been cancelled.
#include <sys/resource.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

// The prospect tables of the autoresponders ("1.MBR", ...) in the data folder.
int AutoresponderTables(const fs::path& dataFolder) {
  static const std::regex kTable("[0-9]+\\.MBR");
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder))
    if (std::regex_match(entry.path().filename().string(), kTable)) ++count;
  return count;
}

TEST(ATerminationSignal, WhileANewAutoresponderIsBeingMadeEndsInOrderAndUndoesIt) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);

  Child program = StartProgram(screen, folders);
  const Window chooser = OpenTheNewChooser(screen, program.Pid());
  ASSERT_NE(chooser, 0u) << "no New chooser: see the screenshot " << screen.Screenshot("shutdown-no-chooser") << "\n"
                         << folders.LogText();
  ASSERT_TRUE(screen.Activate(chooser));
  const Window sheet = screen.OpenWindow(program.Pid(), kAutoresponderSheet, [&] { screen.Key("Return"); });
  ASSERT_NE(sheet, 0u) << "no properties";
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("ctrl+Page_Down ctrl+Page_Down");
  const Window editor =
      screen.OpenWindow(program.Pid(), ".* - Message \\(.*\\)", [&] { screen.Key("alt+m"); });
  ASSERT_NE(editor, 0u) << "no message editor: see the screenshot " << screen.Screenshot("shutdown-no-editor");
  screen.Type("Words nobody saved");
  ASSERT_EQ(AutoresponderTables(folders.DataFolder()), 1) << "the new autoresponder has no table while it is made";

  ExpectOrderlyEnd(program);
  EXPECT_EQ(folders.Setting("Execution", "WasShutDown"), "1");
  EXPECT_EQ(AutoresponderTables(folders.DataFolder()), 0) << "the half-made autoresponder stayed";
}

// A session with a file size limit (ulimit -f) below the size of the settings file: every
// rewrite of that file is refused. The program starts, takes the refusals as the failed
// writes they are, and ends in order at the end of the session, rather than being ended by
// the system at its first such write.
TEST(ATerminationSignal, UnderAFileSizeLimitTheProgramLivesAndEndsInOrder) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);
  folders.SetSetting("Test", "Padding", std::string(32 * 1024, 'p'));

  // Only the program is started under the limit; the test's own files are not.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Child program = StartProgram(screen, folders);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);

  ASSERT_NE(WaitForMainWindow(screen, program.Pid()), 0u)
      << "no main window: see the screenshot " << screen.Screenshot("file-size-limit-no-main") << "\n"
      << folders.LogText();
  ExpectOrderlyEnd(program);
}

}  // namespace
