// Protected passwords: round trips in both stored forms, no clear text in any file, the
// key file's mode, plain legacy values, and values that cannot be opened.
#include "Platform/ProtectedText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/PlatformError.h"
#include "Platform/SystemFolders.h"

namespace {

std::string ReadAllFilesUnder(const std::filesystem::path& folder) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    all += bytes.str();
  }
  return all;
}

class ProtectedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-protect-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    Platform::SetProtectedTextWarningSink([this](const std::string& w) { warnings_.push_back(w); });
  }
  void TearDown() override {
    Platform::SetProtectedTextWarningSink(nullptr);
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_;
  std::vector<std::string> warnings_;
};

TEST_F(ProtectedTextTest, BothFormsRoundTripWithoutClearTextOnDisk) {
  const std::string secret = "Tr0ub4dor&3-secret";
  const auto inlineForm = Platform::ProtectText(secret, 1023);
  ASSERT_TRUE(inlineForm);
  EXPECT_EQ(inlineForm->front(), '\x01');
  EXPECT_TRUE(Platform::IsProtectedText(*inlineForm));
  EXPECT_EQ(inlineForm->find(secret), std::string::npos);
  EXPECT_EQ(Platform::UnprotectText(*inlineForm), secret);
  // Every seal takes a fresh nonce: the same secret never gives the same stored text.
  const auto again = Platform::ProtectText(secret, 1023);
  ASSERT_TRUE(again);
  EXPECT_NE(again->substr(1, 32), inlineForm->substr(1, 32));

  // A 64-character column cannot hold the inline form: a reference into the side file.
  const auto reference = Platform::ProtectText(secret, 64);
  ASSERT_TRUE(reference);
  EXPECT_LE(reference->size(), 64u);
  EXPECT_EQ(reference->front(), '\x02');
  EXPECT_EQ(Platform::UnprotectText(*reference), secret);

  // Rewriting a reference reuses its entry.
  const auto rewritten = Platform::ProtectText("another one", 64, *reference);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(*rewritten, *reference);
  EXPECT_EQ(Platform::UnprotectText(*rewritten), "another one");

  const std::string onDisk = ReadAllFilesUnder(root_);
  EXPECT_EQ(onDisk.find(secret), std::string::npos);
  EXPECT_EQ(onDisk.find("another one"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(::stat((Platform::GetConfigFolderPath() + "protection.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(warnings_.empty());

  // A key file that others may read is made private again when it is next used.
  ::chmod((Platform::GetConfigFolderPath() + "protection.key").c_str(), 0644);
  EXPECT_EQ(Platform::UnprotectText(*inlineForm), secret);
  ASSERT_EQ(::stat((Platform::GetConfigFolderPath() + "protection.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProtectedTextTest, PlainValuesReadAsTheyStand) {
  EXPECT_EQ(Platform::UnprotectText("legacy-password"), "legacy-password");
  EXPECT_EQ(Platform::UnprotectText(""), "");
  EXPECT_FALSE(Platform::IsProtectedText("legacy-password"));
}

TEST_F(ProtectedTextTest, ValuesThatCannotBeOpenedReadEmptyWithAWarningWithoutTheSecret) {
  const std::string secret = "hunter2-do-not-log";
  const auto inlineForm = Platform::ProtectText(secret);
  const auto reference = Platform::ProtectText(secret, 40);
  ASSERT_TRUE(inlineForm && reference);

  std::string tampered = *inlineForm;
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  const std::string broken[] = {tampered, "\x01", "\x01not base64!", "\x02" "0123456789abcdef",
                                "\x02short"};
  for (const std::string& stored : broken) EXPECT_EQ(Platform::UnprotectText(stored), "");
  EXPECT_EQ(warnings_.size(), std::size(broken));

  // Another user's key (here: the key file is gone and a new one is made) opens nothing.
  std::filesystem::remove_all(root_ / "config");
  ASSERT_TRUE(Platform::ProtectText("new key"));
  EXPECT_EQ(Platform::UnprotectText(*inlineForm), "");
  EXPECT_EQ(Platform::UnprotectText(*reference), "");
  for (const std::string& warning : warnings_) EXPECT_EQ(warning.find(secret), std::string::npos);
}

// Processes that start at once and each find no key must end up with one key between
// them: a second key would leave the passwords sealed under the first unreadable.
TEST_F(ProtectedTextTest, ProcessesStartingAtOnceAgreeOnOneKey) {
  constexpr int kProcesses = 8;
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove_all(root_ / "config");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(go[1]);
        char byte;
        (void)::read(go[0], &byte, 1);  // returns when the parent closes its end: all start together
        const auto sealed = Platform::ProtectText("secret " + std::to_string(i));
        std::ofstream((root_ / ("sealed-" + std::to_string(i))).string(), std::ios::binary)
            << (sealed ? *sealed : std::string());
        ::_exit(sealed ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < kProcesses; ++i) {
      std::ifstream in((root_ / ("sealed-" + std::to_string(i))).string(), std::ios::binary);
      const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(Platform::UnprotectText(sealed), "secret " + std::to_string(i)) << "round " << round;
    }
    // Only the key itself is left: no temporary key file of a process that lost the race.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Platform::GetConfigFolderPath())) {
      EXPECT_EQ(entry.path().filename(), "protection.key");
      ++entries;
    }
    EXPECT_EQ(entries, 1);
  }
  EXPECT_TRUE(warnings_.empty());
}

// A key file that belongs to someone else is known to them: nothing is sealed with it,
// and no second key is made beside it.
TEST_F(ProtectedTextTest, AKeyFileOfAnotherUserIsRefused) {
  ASSERT_TRUE(Platform::ProtectText("first"));
  const std::string keyPath = Platform::GetConfigFolderPath() + "protection.key";
  if (::chown(keyPath.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "changing a file's owner needs privileges";
  EXPECT_FALSE(Platform::ProtectText("second"));
  EXPECT_EQ(Platform::GetLastPlatformError(), Platform::kErrorAccessDenied);
  struct stat info {};
  ASSERT_EQ(::stat(keyPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
}

TEST_F(ProtectedTextTest, TooNarrowForAReferenceIsRefused) {
  EXPECT_FALSE(Platform::ProtectText("x", 16));
  EXPECT_EQ(Platform::GetLastPlatformError(), Platform::kErrorInsufficientBuffer);
}

}  // namespace
