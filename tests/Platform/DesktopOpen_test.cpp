// The desktop opener gets the path as one argument, whatever it holds, and no shell runs.
// A stand-in "xdg-open" first on the PATH writes its arguments, one per line, to a file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Platform/DesktopOpen.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopOpen, ThePathArrivesAsOneArgumentAndNothingElseRuns) {
  std::string pattern = (fs::temp_directory_path() / "desktop-open-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const fs::path record = folder / "argv.txt";
  {
    std::ofstream opener(folder / "xdg-open");
    opener << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
           << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
  }
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);

  const struct {
    std::string target;
    std::string arrives;
  } cases[] = {
      {folder.string() + "/My Data \"quoted\" $(touch " + (folder / "ran").string() + ")",
       folder.string() + "/My Data \"quoted\" $(touch " + (folder / "ran").string() + ")"},
      {"-n option", "./-n option"},
      {"https://example.com/?a=1&b=`id`;x", "https://example.com/?a=1&b=`id`;x"},
  };
  for (const auto& c : cases) {
    fs::remove(record);
    ASSERT_TRUE(Platform::OpenWithDesktop(c.target));
    // The opener runs on its own; wait for its record, however slow the machine.
    for (int waited = 0; !fs::exists(record) && waited < 60000; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadAll(record), c.arrives + "\n") << c.target;
  }
  EXPECT_FALSE(fs::exists(folder / "ran"));

  ::setenv("PATH", folder.string().c_str(), 1);
  fs::remove(folder / "xdg-open");
  EXPECT_FALSE(Platform::OpenWithDesktop("anything"));
  ::setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(folder);
}

}  // namespace
