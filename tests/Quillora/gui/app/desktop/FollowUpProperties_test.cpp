// A follow-up renamed as a person renames one with the keys alone: the sequential
// autoresponder's properties, its Follow-Up Messages page, the first follow-up selected and
// Edit... Follow Up Properties opens with the focus in its name box, so a name typed at
// once, before any click, replaces the old one; OK on the dialog and on the properties
// stores it. Judged from the data folder.

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"
#include "tests/Quillora/gui/app/desktop/SeriesAutoresponder.h"

namespace {

using namespace desktop;

constexpr const char* kDialog = "^Follow Up Properties$";
constexpr const char* kTyped = "Lesson X";
constexpr const char* kOld = "Lesson one";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls visit(file name, its bytes) for every file below the folder.
template <class Visit>
void ForEachFile(const fs::path& folder, Visit&& visit) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error)) visit(it->path().filename().string(), ReadBytes(it->path()));
  }
}

// The files of the data folder that hold the text as a whole stored name: a text column
// ends with a zero byte, and the old name does not stand right before it (typed beside
// the old name, the text would follow it).
std::vector<std::string> StoredNames(const fs::path& folder, const std::string& text, const std::string& old) {
  std::vector<std::string> found;
  ForEachFile(folder, [&](const std::string& name, const std::string& bytes) {
    for (size_t at = bytes.find(text + '\0'); at != std::string::npos; at = bytes.find(text + '\0', at + 1)) {
      if (at < old.size() || bytes.compare(at - old.size(), old.size(), old) != 0) found.push_back(name);
    }
  });
  return found;
}

// Every place the text stands in the data folder's files, whole or joined to others: the
// file's name and the bytes around it (others than letters and digits as '.').
std::vector<std::string> Occurrences(const fs::path& folder, const std::string& text) {
  std::vector<std::string> found;
  ForEachFile(folder, [&](const std::string& name, const std::string& bytes) {
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
      std::string around = bytes.substr(at >= 12 ? at - 12 : 0, text.size() + 24);
      for (char& c : around)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ') c = '.';
      found.push_back(name + ": \"" + around + "\"");
    }
  });
  return found;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text.empty() ? " none" : text;
}

TEST(FollowUpProperties, TakeTheNameTypedAtOnce) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedAutoresponder(folders, 1, 1, "Answer", "Thanks."));
  ASSERT_TRUE(SeedSeries(folders)) << ReadBytes(folders.Root() / "seed-series.log");
  SetUpWithoutAStartPass(folders);

  Child program = StartProgram(screen, folders);
  const Window window = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(window, 0u) << folders.LogText();
  const Window sheet = OpenAutoresponder(screen, program.Pid(), window, "End");
  ASSERT_NE(sheet, 0u) << "no properties: see the screenshot " << screen.Screenshot(ShotName("no-sheet"));
  // From the first page back round to Follow-Up Messages; Home selects the first
  // follow-up in its list, which has the keys; Edit...
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("ctrl+Prior ctrl+Prior ctrl+Prior ctrl+Prior");
  screen.Key("Home");
  const Window dialog = screen.OpenWindow(program.Pid(), kDialog, [&] { screen.Key("alt+e"); });
  ASSERT_NE(dialog, 0u) << "Edit... opened nothing: see the screenshot " << screen.Screenshot(ShotName("no-dialog"));
  ASSERT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == dialog; })) << "the dialog did not take the keys";

  // No click: typed at once, the name replaces the old one.
  screen.Type(kTyped);
  ExpectSoundWindows(screen, program.Pid(), "typed");
  screen.Key("Return");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kDialog))
      << "the dialog stayed: see the screenshot " << screen.Screenshot(ShotName("dialog-stayed"));
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("alt+o");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kAutoresponderSheet))
      << "the properties stayed: see the screenshot " << screen.Screenshot(ShotName("sheet-stayed"));

  std::vector<std::string> stored;
  EXPECT_TRUE(WaitUntil([&] { return !(stored = StoredNames(folders.DataFolder(), kTyped, kOld)).empty(); }))
      << "\"" << kTyped << "\" is stored nowhere as a name: see the screenshot " << ShotName("typed")
      << "; it stands in" << Lines(Occurrences(folders.DataFolder(), kTyped));
  // Every "Lesson X" in the data is such a name: none was typed into the old name.
  EXPECT_EQ(Occurrences(folders.DataFolder(), kTyped).size(), stored.size())
      << Lines(Occurrences(folders.DataFolder(), kTyped));
  ExpectOrderlyEnd(program);
}

}  // namespace
