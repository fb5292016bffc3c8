// Owned descriptors and whole-buffer reads and writes.
#include "Platform/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace Platform {

// Keeps one descriptor, a negative number meaning none, and loops over read and write, since
// either may handle fewer bytes than asked.
FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Forgotten before the close, so the destructor cannot close a number that has since been given
  // to another file.
  fd_ = -1;
  return ::close(fd) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    // If 3 of 10 bytes were taken, the next round writes the other 7.
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

bool ReadToEnd(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace Platform
