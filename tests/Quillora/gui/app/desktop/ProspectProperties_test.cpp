// A prospect added as a person adds one with the keys alone: the autoresponder's
// properties, the Prospects page, Add. Prospect Properties opens with the focus in the
// address box, so the address typed at once replaces the prompt; a name longer than its
// column brings a question, and agreed to, the name is stored cut at its last whole
// letter. Judged from the page's work table in the data folder.

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

constexpr const char* kSheet = kAutoresponderSheet;
constexpr const char* kProspect = "Prospect Properties";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first name stored with an address in a prospect table: the record holds the
// address in 128 bytes and a zero, then the first name in 30 bytes and a zero.
std::string StoredFirstName(const fs::path& table, const std::string& address) {
  const std::string bytes = ReadBytes(table);
  const size_t at = bytes.find(address + '\0');
  if (at == std::string::npos || at + 129 + 31 > bytes.size()) return "(not stored)";
  const std::string field = bytes.substr(at + 129, 31);
  return field.substr(0, field.find('\0'));
}

// No other window lies over the window (its own, such as its questions, aside); a
// screenshot of the step either way. (The "New" chooser that the properties came from
// stays under them, which is its own matter.)
void ExpectUncovered(const Desktop& screen, Window window, const std::string& step) {
  screen.Screenshot(ShotName(step));
  std::string over;
  for (const std::string& name : screen.WindowsOver(window, true)) over += " \"" + name + "\"";
  EXPECT_TRUE(over.empty()) << step << ": the window lies under" << over;
}

TEST(ProspectProperties, TakeTheAddressTypedAtOnceAndAskBeforeANameIsShortened) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  // One autoresponder and no servers: the program starts without a pass of its own.
  ASSERT_TRUE(SeedAutoresponder(folders, 1, 1, "Answer", "Thanks."));
  SetUpWithoutAStartPass(folders);

  Child program = StartProgram(screen, folders);
  // New, Autoresponder (the kind offered first): its properties; the fourth page,
  // Prospects (General, Mail Servers, Response come first); Add.
  const Window chooser = OpenTheNewChooser(screen, program.Pid());
  ASSERT_NE(chooser, 0u) << folders.LogText();
  ASSERT_TRUE(screen.Activate(chooser));
  const Window sheet = screen.OpenWindow(program.Pid(), kSheet, [&] { screen.Key("Return"); });
  ASSERT_NE(sheet, 0u) << "no properties: see the screenshot " << screen.Screenshot(ShotName("no-sheet"));
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down");
  const Window prospect = screen.OpenWindow(program.Pid(), kProspect, [&] { screen.Key("alt+d"); });
  ASSERT_NE(prospect, 0u) << "Add opened nothing: see the screenshot " << screen.Screenshot(ShotName("no-dialog"));
  ASSERT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == prospect; }));

  // No click: typed at once, the address goes over the prompt. Two tabs on (past the
  // "Full name..." button), the name: "a" and twenty-one "ö" (43 bytes), then "Kühn".
  screen.Type("dora@example.com");
  screen.Key("Tab Tab");
  std::string first = "a";
  for (int i = 0; i < 21; ++i) first += "\xC3\xB6";
  screen.Type(first + " K\xC3\xBChn");
  ExpectUncovered(screen, prospect, "typed");
  screen.Key("Return");
  const Window question = WaitForProgramBox(screen, program.Pid());
  ASSERT_NE(question, 0u) << "OK asked nothing about the long name: see the screenshot "
                          << screen.Screenshot(ShotName("no-question"));
  ExpectUncovered(screen, question, "name-question");
  screen.Key("Return");  // Yes, the default
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kProspect))
      << "the dialog stayed: see the screenshot " << screen.Screenshot(ShotName("dialog-stayed"));

  // The page keeps the prospect in its work table until the properties are saved.
  std::string kept = "a";
  for (int i = 0; i < 14; ++i) kept += "\xC3\xB6";
  const fs::path work = folders.DataFolder() / "$NEW.MBR";
  EXPECT_TRUE(WaitUntil([&] { return StoredFirstName(work, "dora@example.com") == kept; }, 120s))
      << "stored: " << StoredFirstName(work, "dora@example.com");
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kSheet))
      << "the properties stayed: see the screenshot " << screen.Screenshot(ShotName("sheet-stayed"));
  ExpectOrderlyEnd(program);
}

}  // namespace
