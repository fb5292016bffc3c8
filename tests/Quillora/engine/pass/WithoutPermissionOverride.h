// Files that the program cannot read, as an ordinary user meets them: another user's file
// that nobody may read. The tests run as root, who passes over file permissions; while a
// WithoutPermissionOverride lives, the calling thread (on which a pass runs) goes without
// that right, as the program running as an ordinary user does. The right stays permitted
// and is taken up again at the end. Capabilities belong to each thread.
#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace pass_world {

class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutPermissionOverride() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

// The file becomes another user's ("nobody", when the test runs as root) that nobody may
// read; false when that could not be done.
inline bool MakeUnreadable(const std::filesystem::path& path) {
  if (::geteuid() == 0 && ::lchown(path.c_str(), 65534, 65534) != 0) return false;
  return ::chmod(path.c_str(), 0) == 0;
}

// The file is the test's own again, readable and writable by it.
inline bool MakeReadable(const std::filesystem::path& path) {
  return ::lchown(path.c_str(), ::geteuid(), ::getegid()) == 0 && ::chmod(path.c_str(), 0600) == 0;
}

// Whether a file that MakeUnreadable made so cannot be read on this thread now.
inline bool CannotRead(const std::filesystem::path& path) {
  FILE* readable = std::fopen(path.c_str(), "rb");
  if (readable == nullptr) return true;
  std::fclose(readable);
  return false;
}

}  // namespace pass_world
