// The calling thread's last platform error, in Windows numbering.
//
// Every failing call of the platform layer stores one code here, so callers that were
// written against Windows error codes (GetLastError, FormatMessage) keep working: they
// read the code right after the failure and turn it into a text with PlatformErrorText.
// The value is thread_local, so one thread never sees another's code and a new thread
// that happens to reuse an old thread id starts clean.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// Windows error numbers that the program tests for by value.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorNotSameDevice = 17;
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorWriteProtect = 19;
inline constexpr uint32_t kErrorWriteFault = 29;
inline constexpr uint32_t kErrorReadFault = 30;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorLockViolation = 33;
inline constexpr uint32_t kErrorHandleEof = 38;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorBrokenPipe = 109;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorFilenameTooLong = 206;
inline constexpr uint32_t kErrorFileTooLarge = 223;
inline constexpr uint32_t kErrorWaitTimeout = 258;
inline constexpr uint32_t kErrorDirectory = 267;
inline constexpr uint32_t kErrorOperationAborted = 995;
inline constexpr uint32_t kErrorIoDevice = 1117;
inline constexpr uint32_t kErrorFileCorrupt = 1392;
inline constexpr uint32_t kErrorCantResolveFilename = 1921;
inline constexpr uint32_t kErrorTimeout = 1460;

// Codes for errno values that have no Windows counterpart: this bit (the one Windows
// leaves to applications) plus the errno value.
inline constexpr uint32_t kErrnoCodeBit = 0x20000000u;

uint32_t GetLastPlatformError();
void SetLastPlatformError(uint32_t code);

// Maps an errno value to its Windows number, stores it as the last platform error and
// returns it. pathContext: the name in question is a folder path, so a missing entry is
// "path not found" (3) rather than "file not found" (2).
uint32_t PlatformErrorFromErrno(int err, bool pathContext = false);

// Whether the code reports a failure of the storage itself rather than of what was asked
// of it: the device full or over its quota, read-only or failing, access to the file or
// folder denied, a folder missing or a file where a folder belongs, the file size limit,
// or no file handle left. The same request succeeds once the storage is put right.
bool IsStorageFailureCode(uint32_t code);

// Our English description of a code (no trailing line break); "" when we have none.
// COM result codes that wrap a Windows code (0x8007xxxx) describe the wrapped code.
std::string PlatformErrorText(uint32_t code);

}  // namespace Platform

using Platform::GetLastPlatformError;
using Platform::IsStorageFailureCode;
using Platform::PlatformErrorFromErrno;
using Platform::PlatformErrorText;
using Platform::SetLastPlatformError;
