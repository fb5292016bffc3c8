// The first start as a new user meets it: the set-up wizard comes up over the main window
// with a title, takes the mail servers typed into it, and a new autoresponder made
// through New answers the message that waits in the mailbox, at the SMTP sink.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

// The program's dialog shown now whose name matches; 0 when none.
Window DialogOf(const Desktop& screen, pid_t program, const std::string& namePattern = ".*") {
  for (const WindowInfo& window : screen.Find(program, namePattern))
    if (window.dialog) return window.id;
  return 0;
}

TEST(TheFirstStart, LeadsThroughTheWizardToTheFirstReply) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  mail_peers::DovecotPop3 pop(false);
  mail_peers::SmtpSink sink({}, "desktop-first-start-sink");
  ASSERT_TRUE(pop.Ready() && sink.Ready()) << pop.Log() << sink.Log();
  pop.Deliver("1", "From: asker@example.com\nTo: offers@example.com\nSubject: Prices?\n"
                   "Content-Type: text/plain\n\nWhat do you charge?\n");
  ProgramFolders folders;
  // The ports are no part of the wizard: a person with servers on other ports sets them
  // in Options.
  folders.SetSetting("Service", "Pop3Port", std::to_string(pop.Port()));
  folders.SetSetting("Service", "SmtpPort", std::to_string(sink.Port()));

  Child program = StartProgram(screen, folders);
  Window wizard = 0;
  ASSERT_TRUE(WaitUntil([&] { return (wizard = DialogOf(screen, program.Pid())) != 0; }, 120s)) << folders.LogText();
  const Window window = MainWindow(screen, program.Pid());
  ASSERT_NE(window, 0u) << "the wizard came without the main window";
  // Over the main window, whole, with a title of its own: kept above every window of the
  // program while it runs.
  ExpectSoundWindows(screen, program.Pid(), "wizard");
  EXPECT_EQ(screen.Info(wizard).transientFor, screen.ScreenRoot());

  // Next; on the second page (once it shows its white boxes: POP3 server, account,
  // password, SMTP server) the servers typed each into its box after a click; Finish.
  ASSERT_TRUE(screen.Activate(wizard));
  screen.Key("Return");
  const int column = screen.Info(wizard).rect.width * 2 / 3;
  std::vector<Rect> fields;
  ASSERT_TRUE(WaitUntil([&] { return (fields = screen.WhiteRuns(wizard, column)).size() >= 4; }))
      << "the servers page did not come: see the screenshot";
  const std::string typed[] = {"127.0.0.1", mail_peers::DovecotPop3::kUser, mail_peers::DovecotPop3::kPassword,
                               "127.0.0.1"};
  for (size_t i = 0; i < 4; ++i) {
    screen.Click(wizard, column, fields[i].y + fields[i].height / 2);
    screen.Type(typed[i]);
  }
  ExpectSoundWindows(screen, program.Pid(), "servers");
  screen.Key("Return");
  ASSERT_TRUE(WaitUntil([&] { return DialogOf(screen, program.Pid()) == 0; }, 180s)) << "the wizard stayed";
  EXPECT_EQ(folders.Setting("MailServers", "InAddress"), "127.0.0.1");

  // New, Autoresponder (the kind offered first): its name, then Response Message,
  // Message... for the reply's editor.
  const Window chooser = OpenTheNewChooser(screen, program.Pid());
  ASSERT_NE(chooser, 0u);
  ASSERT_TRUE(screen.Activate(chooser));
  const Window sheet = screen.OpenWindow(program.Pid(), kAutoresponderSheet, [&] { screen.Key("Return"); });
  ASSERT_NE(sheet, 0u);
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Type("Offers");
  screen.Key("ctrl+Page_Down ctrl+Page_Down");
  const Window editor =
      screen.OpenWindow(program.Pid(), ".* - Message \\(.*\\)", [&] { screen.Key("alt+m"); });
  ASSERT_NE(editor, 0u) << "no editor for the reply";
  ASSERT_TRUE(screen.Activate(editor));

  // From, the first white box; Subject, the last above the body; then the body.
  const std::vector<Rect> boxes = EditorBoxes(screen, editor, 2);
  ASSERT_FALSE(boxes.empty()) << "the editor's boxes are not where they were: see the screenshot";
  const Rect from = boxes.front();
  const Rect subject = boxes[boxes.size() - 2];
  const Rect body = boxes.back();
  screen.Click(editor, from.x, from.y + from.height / 2);
  screen.Type("offers@example.com");
  screen.Click(editor, subject.x, subject.y + subject.height / 2);
  screen.Type("Our prices");
  screen.Click(editor, body.x, body.y + 20);
  screen.Type("Thanks for asking.");
  ASSERT_NE(screen.WaitForWindow(program.Pid(), "Our prices - Message \\(.*\\)", 120s), 0u);
  screen.Screenshot(ShotName("reply-typed"));
  // Save & Close, the first tool at the window's top left.
  screen.Click(editor, 40, 15);
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), ".* - Message \\(.*\\)")) << "the editor stayed";
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("alt+o");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kAutoresponderSheet)) << "the sheet stayed";

  // Send/Receive: the reply reaches the sink.
  ASSERT_TRUE(screen.Activate(window));
  screen.Key("alt+r");
  std::string reply;
  ASSERT_TRUE(WaitUntil([&] {
    for (const fs::path& dump : sink.Dumps()) {
      const std::string text = mail_peers::ReadFile(dump);
      if (text.find("asker@example.com") != std::string::npos) reply = text;
    }
    return !reply.empty();
  }, 180s)) << folders.LogText();
  ExpectSoundWindows(screen, program.Pid(), "replied");
  EXPECT_NE(reply.find("Subject: Our prices"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Thanks for asking."), std::string::npos) << reply;
  EXPECT_NE(reply.find("offers@example.com"), std::string::npos) << reply;

  ExpectOrderlyEnd(program);
}

}  // namespace
