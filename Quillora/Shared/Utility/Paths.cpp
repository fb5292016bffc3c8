// Path joining, splitting and tests over the system's calls.
#include "Quillora/Shared/Utility/Paths.h"

#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>


namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Most paths hold no backslash: one search finds that, where a test per character would not.
void UseSystemSeparators(std::string& path) {
  for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) path[at] = '/';
}

std::string WithoutTrailingSeparator(std::string_view path) {
  std::string system = ToSystemPath(path);
  if (system.size() > 1 && system.back() == '/') system.pop_back();
  return system;
}

// Where the last component starts: after the last separator that is not the final character.
size_t FileNameStart(std::string_view path) {
  if (path.size() < 2) return 0;
  for (size_t i = path.size() - 1; i-- > 0;)
    if (IsSeparator(path[i])) return i + 1;
  return 0;
}

}  // namespace

std::string ToSystemPath(std::string_view path) {
  std::string system(path);
  UseSystemSeparators(system);
  return system;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return ToSystemPath(name);
  // Built in one piece: paths are joined for every message a sender handles.
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  if (!IsSeparator(joined.back())) joined += '/';
  joined.append(name);
  UseSystemSeparators(joined);
  return joined;
}

std::string GetFileName(std::string_view path) {
  // The system reads a name only up to its first NUL: "..\0x" would reach it as "..".
  path = path.substr(0, path.find('\0'));
  const std::string_view name = path.substr(FileNameStart(path));
  // "." and ".." name the folder and its parent, never a file within it: joined to a
  // folder they would lead out of it. Names from mail reach JoinPath through here.
  std::string_view bare = name;
  if (!bare.empty() && IsSeparator(bare.back())) bare.remove_suffix(1);
  if (bare == "." || bare == "..") return {};
  return std::string(name);
}

std::string GetFolderPath(std::string_view path) {
  const size_t start = FileNameStart(path);
  if (start == 0) return {};
  // A name right under the root keeps the root: "" would turn "/x" into a relative path.
  if (start == 1) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, start - 1));
}

std::string GetFileExtension(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) return {};
    if (path[i] == '.') return std::string(path.substr(i + 1));
  }
  return {};
}

std::string RemoveFileExtension(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) break;
    if (path[i] == '.') return std::string(path.substr(0, i));
  }
  return std::string(path);
}

bool PathExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(WithoutTrailingSeparator(path).c_str(), &info) == 0;
}

bool IsDirectory(std::string_view path) {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(WithoutTrailingSeparator(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string GetFullPath(std::string_view path) {
  if (path.empty()) return {};
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(ToSystemPath(path), error);
  if (error) return {};
  std::string text = full.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.size() >= PATH_MAX) return {};
  return text;
}

bool IsSamePath(std::string_view first, std::string_view second) {
  // Names are exact on this system, so "Inbox" and "inbox" can be two folders, which
  // folding case would call one (and hand one account's folder to another). The file
  // system decides instead: one device and inode is one file, whatever symbolic or hard
  // links, "..", separators or trailing separator the two spellings go through.
  if (first.empty() || second.empty()) return false;
  struct stat a {};
  struct stat b {};
  if (::stat(WithoutTrailingSeparator(first).c_str(), &a) != 0) return false;
  if (::stat(WithoutTrailingSeparator(second).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string GetProgramFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().string();
}

bool ChangeDirectory(std::string_view path) { return ::chdir(ToSystemPath(path).c_str()) == 0; }
