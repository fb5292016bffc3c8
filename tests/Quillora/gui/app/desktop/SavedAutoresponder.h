// A saved autoresponder for the desktop tests: seeded into the program's folders, and
// found in the main window's list as a person finds it: the ink on the white of the list,
// the tallest white area near the window's right edge, right of the grey bar that parts
// it from the navigation tree.
#pragma once

#include <functional>
#include <string>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace desktop {

// The folders of a program that starts at its main window with one saved autoresponder,
// "Offers", and no servers (so no pass of its own at start); false when seeding failed.
inline bool SeedOneSavedAutoresponder(const ProgramFolders& folders) {
  if (!SeedAutoresponder(folders, 1, 1, "Answer", "Thanks.")) return false;
  SetUpWithoutAStartPass(folders);
  return true;
}

// The first item's place relative to the window, once the list shows it; width 0 when it
// did not show within a minute.
inline Rect FirstListItem(const Desktop& screen, Window mainWindow) {
  Rect item;
  WaitUntil([&] {
    const int width = screen.Info(mainWindow).rect.width;
    Rect white;
    for (const Rect& run : screen.WhiteRuns(mainWindow, width - 20, 100))
      if (run.height > white.height) white = run;
    if (white.height == 0) return false;
    // The tree on the left is white too: a row below every item, where only the borders
    // and the bar show, ends at the list's left edge.
    const Rect bar = screen.InkWithin(mainWindow, {0, white.y + white.height - 5, width - 20, 1});
    const int left = bar.width > 0 ? bar.x + bar.width : 0;
    item = screen.InkWithin(mainWindow, {left, white.y, width - 20 - left, white.height});
    return item.width > 0;
  });
  return item;
}

// Selects the first autoresponder by a click on its picture and presses the keys, until
// the window they open comes (opened answers it, 0 while there is none): a selection that
// the list loses to a refresh of its own, while the program is still starting on a slow
// machine, is made again. 0 when the list showed nothing or no window came.
inline Window ActOnTheFirstListItem(const Desktop& screen, Window mainWindow, const std::string& keys,
                                    const std::function<Window()>& opened) {
  Window window = 0;
  for (int attempt = 0; attempt < 3 && window == 0; ++attempt) {
    // Not once the window is there, however late: the keys would reach it instead.
    if ((window = opened()) != 0) break;
    const Rect item = FirstListItem(screen, mainWindow);
    if (item.width == 0 || !screen.Activate(mainWindow)) return 0;
    screen.Click(mainWindow, item.x + item.width / 2, item.y + item.height / 4);
    screen.Key(keys);
    WaitUntil([&] { return (window = opened()) != 0; }, 40s);
  }
  return window;
}

}  // namespace desktop
