// An owned POSIX file descriptor, closed on every way out, and whole-buffer reads and
// writes that retry interrupted calls. errno tells why a call answered false.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes now; false when close reports an error (a write that never reached the disk).
  bool Close();

 private:
  int fd_;
};

// Writes every byte; false on the first failed write.
bool WriteAll(int fd, std::string_view bytes);
// Appends everything up to the end of the file to `bytes`.
bool ReadToEnd(int fd, std::string& bytes);

}  // namespace Platform
