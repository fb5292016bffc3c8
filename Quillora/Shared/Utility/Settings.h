// The program-wide settings file "Solvej.cfg" in the data folder, and INI files in general.
//
// Every read goes to the file (Platform/ProfileFile.h), so a value that one thread writes
// is seen by the next read of another. Numbers are stored as decimal text; texts with
// three escapes: '\' as "\\", line feed as "\n", carriage return as "\r", so a value is
// always one line. A stored text is read at most 1023 bytes long.
//
// The passwords of the mail accounts, [MailServers] InPass and OutPass, never sit in the
// file in the clear: they are written in protected form (Platform/ProtectedText.h) and
// decoded when read. A plain password left by an earlier version still reads correctly and
// gets protected on the following write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One value of the settings file. Units that need a value declare a descriptor of their
// own; all descriptors of one key carry the same defaults.
struct CSettingKey {
  std::string_view section;
  std::string_view key;
  std::string_view defaultText;  // "" for numbers
  int32_t defaultNumber;         // 0 for texts
};

inline constexpr const char* kSettingsFileName = "Solvej.cfg";

// The data folder joined with kSettingsFileName.
std::string GetSettingsFilePath();

// The value read as a number; the default when the key is missing or empty.
int32_t ReadIntSetting(std::string_view section, std::string_view key, int32_t defaultValue);
int32_t ReadIntSettingByKey(const CSettingKey& key);

// The stored value with its escapes undone. A key that is absent yields the default (also
// unescaped); a key that is present but empty yields "" even when a default is given.
std::string ReadStringSetting(std::string_view section, std::string_view key,
                              std::string_view defaultValue);
std::string ReadStringSettingByKey(const CSettingKey& key);

// Escapes and writes the value. False, with the platform's last error (PlatformError.h),
// when the file cannot be written; most values may go unwritten (the caller then ignores
// the answer), but a caller that steers on its value must not.
bool WriteStringSetting(std::string_view value, std::string_view section, std::string_view key);
bool WriteIntSetting(int32_t value, std::string_view section, std::string_view key);
bool WriteIntSettingByKey(int32_t value, const CSettingKey& key);

// [Service] SubstituteName, "Friend" by default.
std::string GetSubstituteName();

// Like ReadStringSetting, but for an arbitrary INI file, and the default (taken literally,
// not unescaped) also stands in for a value that is present but empty.
std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
// WriteStringSetting on any INI file; false with "Error saving file" naming the file and
// the platform's reason as the last error (a storage failure when the reason is one).
bool WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value);

// The stored form of a text and back.
std::string EncodeSettingText(std::string_view text);
std::string DecodeSettingText(std::string_view stored);
