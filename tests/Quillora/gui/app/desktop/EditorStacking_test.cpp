// A message editor is a document window: the normal window type with no owner, stacked
// by the window manager like any other. With a broadcast draft open, every modal window
// that the main window opens (the options, Backup/Restore, the question that Delete asks
// about the selected autoresponder) comes up above all the program's windows, the editor
// included, and takes the keys: its Escape ends it, and the draft stays as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/SavedAutoresponder.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

// A modal window of the main window: the keys that open it there (after a click on the
// autoresponder in the list) and its title (empty: a question or box of the program,
// which has the program's own title).
struct Modal {
  std::string name;
  bool autoresponderSelected;
  std::string keys;
  std::string title;
};

const Modal kModals[] = {
    {"the options", false, "alt+o", "Options"},
    {"Backup/Restore", false, "alt+k", "Backup/Restore"},
    {"the delete question", true, "Delete", ""},
};

TEST(AMessageEditor, IsADocumentWindowThatNoModalWindowOpensUnder) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneSavedAutoresponder(folders));  // one to delete

  Child program = StartProgram(screen, folders);
  const Window main = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(main, 0u) << folders.LogText();
  screen.Key("alt+u");
  const Window editor = screen.WaitForWindow(program.Pid(), "Untitled - Message \\(Html\\)", 120s);
  ASSERT_NE(editor, 0u) << "Alt+U opened no editor: see the screenshot " << screen.Screenshot(ShotName("no-editor"));
  const WindowInfo shown = screen.Info(editor);
  EXPECT_EQ(shown.type, "NORMAL") << "the editor is not a normal window";
  EXPECT_EQ(shown.transientFor, 0u) << "the editor belongs to another window";
  ASSERT_TRUE(shown.rect.Overlaps(screen.Info(main).rect));

  // The draft: a subject, which the editor's title shows.
  const std::vector<Rect> boxes = EditorBoxes(screen, editor, 4);
  ASSERT_FALSE(boxes.empty()) << "the editor's boxes did not show";
  const Rect subject = boxes[boxes.size() - 2];
  ASSERT_TRUE(screen.Activate(editor));
  screen.Click(editor, subject.x, subject.y + subject.height / 2);
  screen.Type("Spring draft");
  const std::string drafted = "Spring draft - Message \\(Html\\)";
  ASSERT_NE(screen.WaitForWindow(program.Pid(), drafted, 60s), 0u) << "the typed subject did not reach the editor";

  for (const Modal& modal : kModals) {
    SCOPED_TRACE(modal.name);
    const auto opened = [&] {
      if (modal.title.empty()) return ProgramBox(screen, program.Pid());
      const std::vector<WindowInfo> found = screen.Find(program.Pid(), modal.title);
      return found.empty() ? Window{0} : found.front().id;
    };
    Window window = 0;
    if (modal.autoresponderSelected) {
      window = ActOnTheFirstListItem(screen, main, modal.keys, opened);
    } else {
      ASSERT_TRUE(screen.Activate(main));
      screen.Key(modal.keys);
      WaitUntil([&] { return (window = opened()) != 0; }, 120s);
    }
    ASSERT_NE(window, 0u) << modal.keys << " opened nothing: see the screenshot "
                          << screen.Screenshot(ShotName("no-" + modal.keys));
    EXPECT_TRUE(WaitUntil([&] { return screen.WindowsOver(window, true).empty(); }, 30s))
        << "it lies under another window: see the screenshot " << screen.Screenshot(ShotName("under-" + modal.keys));
    EXPECT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == window; }, 30s)) << "it does not take the keys";
    ExpectSoundWindows(screen, program.Pid(), "over-" + modal.keys);

    screen.Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !screen.Info(window).viewable; }, 120s))
        << "it did not take Escape: see the screenshot " << screen.Screenshot(ShotName("stayed-" + modal.keys));
    EXPECT_FALSE(screen.Find(program.Pid(), drafted).empty()) << "the draft did not stay";
  }
  EXPECT_NE(MainWindow(screen, program.Pid()), 0u);
  ExpectOrderlyEnd(program);
}

}  // namespace
