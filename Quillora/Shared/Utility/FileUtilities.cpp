// Whole text files, counts, creation times and copies over the platform's file calls.
#include "Quillora/Shared/Utility/FileUtilities.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileDescriptor.h"
#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

// Reads the code the platform layer stored last, so it must run before any other platform call can
// replace it. A code without a text gives "Unknown error", so a message built from it never ends
// in an empty reason.
std::string FailureReason() {
  std::string reason = Platform::PlatformErrorText(Platform::GetLastPlatformError());
  return reason.empty() ? "Unknown error" : reason;
}

// Carries the platform layer's stored code over into the last error. The result is always false,
// so a caller can fail in one expression: "call || FailWithPlatformError()" reaches it only when
// the call returned false.
bool FailWithPlatformError() {
  SetLastErrorFromCode(Platform::GetLastPlatformError());
  return false;
}

// Stores errno right after the open, before another call can change it, but does not set the last
// error: the caller tests the descriptor and then calls FailWithPlatformError. The mode 0600
// matters only when the flags hold O_CREAT.
int OpenOrFail(std::string_view path, int flags) {
  const int fd = ::open(ToSystemPath(path).c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) Platform::PlatformErrorFromErrno(errno);
  return fd;
}

// Source and target open at once must be two files: copying a file's tail onto itself
// would empty it before the first read, and appending a file to itself would read what
// it has just written until the disk is full. Refused as the sharing violation that a
// second open of a file in use is.
bool IsSameOpenFile(int first, int second) {
  struct stat a {};
  struct stat b {};
  // If either file cannot be measured, the answer is true, so the caller refuses the copy; the
  // stored code is then that of fstat, not the sharing violation.
  if (::fstat(first, &a) != 0 || ::fstat(second, &b) != 0) {
    Platform::PlatformErrorFromErrno(errno);
    return true;
  }
  // Inode numbers are unique only within one device, so both must match. Comparing open
  // descriptors instead of paths also catches hard and symbolic links.
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
  Platform::SetLastPlatformError(Platform::kErrorSharingViolation);
  return true;
}

}  // namespace

std::string SaveFileErrorText(std::string_view path) {
  return "Error saving file \"" + std::string(path) + "\": " + FailureReason();
}

std::string ReadFileErrorText(std::string_view path) {
  return "Error reading file \"" + std::string(path) + "\": " + FailureReason();
}

void ThrowSaveFileError(std::string_view path) { ThrowFileError(SaveFileErrorText(path)); }

void ThrowReadFileError(std::string_view path) { ThrowFileError(ReadFileErrorText(path)); }

void ThrowRemoveFolderError(std::string_view path) {
  ThrowFileError("Error removing folder \"" + std::string(path) + "\": " + FailureReason());
}

void SetLastErrorToSaveFileError(std::string_view path) { SetLastFileErrorText(SaveFileErrorText(path)); }

void SetLastErrorToReadFileError(std::string_view path) { SetLastFileErrorText(ReadFileErrorText(path)); }

void WriteTextFile(std::string_view text, std::string_view path) {
  if (!Platform::WriteWholeFile(ToSystemPath(path), Platform::ToCrLf(text))) ThrowSaveFileError(path);
}

bool TryWriteTextFile(std::string_view text, std::string_view path) {
  return TryInvoke([&] { WriteTextFile(text, path); });
}

std::string ReadTextFile(std::string_view path) {
  std::string bytes;
  if (!Platform::ReadWholeFile(ToSystemPath(path), bytes)) ThrowReadFileError(path);
  return Platform::FromCrLf(bytes);
}

bool TryReadTextFile(std::string_view path, std::string& text) {
  // The text is assigned only after the read has succeeded, so a failed read leaves the caller's
  // string as it was.
  return TryInvoke([&] { text = ReadTextFile(path); });
}

