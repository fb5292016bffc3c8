// A saved sequential autoresponder for the desktop tests that need follow-ups: "Series"
// beside the seeded "Offers", the last of the main window's list, with a prospect and two
// follow-ups, "Lesson one" and "Lesson two" (plain text). The test's target is given the
// seeding helper's path (QUILLORA_DESKTOP_SEED_SERIES, CMakeLists.txt).
#pragma once

#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace desktop {

// False when the helper failed; what it said is in seed-series.log under the folders' root.
inline bool SeedSeries(const ProgramFolders& folders) {
  Child seed({QUILLORA_DESKTOP_SEED_SERIES, "Series", "tester@example.com", "series@example.com", "Lesson one",
              "Lesson two"},
             folders.Environment(), folders.Root() / "seed-series.log");
  int status = -1;
  return seed.WaitForExit(120s, &status) && status == 0;
}

}  // namespace desktop
