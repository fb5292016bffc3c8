// Per-thread last platform error: errno mapping and our own texts for the codes used.
#include "Platform/PlatformError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform {
namespace {

// Turns errno values into Windows error numbers, keeps the latest one for each thread, and turns
// numbers back into English text. An errno goes through MapErrno and the result is stored in this
// variable; a caller that already has a Windows number stores it directly. The classification and
// text functions work only on the code they are given and never touch the stored one. Reading does
// not clear the value, so it stays until the same thread stores another, and it tells something
// only right after a reported failure.
thread_local uint32_t t_lastError = kErrorSuccess;

// One row of the text table. The text points to a string literal, so rows need no cleanup and can
// be constexpr.
struct CodeText {
  uint32_t code;
  const char* text;
};

// Our own wording; only the codes that the mapping below produces and that callers test.
constexpr CodeText kCodeTexts[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorTooManyOpenFiles, "The system cannot open the file."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorNotSameDevice, "The system cannot move the file to a different disk drive."},
    {kErrorNoMoreFiles, "There are no more files."},
    {kErrorWriteProtect, "The media is write protected."},
    {kErrorWriteFault, "The system cannot write to the specified device."},
    {kErrorReadFault, "The system cannot read from the specified device."},
    {kErrorSharingViolation,
     "The process cannot access the file because it is being used by another process."},
    {kErrorLockViolation,
     "The process cannot access the file because another process has locked a portion of the file."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorNotSupported, "The request is not supported."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrorDirNotEmpty, "The directory is not empty."},
    {kErrorBusy, "The requested resource is in use."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorFilenameTooLong, "The filename or extension is too long."},
    {kErrorFileTooLarge, "The file size exceeds the limit allowed and cannot be saved."},
    {kErrorWaitTimeout, "The wait operation timed out."},
    {kErrorDirectory, "The directory name is invalid."},
    {kErrorOperationAborted,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {kErrorIoDevice, "The request could not be performed because of an I/O device error."},
    {kErrorFileCorrupt, "The file or directory is corrupted and unreadable."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorCantResolveFilename, "The name of the file cannot be resolved by the system."},
};

// Pure translation that stores nothing. Several errno values may share one Windows number, so the
// original errno cannot be recovered from a mapped result.
uint32_t MapErrno(int err, bool pathContext) {
  switch (err) {
    case 0: return kErrorSuccess;
    // ENOENT alone does not tell whether a file or a folder is missing, so the caller's flag
    // decides. The choice matters later: IsStorageFailureCode accepts 3 but not 2.
    case ENOENT: return pathContext ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EEXIST: return kErrorAlreadyExists;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case EAGAIN: return kErrorLockViolation;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EXDEV: return kErrorNotSameDevice;
    case EROFS: return kErrorWriteProtect;
    case EINVAL: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case EFBIG: return kErrorFileTooLarge;
    case ETIMEDOUT: return kErrorTimeout;
    case ECANCELED: return kErrorOperationAborted;
    case EIO: return kErrorIoDevice;
    case ELOOP: return kErrorCantResolveFilename;
    case ENOSYS:
    case EOPNOTSUPP: return kErrorNotSupported;
    // The bit keeps a raw errno apart from the Windows numbers. EINTR, 4 on Linux, becomes
    // 0x20000004; as a plain 4 it would read as too many open files.
    default: return kErrnoCodeBit | static_cast<uint32_t>(err);
  }
}

}  // namespace

uint32_t GetLastPlatformError() { return t_lastError; }

void SetLastPlatformError(uint32_t code) { t_lastError = code; }

// Overwrites the stored code on every call, also for err 0, which stores success. Callers pass
// errno as an argument, so it is read before anything here can change it.
uint32_t PlatformErrorFromErrno(int err, bool pathContext) {
  const uint32_t code = MapErrno(err, pathContext);
  t_lastError = code;
  return code;
}

// Works on mapped codes, so the mapping decides what counts: EDQUOT arrives as disk full and
// ENOTDIR as path not found, and both give true. Codes carrying kErrnoCodeBit, and wrapped
// 0x8007xxxx codes, match no case and give false.
bool IsStorageFailureCode(uint32_t code) {
  switch (code) {
    case kErrorPathNotFound:
    case kErrorTooManyOpenFiles:
    case kErrorAccessDenied:
    case kErrorWriteProtect:
    case kErrorWriteFault:
    case kErrorReadFault:
    case kErrorDiskFull:
    case kErrorFileTooLarge:
    case kErrorIoDevice:
      return true;
    default:
      return false;
  }
}

std::string PlatformErrorText(uint32_t code) {
  // A COM result code of the Win32 facility carries a Windows code in its low word.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
  // Runs after the unwrapping above, so 0x80070005 is looked up as 5 and gives "Access is denied."
  for (const CodeText& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  // Undoes the default case of MapErrno: the high half must be exactly the marker bit, and the low
  // 16 bits are the errno value.
  if ((code & 0xFFFF0000u) == kErrnoCodeBit) {
    // strerrordesc_np is the untranslated English text, whatever the locale.
    const char* text = strerrordesc_np(static_cast<int>(code & 0xFFFFu));
    // The system's descriptions have no final full stop, so one is added to match the table. An
    // unknown errno gives null and falls through to the empty result.
    if (text != nullptr) return std::string(text) + ".";
  }
  return {};
}

}  // namespace Platform
