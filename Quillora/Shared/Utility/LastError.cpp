// Per-thread last-error texts.
#include "Quillora/Shared/Utility/LastError.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/MessageBox.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

// thread_local rather than a map keyed by thread id: ids are reused by later threads,
// and a per-thread object needs no lock.
thread_local std::string t_lastError;
// Counts only together with a non-empty t_lastError, so readers go through
// IsLastErrorStorageFailure() rather than test this mark alone.
thread_local bool t_storageFailure = false;

// The longest exception text that is kept, as the fixed reading buffer always did.
constexpr size_t kMaxExceptionText = 1023;

void ReplaceLineBreaks(std::string& text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
}

}  // namespace

void SetLastErrorText(const char* format, ...) {
  t_storageFailure = false;
  if (format == nullptr || *format == '\0') {
    t_lastError.clear();
    return;
  }
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so it works on a copy and leaves args untouched
  // for the pass that writes.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    t_lastError = format;  // an unusable format is still better shown than lost
  } else {
    // One byte more than the measured length, because vsnprintf also writes a terminating NUL. For
    // "abc" the length is 3, the buffer 4 bytes, and the resize below takes the NUL off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    t_lastError = std::move(text);
  }
  va_end(args);
}

void SetLastErrorText(const std::string& text) {
  t_lastError = text;
  t_storageFailure = false;
}

void SetLastFileErrorText(const std::string& text) {
  t_lastError = text;
  // The platform code is read here rather than passed in, so call this directly after the failed
  // operation, before other platform work can replace the code.
  t_storageFailure = Platform::IsStorageFailureCode(Platform::GetLastPlatformError());
}

void ClearLastErrorText() {
  t_lastError.clear();
  t_storageFailure = false;
}

std::string GetLastErrorText() { return t_lastError; }

bool HasLastErrorText() { return !t_lastError.empty(); }

void SetLastErrorFromException(const CException* exception) {
  if (exception == nullptr) return;
  std::string text = exception->GetErrorMessage();
  if (text.empty()) return;
  // The cut comes before the line breaks are replaced; that replacement swaps byte for byte, so
  // the limit still holds afterwards.
  if (text.size() > kMaxExceptionText) text.resize(kMaxExceptionText);
  ReplaceLineBreaks(text);
  t_lastError = std::move(text);
  // The check looks at the object's real type, so a CStorageException passed as a plain
  // CException, or a class derived from it, still sets the mark.
  t_storageFailure = dynamic_cast<const CStorageException*>(exception) != nullptr;
}

void SetLastErrorFromException(const CException& exception) { SetLastErrorFromException(&exception); }

void SetLastErrorFromCode(uint32_t code) {
  t_lastError = GetWin32ErrorText(code);
  t_storageFailure = Platform::IsStorageFailureCode(code);
}

void SetLastErrorToInternalError(std::string_view unit, int line) {
  SetLastErrorText(InternalErrorText(unit, line));
}

void SetLastErrorToInvalidArguments(std::string_view unit, int line) {
  SetLastErrorText(InvalidArgumentsErrorText(unit, line));
}

bool IsLastErrorStorageFailure() { return t_storageFailure && !t_lastError.empty(); }

// The mark is taken through IsLastErrorStorageFailure(), so a state saved with an empty text
// carries false.
LastErrorState GetLastErrorState() { return {t_lastError, IsLastErrorStorageFailure()}; }

void SetLastErrorState(const LastErrorState& state) {
  t_lastError = state.text;
  t_storageFailure = state.storageFailure;
}

void ThrowLastError() {
  if (IsLastErrorStorageFailure()) throw CStorageException(t_lastError);
  throw CVekException(t_lastError);
}

void ShowLastErrorText() {
  const std::string text = t_lastError.empty() ? "No error description available" : t_lastError;
  AppMessageBox(text, Platform::MB_OK);
}

std::string GetWin32ErrorText(uint32_t code) {
  if (code == 0) return {};
  // Room enough for a 32-bit code: "0x", at most eight digits and the NUL take 11 bytes.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
  std::string description = Platform::PlatformErrorText(code);
  if (description.empty()) return hex;
  // With code 5 and the description "Denied" this gives "Denied (0x5)".
  std::string text = description + " (" + hex + ")";
  ReplaceLineBreaks(text);
  return text;
}
