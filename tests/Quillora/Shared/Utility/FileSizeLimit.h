// The process's file size limit (RLIMIT_FSIZE) while an object lives: the kernel refuses
// every write that reaches past it with "File too large" (SIGXFSZ is ignored meanwhile),
// whatever room the disk has, so that a test meets a failing write of the program's own
// files without root. Servers started before keep the limit they had.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace file_limits {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Set() const { return set_; }
  void Lift() {
    if (!set_) return;
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
    set_ = false;
  }

 private:
  rlimit before_{};
  void (*handler_)(int) = SIG_DFL;
  bool set_ = false;
};

}  // namespace file_limits
