// The program under test with its private folders.
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace desktop {

namespace {

// A file that is missing or cannot be opened reads as an empty string, so Setting() then finds
// nothing and SetSetting() starts from no lines.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Strips a trailing carriage return from each line, so that settings written with CRLF endings
// still match the section header exactly and give values without a stray "\r".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

ProgramFolders::ProgramFolders() {
  std::string pattern = (fs::temp_directory_path() / "quillora-desktop-program-XXXXXX").string();
  // mkdtemp replaces the six X's in the string's own buffer, so the pattern holds the real path
  // afterwards. On failure m_root stays empty, which the destructor checks before it removes
  // anything.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  m_root = pattern;
  // These are the folders that Environment() hands to the program. The XDG convention wants the
  // runtime directory closed to other users, hence the mode set on "run" alone.
  for (const char* folder : {"home", "data", "config", "cache", "run"}) fs::create_directories(m_root / folder);
  ::chmod((m_root / "run").c_str(), 0700);
}

ProgramFolders::~ProgramFolders() {
  std::error_code ignored;
  if (!m_root.empty()) fs::remove_all(m_root, ignored);
}

fs::path ProgramFolders::DataFolder() const { return m_root / "data" / "Brandvik" / "Quillora" / "3"; }

std::string ProgramFolders::LogText() const { return ReadText(LogFile()); }

// Looks for the key only between its section's header and the next line that starts with "[". The
// "=" is part of the match, so "Left" does not match "LeftEdge=5"; from "Left=400" the text after
// five characters, "400", is returned. A missing file, section or key gives the same empty string
// as a key with no value.
std::string ProgramFolders::Setting(const std::string& section, const std::string& key) const {
  bool inSection = false;
  for (const std::string& line : Lines(ReadText(SettingsFile()))) {
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[" + section + "]";
    } else if (inSection && line.rfind(key + "=", 0) == 0) {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}

void ProgramFolders::SetSetting(const std::string& section, const std::string& key, const std::string& value) const {
  fs::create_directories(DataFolder());
  std::vector<std::string> lines = Lines(ReadText(SettingsFile()));
  auto sectionAt = std::find(lines.begin(), lines.end(), "[" + section + "]");
  if (sectionAt == lines.end()) {
    lines.push_back("[" + section + "]");
    lines.push_back(key + "=" + value);
  } else {
    auto at = sectionAt + 1;
    // Stops at the key, at the next section's header or at the end of the file. Empty lines are
    // tested first because front() on an empty string is undefined.
    for (; at != lines.end() && (at->empty() || at->front() != '['); ++at) {
      if (at->rfind(key + "=", 0) == 0) break;
    }
    if (at != lines.end() && at->rfind(key + "=", 0) == 0) {
      *at = key + "=" + value;
    } else {
      // The iterator is at the next header or at the end here, so the new line still belongs to
      // its own section, after any blank lines that close it.
      lines.insert(at, key + "=" + value);
    }
  }
  // The whole file is written anew from the lines read above, with plain "\n" endings whatever it
  // had before.
  std::ofstream out(SettingsFile(), std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

std::vector<std::pair<std::string, std::string>> ProgramFolders::Environment() const {
  return {{"HOME", (m_root / "home").string()},
          {"XDG_DATA_HOME", (m_root / "data").string()},
          {"XDG_CONFIG_HOME", (m_root / "config").string()},
          {"XDG_CACHE_HOME", (m_root / "cache").string()},
          {"XDG_RUNTIME_DIR", (m_root / "run").string()}};
}

Child StartProgram(const Desktop& screen, const ProgramFolders& folders) {
  auto env = folders.Environment();
  for (const auto& variable : screen.Environment()) env.push_back(variable);
  return Child({QUILLORA_PROGRAM}, env, folders.Root() / "program.log");
}

void SetUpWithoutAStartPass(const ProgramFolders& folders) {
  folders.SetSetting("Execution", "Configured", "1");
  folders.SetSetting("Execution", "AutostartService", "0");
}

Window ActiveMainWindow(const Desktop& screen, pid_t program) {
  const Window window = WaitForMainWindow(screen, program);
  return window != 0 && screen.Activate(window) ? window : 0;
}

Window OpenTheNewChooser(const Desktop& screen, pid_t program) {
  if (ActiveMainWindow(screen, program) == 0) return 0;
  return screen.OpenWindow(program, "^New$", [&] { screen.Key("alt+n"); });
}

// Finds the list by its white background: the tallest white run in a column 20 pixels from the
// right edge. Its left side is where the ink on a low row ends. In a window 600 wide the column is
// 580; ink from 0 to 150 on that row gives a list at x 150, 430 wide. With no white run the result
// is an empty Rect, which OpenAutoresponder() takes as "not yet".
Rect AutoresponderListArea(const Desktop& screen, Window window) {
  const WindowInfo info = screen.Info(window);
  const int right = info.rect.width - 20;
  Rect tallest;
  for (const Rect& run : screen.WhiteRuns(window, right, 100))
    if (run.height > tallest.height) tallest = run;
  if (tallest.height == 0) return {};
  const int lowRow = tallest.y + tallest.height - 5;  // below every item of a short list
  const Rect border = screen.InkWithin(window, {0, lowRow, right, 1});
  const int left = border.width > 0 ? border.x + border.width : 0;
  return {left, tallest.y, right - left, tallest.height};
}

Window OpenAutoresponder(const Desktop& screen, pid_t program, Window window, const std::string& selectKey) {
  if (!screen.Activate(window)) return 0;
  Rect list;
  if (!WaitUntil([&] { return (list = AutoresponderListArea(screen, window)).height > 0; })) return 0;
  return screen.OpenWindow(program, kAutoresponderSheet, [&] {
    // Clicks 10 pixels inside the lower right corner, which is blank while the list is short;
    // selectKey then picks the item and Return follows it.
    screen.Click(window, list.x + list.width - 10, list.y + list.height - 10);
    screen.Key(selectKey + " Return");
  });
}

// Reads the white runs down the editor's middle column and takes the first one taller than 100
// pixels as the body. With above = 4 the body must be at index 4 or later, otherwise the wait goes
// on. Runs below the body are dropped, so back() is the body for the caller.
std::vector<Rect> EditorBoxes(const Desktop& screen, Window editor, size_t above) {
  std::vector<Rect> boxes;
  const bool shown = WaitUntil([&] {
    boxes = screen.WhiteRuns(editor, screen.Info(editor).rect.width / 2);
    const auto body = std::find_if(boxes.begin(), boxes.end(), [](const Rect& box) { return box.height > 100; });
    if (body == boxes.end() || static_cast<size_t>(body - boxes.begin()) < above) return false;
    boxes.erase(body + 1, boxes.end());
    return true;
  });
  // After a timeout the vector still holds the last attempt's runs, which must not pass for a full
  // set.
  if (!shown) boxes.clear();
  return boxes;
}

// The main window and the program's message boxes are searched under the same title; the window
// type tells this one apart, as the dialog flag does in ProgramBox().
Window MainWindow(const Desktop& screen, pid_t program) {
  for (const WindowInfo& window : screen.Find(program, kProgramTitle))
    if (window.type == "NORMAL") return window.id;
  return 0;
}

Window WaitForMainWindow(const Desktop& screen, pid_t program, std::chrono::milliseconds limit) {
  Window found = 0;
  WaitUntil([&] { return (found = MainWindow(screen, program)) != 0; }, limit);
  return found;
}

Window ProgramBox(const Desktop& screen, pid_t program) {
  for (const WindowInfo& window : screen.Find(program, kProgramTitle))
    if (window.dialog) return window.id;
  return 0;
}

Window WaitForProgramBox(const Desktop& screen, pid_t program, std::chrono::milliseconds limit) {
  Window found = 0;
  WaitUntil([&] { return (found = ProgramBox(screen, program)) != 0; }, limit);
  return found;
}

// The ASSERT leaves only this function, so a caller carries on after a failure here.
void ExpectOrderlyEnd(Child& program) {
  program.Signal(SIGTERM);
  int status = -1;
  ASSERT_TRUE(program.WaitForExit(120s, &status)) << "the program did not end on SIGTERM";
  EXPECT_EQ(status, 0);
}

// Runs the seeding program to its end with the same folder environment that StartProgram() uses,
// so both work on the same data. False means it did not end within 120 seconds or gave a non-zero
// status.
bool SeedAutoresponder(const ProgramFolders& folders, unsigned pop3Port, unsigned smtpPort, const std::string& subject,
                       const std::string& text) {
  Child seed({QUILLORA_DESKTOP_SEED, std::to_string(pop3Port), std::to_string(smtpPort), subject, text},
             folders.Environment(), folders.Root() / "seed.log");
  int status = -1;
  return seed.WaitForExit(120s, &status) && status == 0;
}

void ExpectSoundWindows(const Desktop& screen, pid_t program, const std::string& step) {
  // Taken before the checks, so a picture of the step exists even when one of them fails.
  screen.Screenshot(ShotName(step));
  for (const WindowInfo& window : screen.Windows()) {
    if (!window.viewable || window.pid != program) continue;
    EXPECT_FALSE(window.name.empty()) << step << ": a window of the program has no title";
    if (window.modal) {
      const std::vector<std::string> over = screen.WindowsOver(window.id, true);
      std::string names;
      for (const std::string& name : over) names += " " + name;
      EXPECT_TRUE(over.empty()) << step << ": the modal window \"" << window.name << "\" lies under" << names;
    }
  }
}

}  // namespace desktop
