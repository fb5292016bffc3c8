// The event log "log.txt" in the data folder: one dated, levelled line per entry, appended
// by every thread of the program.
//
// A line is the ctime text of now padded to 26 characters, the level tag padded to 14,
// "(n) " when the writing thread holds a job number, and the message with its line breaks
// removed and its bytes made valid UTF-8 (ValidUtf8.h: a raw 8-bit byte of a received
// header is read as Windows-1252); on disk it ends with CR LF. The settings [Service]
// EnableLogging and LogErrorsOnly and [Execution] DebugMode decide which entries are
// written; a change this process writes applies from the next entry (so one made on the
// GUI thread applies at once), a change of the file by another program within a tenth of
// a second. Writes, trims, copies and size queries hold the log mutex
// "Brandvik.Quillora.3.Log"; the settings are read and the application's line hook
// (Shell::OnLogLine) is called outside it.
//
// Writing never throws and never reports: an entry that cannot be written is lost.
// WriteEventLog(level, format, ...) is printf-style and checked at compile time; texts
// from exceptions, the system or a server go through the std::string overload, which
// takes them as they are, never as a format.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "Quillora/Shared/Utility/Folders.h"

enum LogLevel {
  LOG_WARNING = 0,
  LOG_ERROR = 1,
  LOG_FATAL = 2,
  LOG_INFO = 3,
  LOG_DEBUG = 4,
  LOG_DEBUGLVL2 = 5,
};

inline constexpr const char* kEventLogMutexName = "Brandvik.Quillora.3.Log";

// "[WARNING]" ... "[DEBUGLVL2]"; "" for any other number.
std::string_view GetLogLevelTag(int level);

[[gnu::format(printf, 2, 3)]] void WriteEventLog(int level, const char* format, ...);
void WriteEventLog(int level, const std::string& message);
// The format is the string-table text of that number.
void WriteEventLogFromResource(int level, uint32_t stringId, ...);

// Whether an entry of that level would be written under the current settings.
bool IsEventLogLevelEnabled(int level);

// One line as written (ending with one line feed): time text, tag, job number when
// jobNumber is not empty, message without CR and LF, all of it valid UTF-8.
std::string FormatEventLogLine(int level, std::string_view message, std::time_t now,
                               std::string_view jobNumber);

// The clock of the log lines; nullptr goes back to the system clock. For tests.
void SetEventLogClock(std::time_t (*clock)());

// The data folder joined with "log.txt".
std::string GetEventLogPath();
CSafeMutex& GetEventLogMutex();

// Shortens the log to at most about maxSize bytes, keeping whole lines from the end;
// 0 empties it. Nothing when the log cannot be opened.
void TrimEventLog(int32_t maxSize);
// Copies the log to target, replacing it. Throws CVekException "Error saving the log file"
// with the platform's error code.
void SaveEventLogAs(std::string_view target);
// The log's length in bytes (low 32 bits); 0 when it cannot be opened.
uint32_t GetEventLogSize();
