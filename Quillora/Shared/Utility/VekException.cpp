// The program's exception type, internal-error texts and exception formatting.
#include "Quillora/Shared/Utility/VekException.h"

#include <cstdio>
#include <cstring>

#include "Platform/PlatformError.h"
#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

#ifndef QUILLORA_SUPPORT_ADDRESS
// Builds the texts of failures, throws them under the right type and turns them back into
// something to show. The internal-error and resource helpers compose or load a text and pass it to
// ThrowVekException, where the code picks the storage type or the plain one; ThrowFileError picks
// by the platform's last error instead. On the catching side, what(), the buffer copy and
// FormatExceptionMessage all go through the virtual GetErrorMessage, so a derived class supplies
// its text in one place.
#define QUILLORA_SUPPORT_ADDRESS "support@quillora.invalid"
#endif

namespace {

constexpr size_t kMaxExceptionText = 1023;

std::string Hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(code));
  return text;
}

std::string SupportSentence() {
  std::string sentence = "Please contact us at ";
  sentence += QUILLORA_SUPPORT_ADDRESS;
  sentence += ". Please refer to the product name and version.";
  return sentence;
}

}  // namespace

CException::~CException() = default;

// The size must count the terminating zero: "abc" fits a buffer of 4, while 3 gives false and
// leaves the buffer alone.
bool CException::GetErrorMessage(char* buffer, size_t size, uint32_t* /*helpContext*/) const {
  const std::string text = GetErrorMessage();
  if (buffer == nullptr || size < text.size() + 1) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

int CException::ReportError(uint32_t style, uint32_t fallbackId) const {
  const std::string text = GetErrorMessage();
  return AppMessageBox(text.empty() ? Platform::LoadResourceString(fallbackId) : text, style);
}

// The pointer leads into m_what, so it holds only until the next what() on this object or the
// object's end.
const char* CException::what() const noexcept {
  try {
    m_what = GetErrorMessage();
  } catch (...) {
    // what() must not throw; an old or empty text is the best left to give.
  }
  return m_what.c_str();
}

CVekException::CVekException(std::string message, uint32_t code)
    : m_message(std::move(message)), m_code(code) {}

// "Cannot open" with code 5 becomes "Cannot open : (0x5) " plus the platform's text. With code 0
// the early return keeps line feeds in the message.
std::string CVekException::GetFullMessage() const {
  if (m_code == 0) return m_message;
  std::string text = m_message + " : (" + Hex(m_code) + ") " + Platform::PlatformErrorText(m_code);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

int CVekException::ReportError(uint32_t style, uint32_t fallbackId) const {
  if (m_message.empty()) return AppMessageBox(Platform::LoadResourceString(fallbackId), style);
  return AppMessageBox(GetFullMessage(), style);
}

// Two throw statements are needed because a throw takes the static type of its expression, and
// handlers tell the storage failure by that type.
void ThrowVekException(const std::string& message, uint32_t code) {
  if (Platform::IsStorageFailureCode(code)) throw CStorageException(message, code);
  throw CVekException(message, code);
}

// Call this straight after the failed operation: another platform call in between may replace the
// last error that picks the type.
void ThrowFileError(const std::string& message) {
  if (Platform::IsStorageFailureCode(Platform::GetLastPlatformError())) throw CStorageException(message);
  throw CVekException(message);
}

void ThrowVekExceptionFromResource(uint32_t stringId, uint32_t code) {
  ThrowVekException(Platform::LoadResourceString(stringId), code);
}

std::string FormatSourceLocation(std::string_view unit, int line) {
  return std::string(unit) + "(" + std::to_string(line) + ")";
}

// "engine/Foo.cpp" gives "Foo" and "a.b.cpp" gives "a.b". A name whose only dot comes first, such
// as ".cpp", stays whole.
std::string SourceUnitName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && dot != 0) path = path.substr(0, dot);
  return std::string(path);
}

std::string InternalErrorText(std::string_view unit, int line) {
  return FormatSourceLocation(unit, line) + " : An internal error has occurred. " + SupportSentence();
}

std::string InvalidArgumentsErrorText(std::string_view unit, int line) {
  return FormatSourceLocation(unit, line) +
         " : An internal error has occurred. Invalid arguments have been passed to the function. " +
         SupportSentence();
}

std::string_view SupportAddress() { return QUILLORA_SUPPORT_ADDRESS; }

void ThrowInternalError(std::string_view unit, int line, uint32_t code) {
  ThrowVekException(InternalErrorText(unit, line), code);
}

void ThrowInvalidArgumentsError(std::string_view unit, int line, uint32_t code) {
  ThrowVekException(InvalidArgumentsErrorText(unit, line), code);
}

std::string FormatExceptionMessage(std::string_view format, const CException* exception) {
  if (exception == nullptr) return {};
  std::string text = exception->GetErrorMessage();
  if (text.size() > kMaxExceptionText) text.resize(kMaxExceptionText);
  std::string result;
  result.reserve(format.size() + text.size());
  bool inserted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        result += '%';
        ++i;
        continue;
      }
      // Only the first "%s" takes the text: "%s, %s" with "disk full" gives "disk full, %s".
      if (format[i + 1] == 's' && !inserted) {
        result += text;
        inserted = true;
        ++i;
        continue;
      }
    }
    // A "%" at the very end, or before any other letter, arrives here and is copied unchanged.
    result += format[i];
  }
  return result;
}
