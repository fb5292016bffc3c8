// The program's exception type and the fixed texts of internal errors.
//
// Every failure that cannot be handled where it happens travels as a CVekException,
// thrown and caught by value/reference (catch (const CException& e)). CException is the
// common base of our exception family and sits on std::exception, so code that only
// knows the standard library still catches and prints it.
//
// Internal errors (conditions that should never arise) carry "unit(line)" and a fixed
// request to contact support, whose address is a build setting. Units whose line numbers
// are part of the program's documented texts pass them as constants (ThrowInternalError
// ("validation", 36)); everywhere else the ...Here forms take the source file's base name
// and line from SourceLocation.
//
// The Try... twins of throwing functions use TryInvoke: a CException becomes the calling
// thread's last-error text; anything else becomes the internal error of the twin's own
// unit and line. Either way the twin answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include "Platform/SourceLocation.h"
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Quillora/Shared/Utility/LastError.h"

class CException : public std::exception {
 public:
  CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;
  ~CException() override;

  // The text that describes the failure; "" when there is none.
  virtual std::string GetErrorMessage() const = 0;

  // Copies GetErrorMessage() with its terminating zero into buffer and answers true;
  // false without writing when buffer is null or smaller than the text plus one.
  // helpContext is never written.
  bool GetErrorMessage(char* buffer, size_t size, uint32_t* helpContext = nullptr) const;

  // Shows the message in a box of that style and returns the answer; an empty message
  // shows the string-table text fallbackId instead.
  virtual int ReportError(uint32_t style, uint32_t fallbackId) const;

  const char* what() const noexcept override;

 private:
  mutable std::string m_what;
};

class CVekException : public CException {
 public:
  explicit CVekException(std::string message = {}, uint32_t code = 0);

  const std::string& GetMessage() const { return m_message; }
  uint32_t GetCode() const { return m_code; }

  // Code 0: the message alone. Otherwise "message : (0xcode) description", the code in
  // lower-case hexadecimal, the description of the code ("" when there is none), every
  // line feed turned into a blank.
  std::string GetFullMessage() const;

  std::string GetErrorMessage() const override { return GetFullMessage(); }
  using CException::GetErrorMessage;

  // Without a message of its own the box shows the string-table text fallbackId, also
  // when a code is given (" : (0x5) Access is denied." alone tells the user nothing).
  int ReportError(uint32_t style, uint32_t fallbackId) const override;

 private:
  std::string m_message;
  uint32_t m_code;
};

// A failure of the program's own storage: one of its files or folders could not be
// written, read or made because of the storage itself (Platform::IsStorageFailureCode: a
// full disk, a read-only or failing device, access denied, a file where a folder
// belongs). Nothing in the data at hand is at fault, and the same work succeeds once the
// storage is put right: whoever catches it keeps the work for later instead of giving
// it up. Every catch of CVekException catches it too.
class CStorageException : public CVekException {
 public:
  using CVekException::CVekException;
};

// A code that IsStorageFailureCode accepts throws CStorageException, any other
// CVekException.
[[noreturn]] void ThrowVekException(const std::string& message, uint32_t code = 0);
// A file operation that failed just now: CStorageException when the platform's last error
// (GetLastPlatformError) is a storage failure, else CVekException. The code stays out of
// the text, which names the reason already.
[[noreturn]] void ThrowFileError(const std::string& message);
[[noreturn]] void ThrowVekExceptionFromResource(uint32_t stringId, uint32_t code = 0);

// "unit(line)": the place named in internal-error texts.
std::string FormatSourceLocation(std::string_view unit, int line);

// The source unit of a compiled-in path: its file name without folders and extension.
std::string SourceUnitName(std::string_view path);

// "unit(line) : An internal error has occurred. Please contact us at <support>. ..."
std::string InternalErrorText(std::string_view unit, int line);
// The same with "Invalid arguments have been passed to the function." after the first sentence.
std::string InvalidArgumentsErrorText(std::string_view unit, int line);

// The address that internal-error texts name.
std::string_view SupportAddress();

[[noreturn]] void ThrowInternalError(std::string_view unit, int line, uint32_t code = 0);
[[noreturn]] void ThrowInvalidArgumentsError(std::string_view unit, int line, uint32_t code = 0);

inline std::string InternalErrorTextHere(
    const SourceLocation& where = SourceLocation::current()) {
  return InternalErrorText(SourceUnitName(where.file_name()), static_cast<int>(where.line()));
}
inline std::string InvalidArgumentsErrorTextHere(
    const SourceLocation& where = SourceLocation::current()) {
  return InvalidArgumentsErrorText(SourceUnitName(where.file_name()), static_cast<int>(where.line()));
}
[[noreturn]] inline void ThrowInternalErrorHere(
    uint32_t code = 0, const SourceLocation& where = SourceLocation::current()) {
  ThrowInternalError(SourceUnitName(where.file_name()), static_cast<int>(where.line()), code);
}
[[noreturn]] inline void ThrowInvalidArgumentsErrorHere(
    uint32_t code = 0, const SourceLocation& where = SourceLocation::current()) {
  ThrowInvalidArgumentsError(SourceUnitName(where.file_name()), static_cast<int>(where.line()), code);
}

// format with its one "%s" replaced by the exception's GetErrorMessage() text (at most
// 1023 characters); "" when no exception is given. "%%" in format gives "%". The
// exception's text is inserted as it is, never read as a format.
std::string FormatExceptionMessage(std::string_view format, const CException* exception);

// Runs fn for a Try... twin. Answers true when fn returns normally (or fn's own answer
// when it returns bool). A CException is stored as the last-error text; any other
// exception becomes the internal error of unit and line. Either way the answer is false.
template <class Fn>
bool TryInvokeAt(std::string_view unit, int line, Fn&& fn) {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&&>, bool>) {
      return std::forward<Fn>(fn)();
    } else {
      std::forward<Fn>(fn)();
      return true;
    }
  } catch (const CException& e) {
    SetLastErrorFromException(e);
  } catch (...) {
    SetLastErrorText(InternalErrorText(unit, line));
  }
  return false;
}

// TryInvokeAt with the caller's source file and line.
template <class Fn>
bool TryInvoke(Fn&& fn, const SourceLocation& where = SourceLocation::current()) {
  return TryInvokeAt(SourceUnitName(where.file_name()), static_cast<int>(where.line()),
                     std::forward<Fn>(fn));
}
