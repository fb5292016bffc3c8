// Folder trees, unique names and the list of temporary folders.
#include "Quillora/Shared/Utility/Folders.h"

#include <cerrno>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

// err: what mkdir answered, which tells a storage failure (CStorageException) apart.
[[noreturn]] void ThrowCreateFolderFailed(std::string_view path, int err) {
  Platform::PlatformErrorFromErrno(err, true);
  ThrowFileError("Failed to create the directory \"" + std::string(path) + "\". Disk full?");
}

// The name of a new file or folder: the product of two numbers of 0 to 32767, as the
// names have always looked, drawn per thread so no generator state is shared; the
// product stays below 2^30, so it never overflows.
int UniqueNumber() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> part(0, 32767);
  const int first = part(generator);
  return first * part(generator);
}

}  // namespace

void CreateFolderTree(std::string_view path) {
  if (path.empty()) return;
  const std::string system = ToSystemPath(path);
  if (::mkdir(system.c_str(), 0700) == 0) return;
  const int err = errno;
  if (err == EEXIST) return;
  if (err != ENOENT) ThrowCreateFolderFailed(path, err);
  std::string trimmed = system;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string parent = GetFolderPath(trimmed);
  if (!GetFileName(trimmed).empty() && !parent.empty() && parent != trimmed) CreateFolderTree(parent);
  // The second try must succeed (or find the folder made meanwhile): anything else is a
  // failure, not the success an ignored result would report.
  if (::mkdir(system.c_str(), 0700) != 0 && errno != EEXIST) ThrowCreateFolderFailed(path, errno);
}

bool TryCreateFolderTree(std::string_view path) {
  return TryInvoke([&] { CreateFolderTree(path); });
}

bool DeleteFolderTree(std::string_view folder) {
  if (folder.empty()) {
    SetLastErrorFromCode(Platform::kErrorPathNotFound);
    return false;
  }
  if (!Platform::DeleteTree(ToSystemPath(folder))) {
    SetLastErrorFromCode(Platform::GetLastPlatformError());
    return false;
  }
  return true;
}

std::string CreateUniqueFolder(std::string_view parent) {
  CSafeMutex mutex(kUniqueNameMutexName);
  Platform::NamedMutexLock lock(mutex);
  for (;;) {
    const std::string path = JoinPath(parent, std::to_string(UniqueNumber()));
    if (PathExists(path)) continue;
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno == EEXIST) continue;
    // A missing parent is made first, as for any folder tree.
    CreateFolderTree(parent);
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno == EEXIST) continue;
    ThrowCreateFolderFailed(path, errno);
  }
}

bool TryCreateUniqueFolder(std::string_view parent, std::string& path) {
  return TryInvoke([&] { path = CreateUniqueFolder(parent); });
}

std::string CreateUniqueFile(std::string_view folder, std::string_view extension) {
  CSafeMutex mutex(kUniqueNameMutexName);
  Platform::NamedMutexLock lock(mutex);
  for (;;) {
    std::string name = std::to_string(UniqueNumber());
    if (!extension.empty()) name += '.' + std::string(extension);
    const std::string path = JoinPath(folder, name);
    if (PathExists(path)) continue;
    const int err = Platform::CreateNewFile(path);
    if (err == 0) return path;
    if (err == EEXIST) continue;
    ThrowSaveFileError(path);
  }
}

bool TryCreateUniqueFile(std::string_view folder, std::string_view extension, std::string& path) {
  return TryInvoke([&] { path = CreateUniqueFile(folder, extension); });
}

CTempFolderList::~CTempFolderList() {
  for (const std::string& folder : m_folders) RemoveFolder(folder);
  m_folders.clear();
}

void CTempFolderList::Add(std::string_view folder) { m_folders.emplace_back(folder); }

void CTempFolderList::RemoveFolder(const std::string& folder) {
  try {
    if (::rmdir(ToSystemPath(folder).c_str()) != 0) DeleteFolderTree(folder);
  } catch (...) {
    // A temporary folder that cannot be removed is left behind; nothing more to do here.
  }
}
