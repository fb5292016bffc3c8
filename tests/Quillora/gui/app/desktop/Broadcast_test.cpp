// New, Broadcast Message, New...: the broadcast's editor comes up as the window the
// person works in (the chooser is gone, nothing modal hides behind it) and what is typed
// reaches its boxes.

#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

TEST(NewBroadcastMessage, OpensAnEditorThatTakesWhatIsTyped) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);

  Child program = StartProgram(screen, folders);
  const Window chooser = OpenTheNewChooser(screen, program.Pid());
  ASSERT_NE(chooser, 0u) << "no New chooser: see the screenshot " << screen.Screenshot("broadcast-no-chooser") << "\n"
                         << folders.LogText();
  ASSERT_TRUE(screen.Activate(chooser));
  // The broadcast is the last kind offered.
  screen.Key("End");
  ExpectSoundWindows(screen, program.Pid(), "chooser");
  screen.Key("Return");

  const Window editor = screen.WaitForWindow(program.Pid(), "Untitled - Message \\(Html\\)", 120s);
  ASSERT_NE(editor, 0u);
  EXPECT_TRUE(screen.WaitForNoWindow(program.Pid(), "New")) << "the chooser stayed open";
  ASSERT_TRUE(screen.Activate(editor));
  ExpectSoundWindows(screen, program.Pid(), "editor");

  // To... (Alt+T) opens the choice of recipients over the editor.
  screen.Key("alt+t");
  const Window targets = screen.WaitForWindow(program.Pid(), "Message Target Properties");
  ASSERT_NE(targets, 0u) << "the editor did not take Alt+T";
  ExpectSoundWindows(screen, program.Pid(), "recipients");
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), "Message Target Properties"));

  // A click into Subject, the last of the white boxes above the body (To, greyed, only
  // shows the choice), and the typed subject shows in the editor's title.
  const std::vector<Rect> boxes = EditorBoxes(screen, editor, 4);
  ASSERT_FALSE(boxes.empty()) << "the editor's boxes are not where they were: see the screenshot";
  const Rect subject = boxes[boxes.size() - 2];
  screen.Click(editor, subject.x, subject.y + subject.height / 2);
  screen.Type("Spring prices");
  EXPECT_NE(screen.WaitForWindow(program.Pid(), "Spring prices - Message \\(Html\\)", 120s), 0u)
      << "the typed subject did not reach the editor";
  ExpectSoundWindows(screen, program.Pid(), "typed");

  ExpectOrderlyEnd(program);
}

}  // namespace
