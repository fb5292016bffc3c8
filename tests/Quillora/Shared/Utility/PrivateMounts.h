// File systems of a test's own: a small tmpfs that the test fills, so that the program
// meets a full disk where it keeps its files. Mounts need root and must not show outside
// the test: the test runs itself again inside `unshare --mount` (a mount namespace of its
// own, whose mounts end with it; every thread and child process of that run is inside),
// and is skipped, saying why, where that is not possible.
//
//   const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
//   if (place == private_mounts::Place::Unavailable) GTEST_SKIP() << reason;
//   if (place == private_mounts::Place::RanOutside) return;
//   ... the test's body, free to mount ...
//
// The run inside shares the test's private home (PrivateHome.h): what it leaves there is
// there for the outer run to see once it has ended.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace private_mounts {

inline constexpr const char* kInsideVariable = "QUILLORA_TEST_MOUNT_NAMESPACE";

enum class Place { Inside, RanOutside, Unavailable };

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Inside the private mount namespace: Inside, and the test's body goes on. Outside: runs
// the current test there, expects it to pass (its output is shown when it did not) and
// answers RanOutside; or Unavailable with the reason (also when it was skipped there).
inline Place EnterPrivateMounts(std::string& reason) {
  const char* inside = std::getenv(kInsideVariable);
  if (inside != nullptr) {
    std::ofstream(inside) << "started\n";
    return Place::Inside;
  }
  if (::geteuid() != 0) {
    reason = "a file system of the test's own needs root (unshare --mount)";
    return Place::Unavailable;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // A parameterised test's name holds slashes; its files lie directly in the home.
  std::string fileName = name;
  std::replace(fileName.begin(), fileName.end(), '/', '-');
  const std::filesystem::path marker = test_home::Root() / (fileName + ".inside");
  const std::filesystem::path output = test_home::Root() / (fileName + ".inside.log");
  std::filesystem::remove(marker);
  const std::string command = std::string("unshare --mount -- env ") + kInsideVariable + "=" + marker.string() +
                              " /proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=" + name + " >" +
                              output.string() + " 2>&1";
  const int status = std::system(command.c_str());
  if (!std::filesystem::exists(marker)) {
    reason = "unshare --mount is not possible here: " + ReadWhole(output);
    return Place::Unavailable;
  }
  const std::string log = ReadWhole(output);
  // A test skipped inside is skipped outside too, with its reason.
  if (log.find("[  SKIPPED ]") != std::string::npos) {
    reason = log;
    return Place::Unavailable;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  return Place::RanOutside;
}

// A tmpfs of the given size at folder (made when missing), for as long as it lives; only in
// a private mount namespace. more: further mount options ("nr_inodes=1,mode=0700": a
// private folder that takes no new file or folder at all). Mounted() is false, and
// Failure() says why, when the mount was refused.
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, int kilobytes, const std::string& more = {}) : folder_(folder) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(kilobytes) + "k" + (more.empty() ? "" : "," + more);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      failure_ = std::string("mount tmpfs at ") + folder.string() + ": " + std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Failure() const { return failure_; }

  // Takes every free page: from now on no file there gets a byte (an empty file or a
  // folder still can be made).
  void Fill() const {
    const int fd = ::open((folder_ / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::vector<char> page(4096, 'f');
    while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  void Free() const { std::filesystem::remove(folder_ / kFiller); }
  // The names of what else the disk holds.
  std::vector<std::string> Contents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().filename() != kFiller) names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  static constexpr const char* kFiller = ".filler";

  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string failure_;
};

}  // namespace private_mounts
