/*
 * Checks the desktop entry that makes the program start with the session, by writing it, reading
 * it back and removing it. The fixture points XDG_CONFIG_HOME at a new temporary folder, so the
 * calls work on an entry below it and not on the user's own. Entries written by
 * EnableStartWithSystem are read back with GLib, independently of the code under test;
 * hand-written ones check which contents read as enabled. The remaining cases put a link or a
 * folder in the entry's place.
 */
#include "Quillora/gui/shell/StartWithSystem.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include "tests/Quillora/gui/shell/headless/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class StartWithSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("autostart-test");
    ASSERT_FALSE(root_.empty());
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    // The autostart folder is not made here, so a test starts with neither the folder nor the
    // entry.
    entry_ = root_ / "autostart" / "quillora.desktop";
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteEntry(const std::string& text) {
    fs::create_directories(entry_.parent_path());
    std::ofstream(entry_) << text;
  }

  // The command line as a desktop reads it: the key file's string value, then the Exec
  // rules (GLib's own reader of autostart entries does exactly this).
  static std::vector<std::string> ReadExec(const fs::path& file) {
    std::vector<std::string> argv;
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      g_key_file_free(keys);
      // An empty list stands for an unreadable file, a missing Exec or a line that does not parse,
      // so callers compare the size or the whole list before they use a word.
      return argv;
    }
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    gchar* type = g_key_file_get_string(keys, "Desktop Entry", "Type", nullptr);
    EXPECT_STREQ(type, "Application");
    gchar** words = nullptr;
    gint count = 0;
    // The words are set only when parsing succeeds, so they are freed inside this branch, after
    // being copied into strings.
    if (exec != nullptr && g_shell_parse_argv(exec, &count, &words, nullptr)) {
      for (gint i = 0; i < count; ++i) argv.emplace_back(words[i]);
      g_strfreev(words);
    }
    g_free(type);
    g_free(exec);
    g_key_file_free(keys);
    return argv;
  }

  fs::path root_;
  fs::path entry_;
};

TEST_F(StartWithSystemTest, ProgramPathsComeBackWhole) {
  // With no entry and no folder for it the answer is a plain no.
  EXPECT_FALSE(IsStartWithSystemEnabled());
  const std::string paths[] = {
      "/usr/bin/quillora",
      "/home/ann/My Programs/quillora",
      "/opt/a \"quoted\" name/quillora",
      "/opt/it's/$HOME/`x`/back\\slash/100%/quillora",
      "/opt/tab\there/quillora",
  };
  // The entry is not removed between passes, so from the second path on each call also has to
  // replace the one before.
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(EnableStartWithSystem(path));
    EXPECT_TRUE(IsStartWithSystemEnabled());
    const std::vector<std::string> argv = ReadExec(entry_);
    // One word means that no space, quote or tab in the path split the command line.
    ASSERT_EQ(argv.size(), 1u);
    // A literal "%" is doubled for the field codes; the desktop turns "%%" back into "%".
    std::string expected = path;
    // Doubles the first "%" only, which is enough as no path here has two: "/100%/quillora" is
    // expected as "/100%%/quillora". GLib's shell parsing leaves field codes alone, so the doubled
    // sign is still there.
    if (const size_t percent = expected.find('%'); percent != std::string::npos) expected.insert(percent, "%");
    EXPECT_EQ(argv[0], expected);
  }
  // No temporary file is left beside the entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry_.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(StartWithSystemTest, EntriesThatAreNotOursOrAreSwitchedOffReadAsDisabled) {
  // The flag serves twice: as the expected answer, and to tell whether Disable is to delete the
  // file.
  struct Case {
    const char* name;
    const char* text;
    bool enabled;
  };
  // The two Hidden cases show that the value counts and not the presence of the key; the group
  // cases show that Type counts only under [Desktop Entry].
  const Case cases[] = {
      {"application", "[Desktop Entry]\nType=Application\nExec=/x\n", true},
      {"link type", "[Desktop Entry]\nType=Link\nURL=http://example.com/\n", false},
      {"hidden", "[Desktop Entry]\nType=Application\nExec=/x\nHidden=true\n", false},
      {"hidden false", "[Desktop Entry]\nType=Application\nExec=/x\nHidden=false\n", true},
      {"type in another group", "[Other]\nType=Application\n[Desktop Entry]\nType=Directory\n", false},
      {"no group", "Type=Application\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteEntry(c.text);
    EXPECT_EQ(IsStartWithSystemEnabled(), c.enabled);
    // Disable removes only an entry that reads as enabled, and answers true either way.
    EXPECT_TRUE(DisableStartWithSystem());
    EXPECT_EQ(fs::exists(entry_), !c.enabled);
    // Clears an entry that Disable left, so the next case starts from nothing; removing a missing
    // file is no error.
    fs::remove(entry_);
  }
  // Enable replaces an entry of another type with its own.
  WriteEntry("[Desktop Entry]\nType=Link\nURL=http://example.com/\n");
  ASSERT_TRUE(EnableStartWithSystem("/usr/bin/quillora"));
  EXPECT_TRUE(IsStartWithSystemEnabled());
  EXPECT_EQ(ReadExec(entry_), std::vector<std::string>{"/usr/bin/quillora"});
}

TEST_F(StartWithSystemTest, AMovedProgramStillCountsAndEnableWritesTheNewPath) {
  ASSERT_TRUE(EnableStartWithSystem("/old/place/quillora"));
  EXPECT_TRUE(IsStartWithSystemEnabled());
  ASSERT_TRUE(EnableStartWithSystem("/new/place/quillora"));
  // The whole list is compared, so a leftover of the old path or a second word would fail.
  EXPECT_EQ(ReadExec(entry_), std::vector<std::string>{"/new/place/quillora"});
  EXPECT_TRUE(DisableStartWithSystem());
  EXPECT_FALSE(fs::exists(entry_));
  EXPECT_TRUE(DisableStartWithSystem());  // nothing left to remove
}

TEST_F(StartWithSystemTest, ANonRegularFileOfThatNameIsLeftAlone) {
  fs::create_directories(entry_.parent_path());
  const fs::path target = root_ / "elsewhere.desktop";
  // The target's text would read as enabled in a regular file, so the answer below can only come
  // from the entry being a link.
  std::ofstream(target) << "[Desktop Entry]\nType=Application\nExec=/x\n";
  fs::create_symlink(target, entry_);
  EXPECT_FALSE(IsStartWithSystemEnabled());
  EXPECT_TRUE(DisableStartWithSystem());
  EXPECT_TRUE(fs::is_symlink(entry_));
  EXPECT_TRUE(fs::exists(target));
  // Removes the link and not its target, which frees the name for the folder.
  fs::remove(entry_);

  fs::create_directory(entry_);
  EXPECT_FALSE(IsStartWithSystemEnabled());
  EXPECT_TRUE(DisableStartWithSystem());
  EXPECT_TRUE(fs::is_directory(entry_));
  EXPECT_FALSE(EnableStartWithSystem("/usr/bin/quillora"));  // a folder cannot be replaced
  EXPECT_TRUE(fs::is_directory(entry_));
}

TEST_F(StartWithSystemTest, TheRunningProgramIsTheDefault) {
  ASSERT_TRUE(EnableStartWithSystem());
  const std::vector<std::string> argv = ReadExec(entry_);
  ASSERT_EQ(argv.size(), 1u);
  // Compares the files themselves and not their names, so another spelling of the path would pass
  // too. The running program here is the test's own executable.
  EXPECT_TRUE(fs::equivalent(argv[0], "/proc/self/exe"));
}

}  // namespace
