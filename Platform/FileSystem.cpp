// File-system calls: text mode, whole files, exclusive creation, tree deletion, copies,
// creation times and name patterns.
#include "Platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/AsciiCase.h"
#include "Platform/FileDescriptor.h"
#include "Platform/PlatformError.h"

namespace Platform {

namespace {

bool Fail(int err, bool pathContext = false) {
  PlatformErrorFromErrno(err, pathContext);
  return false;
}

// Removes the sub-folder `name` of the open folder `parent`, depth first.
bool DeleteTreeAt(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(errno, true);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return Fail(err, true);
  }
  // The names are read first: removing entries while reading the folder may skip some.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  bool ok = true;
  for (const std::string& entryName : names) {
    struct stat info {};
    if (::fstatat(fd, entryName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = Fail(errno);
      break;
    }
    if (S_ISDIR(info.st_mode)) {
      if (!DeleteTreeAt(fd, entryName)) {
        ok = false;
        break;
      }
    } else if (::unlinkat(fd, entryName.c_str(), 0) != 0) {
      ok = Fail(errno);
      break;
    }
  }
  ::closedir(dir);
  if (!ok) return false;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return Fail(errno, true);
  return true;
}

bool MatchFrom(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || FoldAsciiChar(pattern[p]) == FoldAsciiChar(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Opens the file for writing, following a symbolic link only when it is the user's own.
// A link that someone else placed (in a shared temporary folder, or in a folder another
// user controls) would otherwise turn a write into one over any file of this user.
int OpenForWriting(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0 || errno != ELOOP) return fd;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return -1;
  if (link.st_uid != ::geteuid()) {
    errno = EACCES;
    return -1;
  }
  return ::open(path.c_str(), flags | O_CLOEXEC, 0600);
}

}  // namespace

// Both conversions run over every byte of every file read or written in text mode,
// message files and their attachments included, so they copy whole runs between line
// ends (memchr) instead of going byte by byte.
std::string ToCrLf(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  size_t lineFeeds = 0;
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
    ++lineFeeds;
  }
  std::string bytes(text.size() + lineFeeds, '\0');
  char* out = bytes.data();
  for (const char* p = begin; p < end;) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* runEnd = lf == nullptr ? end : lf;
    std::memcpy(out, p, static_cast<size_t>(runEnd - p));
    out += runEnd - p;
    if (lf == nullptr) break;
    // A line feed that already follows a CR gains another one, as in text mode.
    *out++ = '\r';
    *out++ = '\n';
    p = lf + 1;
  }
  return bytes;
}

std::string FromCrLf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    if (cr == nullptr) {
      text.append(p, end);
      break;
    }
    text.append(p, cr);
    if (cr + 1 < end && cr[1] == '\n') {
      text.push_back('\n');
      p = cr + 2;
    } else {
      text.push_back('\r');  // a lone CR stays
      p = cr + 1;
    }
  }
  return text;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) return Fail(errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return Fail(errno);
  if (S_ISDIR(info.st_mode)) return Fail(EISDIR);
  bytes.clear();
  bytes.reserve(static_cast<size_t>(info.st_size));
  return ReadToEnd(fd.Get(), bytes) || Fail(errno);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  struct stat before {};
  const bool existed = ::stat(path.c_str(), &before) == 0;
  FileDescriptor fd(OpenForWriting(path, O_WRONLY | O_CREAT | O_TRUNC));
  if (!fd.IsOpen()) return Fail(errno);
  if (!WriteAll(fd.Get(), bytes)) return Fail(errno);
  if (existed) {
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ::futimens(fd.Get(), times);
  }
  return fd.Close() || Fail(errno);
}

int CreateNewFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    PlatformErrorFromErrno(err);
    return err;
  }
  ::close(fd);
  return 0;
}

bool DeleteTree(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return Fail(ENOENT, true);
  const size_t slash = path.rfind('/');
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == ".." || name == "/") return Fail(EINVAL);
  FileDescriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd.IsOpen()) return Fail(errno, true);
  return DeleteTreeAt(parentFd.Get(), name);
}

bool CopyDescriptor(int source, int target) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(errno);
    if (got == 0) return true;
    if (!WriteAll(target, std::string_view(buffer, static_cast<size_t>(got)))) return Fail(errno);
  }
}

bool GetCreationTime(const std::string& path, int64_t& seconds) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Fail(errno);
  seconds = info.st_mtim.tv_sec;
  return true;
}

bool SetCreationTime(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Fail(errno);
  return true;
}

bool MatchNamePattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") return true;
  return MatchFrom(name, pattern);
}

}  // namespace Platform
