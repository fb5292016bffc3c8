// Message files placed into folders by rename, under unique names.
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/BatchCounts.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace SendDaemon {
namespace {

constexpr const char* kUnit = "SendDaemonUtils";
constexpr int kCopyEmptyFolderLine = 171;
constexpr int kWriteEmptyFolderLine = 210;

bool FailWithErrno(int err) {
  SetLastErrorFromCode(Platform::PlatformErrorFromErrno(err));
  return false;
}

void RemoveQuietly(const std::string& path) { ::unlink(ToSystemPath(path).c_str()); }

std::function<std::string()> g_messageNameSource;  // set only by tests, before any thread moves files

// A decimal name of the form that the unique-name functions give (Folders.h).
std::string RandomMessageName() {
  if (g_messageNameSource) return g_messageNameSource();
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> part(0, 32767);
  const int first = part(generator);
  return std::to_string(first * part(generator)) + ".eml";
}

// Renames source onto a new unique name "n.eml" in folder. The rename itself claims the
// name (RENAME_NOREPLACE fails on a name that exists), so no empty placeholder is ever
// visible to a reader. On a file system without that flag the name is reserved first
// (an empty file made with O_EXCL) and the rename replaces it in one step. EXDEV is left
// in renameErrno for the caller.
bool RenameOntoUniqueName(const std::string& source, const std::string& folder, std::string& newPath,
                          int& renameErrno) {
  renameErrno = 0;
  const std::string from = ToSystemPath(source);
  for (;;) {
    const std::string candidate = JoinPath(folder, RandomMessageName());
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, ToSystemPath(candidate).c_str(), RENAME_NOREPLACE) == 0) {
      newPath = candidate;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) {
      renameErrno = errno;
      return FailWithErrno(renameErrno);
    }
    break;
  }
  std::string reserved;
  if (!TryCreateUniqueFile(folder, "eml", reserved)) return false;
  if (::rename(from.c_str(), ToSystemPath(reserved).c_str()) != 0) {
    renameErrno = errno;
    RemoveQuietly(reserved);
    return FailWithErrno(renameErrno);
  }
  newPath = reserved;
  return true;
}

// Fills a unique temporary file of folder and renames it onto a unique "n.eml".
bool FillThenPlace(const std::string& folder, const std::function<bool(const std::string&)>& fill,
                   std::string& newPath) {
  // The folder's time tells that it exists: it is made only when it does not.
  if (BatchFolderStamp(folder) == 0 && !TryCreateFolderTree(folder)) return false;
  std::string temporary;
  if (!TryCreateUniqueFile(folder, "tmp", temporary)) return false;
  if (!fill(temporary)) {
    RemoveQuietly(temporary);
    return false;
  }
  int renameErrno = 0;
  if (!FollowBatchChange({{folder, 1}},
                         [&] { return RenameOntoUniqueName(temporary, folder, newPath, renameErrno); })) {
    RemoveQuietly(temporary);
    return false;
  }
  return true;
}

// The count of "*.eml" files that taking source out of its folder changes.
int MessageFilesIn(const std::string& source) {
  return Platform::MatchNamePattern(GetFileName(source), "*.eml") ? 1 : 0;
}

}  // namespace

void SetMessageNameSourceForTests(std::function<std::string()> source) { g_messageNameSource = std::move(source); }

bool CopyMessageToFolder(const std::string& source, const std::string& folder, std::string& newPath) {
  if (folder.empty()) {
    SetLastErrorToInternalError(kUnit, kCopyEmptyFolderLine);
    return false;
  }
  return FillThenPlace(
      folder, [&](const std::string& temporary) { return CopyFileTail(source, 0, temporary); }, newPath);
}

bool WriteMessageToFolder(const std::string& text, const std::string& folder, std::string& newPath) {
  if (folder.empty()) {
    SetLastErrorToInternalError(kUnit, kWriteEmptyFolderLine);
    return false;
  }
  return FillThenPlace(
      folder, [&](const std::string& temporary) { return TryWriteTextFile(text, temporary); }, newPath);
}

bool MoveMessageToFolder(const std::string& source, const std::string& folder, std::string& newPath) {
  if (folder.empty()) {
    SetLastErrorToInternalError(kUnit, kCopyEmptyFolderLine);
    return false;
  }
  const std::string sourceFolder = GetFolderPath(source);
  const int sourceMessages = MessageFilesIn(source);
  // The folder's time tells that it exists: it is made only when it does not.
  if (BatchFolderStamp(folder) == 0 && !TryCreateFolderTree(folder)) return false;
  int renameErrno = 0;
  if (FollowBatchChange({{folder, 1}, {sourceFolder, -sourceMessages}},
                        [&] { return RenameOntoUniqueName(source, folder, newPath, renameErrno); }))
    return true;
  if (renameErrno != EXDEV) return false;

  // Another file system: copy (keeping the time), then delete the source; a source that
  // cannot be deleted takes its copy back, so the message stays in one folder.
  int64_t time = 0;
  if (!GetFileCreationTime(source, time)) return false;
  if (!CopyMessageToFolder(source, folder, newPath)) return false;
  bool moved = SetFileCreationTime(newPath, time);
  int err = moved ? 0 : errno;
  if (moved)
    moved = FollowBatchChange({{sourceFolder, -sourceMessages}}, [&] {
      if (::unlink(ToSystemPath(source).c_str()) == 0) return true;
      err = errno;
      return false;
    });
  if (!moved) {
    RemoveQuietly(newPath);
    newPath.clear();
    return FailWithErrno(err);
  }
  return true;
}

bool IsDotName(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return !name.empty() && name.front() == '.';
}

std::vector<std::string> ListSubfolderNames(const std::string& folder) {
  std::vector<std::string> names;
  const std::string system = ToSystemPath(folder);
  DIR* dir = ::opendir(system.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFolder = ::lstat(JoinPath(system, name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool CountMessageFiles(const std::string& folder, int& count) {
  return CountFiles(folder, "*.eml", count);
}

int64_t CurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace SendDaemon
