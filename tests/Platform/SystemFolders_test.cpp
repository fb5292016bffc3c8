// Where the program's folders are: the XDG rules (absolute values only, $HOME as the
// fallback), the temporary folder, and private folder creation.
#include "Platform/SystemFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "Platform/PlatformError.h"

namespace {

// Sets or clears an environment variable for one scope.
class ScopedVariable {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer from getenv.
  // The name is kept as a bare pointer and must outlive the object; the callers here pass
  // literals.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the end of its own scope.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  // Empty when the variable was unset, which differs from set to "": the destructor then unsets
  // it.
  std::optional<std::string> old_;
};

TEST(SystemFolders, XdgFoldersTakeAbsoluteValuesAndFallBackToHome) {
  // A null input leaves the variable unset. In the third row "relative/data" is not absolute and
  // "" counts as unset, so both folders come from "/h/", without doubling its slash. With no
  // absolute HOME either, the result is an empty string.
  const struct {
    const char* dataHome;
    const char* configHome;
    const char* home;
    const char* dataFolder;
    const char* configFolder;
  } cases[] = {
      {"/x/data", "/x/config/", "/h", "/x/data/Brandvik/Quillora/3/", "/x/config/Brandvik/Quillora/"},
      {nullptr, nullptr, "/h", "/h/.local/share/Brandvik/Quillora/3/", "/h/.config/Brandvik/Quillora/"},
      {"relative/data", "", "/h/", "/h/.local/share/Brandvik/Quillora/3/", "/h/.config/Brandvik/Quillora/"},
      {nullptr, nullptr, nullptr, "", ""},
      {"relative", nullptr, "also-relative", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
    // Destroyed at the end of each pass, so the next row starts from the original environment.
    ScopedVariable data("XDG_DATA_HOME", c.dataHome);
    ScopedVariable config("XDG_CONFIG_HOME", c.configHome);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(Platform::GetDataFolderPath(), c.dataFolder);
    EXPECT_EQ(Platform::GetConfigFolderPath(), c.configFolder);
  }
}

TEST(SystemFolders, TemporaryFolderIsAnAbsoluteTmpdirOrTmp) {
  const struct {
    const char* tmpdir;
    const char* folder;
  } cases[] = {{"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {nullptr, "/tmp/"}, {"", "/tmp/"},
               {"rel", "/tmp/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    ScopedVariable tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(Platform::GetSystemTempFolder(), c.folder);
  }
}

TEST(SystemFolders, PrivateFoldersAreMadeLevelByLevel) {
  // mkdtemp replaces the XXXXXX in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillora-folders-XXXXXX").string();
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  // Only root exists yet, so the one call below has to make three levels, each with mode 0700 and
  // not just the last.
  const std::filesystem::path deep = root / "a/b/c";
  ASSERT_TRUE(Platform::EnsurePrivateFolder(deep.string() + "/"));
  for (const auto& level : {root / "a", root / "a/b", deep}) {
    struct stat info {};
    ASSERT_EQ(::stat(level.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << level;
  }
  EXPECT_TRUE(Platform::EnsurePrivateFolder(deep.string())) << "an existing folder is success";

  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // next call meets it.
  std::ofstream(root / "file") << "in the way";
  EXPECT_FALSE(Platform::EnsurePrivateFolder((root / "file").string()));
  EXPECT_EQ(Platform::GetLastPlatformError(), Platform::kErrorAlreadyExists);
  // A regular file cannot serve as a parent level either.
  EXPECT_FALSE(Platform::EnsurePrivateFolder((root / "file/below").string()));
  std::filesystem::remove_all(root);
}

}  // namespace
