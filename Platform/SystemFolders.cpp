// The XDG base folders, the data, key and temporary folders, and private creation modes.
#include "Platform/SystemFolders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include "Platform/PlatformError.h"

namespace Platform {

namespace {

// An empty path stays empty, so a missing folder never turns into "/", the root.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// An unset, empty or relative variable falls through to HOME. homeRelative is appended as it
// stands, so it must bring its own final slash: HOME "/home/u" gives "/home/u/.local/share/".
std::string XdgFolder(const char* variable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return WithSlash(value);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return WithSlash(home) + homeRelative;
  return {};
}

}  // namespace

std::string GetXdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share/"); }
std::string GetXdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config/"); }

std::string GetDataFolderPath() {
  const std::string home = GetXdgDataHome();
  return home.empty() ? home : home + "Brandvik/Quillora/3/";
}

std::string GetConfigFolderPath() {
  const std::string home = GetXdgConfigHome();
  return home.empty() ? home : home + "Brandvik/Quillora/";
}

std::string GetSystemTempFolder() {
  const char* value = std::getenv("TMPDIR");
  if (value != nullptr && value[0] == '/') return WithSlash(value);
  return "/tmp/";
}

// An empty path counts as success and creates nothing.
bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty()) return true;
  std::string level;
  size_t pos = 0;
  // Each pass takes a longer prefix: "/a/b" gives "", "/a", "/a/b". Setting pos past the size ends
  // the loop after the last level.
  while (pos <= path.size()) {
    const size_t next = path.find('/', pos);
    level = path.substr(0, next == std::string::npos ? path.size() : next);
    pos = next == std::string::npos ? path.size() + 1 : next + 1;
    if (level.empty()) continue;  // the root of an absolute path
    // A level that already exists keeps its mode, whatever kind of file it is.
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      PlatformErrorFromErrno(errno, true);
      return false;
    }
  }
  // EEXIST also comes for a plain file, so the final path is checked here; stat follows links, so
  // a link to a folder passes.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    PlatformErrorFromErrno(errno, true);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    SetLastPlatformError(kErrorAlreadyExists);
    return false;
  }
  return true;
}

// The mask only clears bits at creation: 0666 becomes 0600, and existing files keep their modes.
void UsePrivateFileModes() { ::umask(077); }

}  // namespace Platform
