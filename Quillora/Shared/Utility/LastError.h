// The calling thread's last-error text.
//
// Functions that answer false on failure leave a readable text here; the caller reads it
// right after to log, show or rethrow it. Each thread has its own text (thread_local), so
// the GUI thread and the mail-processing thread never see each other's errors.
//
// Beside the text the thread keeps whether it reports a failure of the program's own
// storage (CStorageException, IsStorageFailureCode), so that a failure that travels as
// false and a text, and is thrown again further up (ThrowLastError), is still known for
// what it is. Only the functions that say so set that mark; every other one clears it.
//
// SetLastErrorText(format, ...) is printf-style and checked at compile time. Texts that
// come from an exception, the system or a server must never be used as a format: pass
// them as std::string to the plain-text overload, which stores them verbatim.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CException;

// Formats and stores the text. (An empty text clears it: use ClearLastErrorText().)
[[gnu::format(printf, 1, 2)]] void SetLastErrorText(const char* format, ...);
// Stores text as it is.
void SetLastErrorText(const std::string& text);

// Stores text as it is, as a failure of a file operation whose cause the platform layer
// reported just now: a storage failure when GetLastPlatformError says so.
void SetLastFileErrorText(const std::string& text);

void ClearLastErrorText();
std::string GetLastErrorText();
bool HasLastErrorText();

// The exception's message (at most 1023 characters), line feeds and carriage returns
// turned into blanks, a storage failure for a CStorageException; nothing changes for a
// null exception or an empty message.
void SetLastErrorFromException(const CException* exception);
void SetLastErrorFromException(const CException& exception);

// GetWin32ErrorText(code) stored as it is, a storage failure when the code is one; code
// 0 clears the text.
void SetLastErrorFromCode(uint32_t code);

// The internal-error texts of VekException.h, stored as the last error.
void SetLastErrorToInternalError(std::string_view unit, int line);
void SetLastErrorToInvalidArguments(std::string_view unit, int line);

// Whether the last-error text reports a failure of the program's own storage.
bool IsLastErrorStorageFailure();

// The last error whole, its text with its mark, to be put back after work that may
// change it (a clean-up after the failure), or to carry it to another thread.
struct LastErrorState {
  std::string text;
  bool storageFailure = false;
};
LastErrorState GetLastErrorState();
void SetLastErrorState(const LastErrorState& state);

// Throws the last-error text: as CStorageException when it reports a storage failure,
// else as CVekException.
[[noreturn]] void ThrowLastError();

// Shows the text in a box with an OK button, or "No error description available".
void ShowLastErrorText();

// "" for 0; otherwise "description (0xcode)", the code in lower-case hexadecimal and line
// breaks of the description turned into blanks; "0xcode" alone without a description.
// A COM result code of the Win32 facility is described by its Windows code.
std::string GetWin32ErrorText(uint32_t code);