bool IsPathThere(std::string_view path) {
  struct stat info {};
  // stat follows symbolic links, so a link whose target is gone counts as nothing there.
  if (::stat(ToSystemPath(path).c_str(), &info) == 0) return true;
  // Only these say that nothing is there; any other failure says nothing either way.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  PlatformErrorFromErrno(errno);
  ThrowReadFileError(path);
}

bool CopyShippedFileIfMissing(std::string_view shippedPath, std::string_view target) {
  try {
    if (PathExists(target)) return true;
    std::string text;
    // The text passes through both line-end conversions, so this is not a byte copy: a shipped
    // "a\nb" arrives as "a\r\nb".
    return TryReadTextFile(shippedPath, text) && TryWriteTextFile(text, target);
  } catch (...) {
    return false;
  }
}

bool CountFiles(std::string_view folder, std::string_view pattern, int& count) {
  if (!IsDirectory(folder)) {
    SetLastErrorText(std::string("Path is not directory"));
    return false;
  }
  // Set only after the folder check: a path that is no folder leaves the caller's count untouched,
  // while a folder that cannot be opened leaves 0.
  count = 0;
  DIR* dir = ::opendir(ToSystemPath(folder).c_str());
  if (dir == nullptr) {
    Platform::PlatformErrorFromErrno(errno, true);
    return FailWithPlatformError();
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // These two would match a pattern such as "*" and add 2 to the count. Subfolders do count: a
    // folder holding a.txt and a subfolder gives 2 for "*".
    if (name == "." || name == "..") continue;
    if (Platform::MatchNamePattern(name, pattern)) ++count;
  }
  ::closedir(dir);
  return true;
}

bool GetFileCreationTime(std::string_view path, int64_t& time) {
  return Platform::GetCreationTime(ToSystemPath(path), time) || FailWithPlatformError();
}

bool SetFileCreationTime(std::string_view path, int64_t time) {
  return Platform::SetCreationTime(ToSystemPath(path), time) || FailWithPlatformError();
}

bool CopyFileStream(int sourceFd, int targetFd) {
  return Platform::CopyDescriptor(sourceFd, targetFd) || FailWithPlatformError();
}

// The source is opened first, so a missing source neither creates nor changes the target. Offset 0
// copies the whole file, as SaveEventLogAs does; with a source of 1000 bytes and offset 831, the
// last 169 are copied.
bool CopyFileTail(std::string_view sourcePath, int64_t offset, std::string_view targetPath) {
  Platform::FileDescriptor source(OpenOrFail(sourcePath, O_RDONLY));
  if (!source.IsOpen()) return FailWithPlatformError();
  // Truncated only once it is known to be another file than the source.
  Platform::FileDescriptor target(OpenOrFail(targetPath, O_WRONLY | O_CREAT));
  if (!target.IsOpen()) return FailWithPlatformError();
  if (IsSameOpenFile(source.Get(), target.Get())) return FailWithPlatformError();
  // From here on the target's old content is gone, and a later failure does not remove the target;
  // TrimEventLog therefore unlinks its copy itself.
  if (::ftruncate(target.Get(), 0) != 0) {
    Platform::PlatformErrorFromErrno(errno);
    return FailWithPlatformError();
  }
  if (::lseek(source.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    Platform::PlatformErrorFromErrno(errno);
    return FailWithPlatformError();
  }
  return CopyFileStream(source.Get(), target.Get());
}

bool AppendFile(std::string_view sourcePath, std::string_view targetPath) {
  Platform::FileDescriptor source(OpenOrFail(sourcePath, O_RDONLY));
  if (!source.IsOpen()) return FailWithPlatformError();
  // Without O_CREAT a missing target is a failure, not a new file. O_APPEND puts each write at the
  // end, so no seek is needed.
  Platform::FileDescriptor target(OpenOrFail(targetPath, O_WRONLY | O_APPEND));
  if (!target.IsOpen()) return FailWithPlatformError();
  if (IsSameOpenFile(source.Get(), target.Get())) return FailWithPlatformError();
  return CopyFileStream(source.Get(), target.Get());
}
