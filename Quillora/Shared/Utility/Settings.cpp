// Settings file reads and writes, the text escapes, and the protected password keys.
#include "Quillora/Shared/Utility/Settings.h"

#include <array>

#include "Platform/AsciiCase.h"
#include "Platform/PlatformError.h"
#include "Platform/ProfileFile.h"
#include "Platform/ProtectedText.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

constexpr CSettingKey kSubstituteName{"Service", "SubstituteName", "Friend", 0};

// Keys whose values are mail-account passwords.
constexpr std::array<CSettingKey, 2> kPasswordKeys{{
    {"MailServers", "InPass", "", 0},
    {"MailServers", "OutPass", "", 0},
}};

// Both parts are compared without regard to case, so "mailservers" / "INPASS" gets the same
// protection as the spelling in the table. ReadStringSetting and WriteStringSetting both decide
// through this test and must go on agreeing, or a value would be written in one form and read in
// the other.
bool IsPasswordKey(std::string_view section, std::string_view key) {
  for (const CSettingKey& password : kPasswordKeys)
    if (Platform::EqualsNoCase(section, password.section) && Platform::EqualsNoCase(key, password.key))
      return true;
  return false;
}

}  // namespace

// The backslash must be escaped along with the line breaks. Otherwise a text that really holds a
// backslash followed by "n", as in C:\new, would come back with a line feed in it; stored as
// C:\\new it survives the round trip.
std::string EncodeSettingText(std::string_view text) {
  std::string stored;
  stored.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': stored += "\\\\"; break;
      case '\n': stored += "\\n"; break;
      case '\r': stored += "\\r"; break;
      default: stored += c;
    }
  }
  return stored;
}

// Each escape is consumed as a pair from left to right, so a stored \\n yields a backslash and the
// letter n, not a line feed. Separate replacement passes over the whole text would confuse the
// two.
std::string DecodeSettingText(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != '\\') {
      text += stored[i];
      continue;
    }
    if (++i == stored.size()) break;  // a lone backslash at the end is dropped
    switch (stored[i]) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      default: text += stored[i];  // "\\" gives '\', "\x" gives 'x'
    }
  }
  return text;
}

// GetAppDataFolder creates the folder on its first successful call and throws when it cannot be
// located, so the reads and writes of settings can throw too, even those that report failure
// through a bool.
std::string GetSettingsFilePath() { return JoinPath(GetAppDataFolder(), kSettingsFileName); }

int32_t ReadIntSetting(std::string_view section, std::string_view key, int32_t defaultValue) {
  return Platform::GetProfileInt(GetSettingsFilePath(), section, key, defaultValue);
}

int32_t ReadIntSettingByKey(const CSettingKey& key) {
  return ReadIntSetting(key.section, key.key, key.defaultNumber);
}

std::string ReadStringSetting(std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
  const auto stored = Platform::ReadProfileValue(GetSettingsFilePath(), section, key);
  // The cut comes before the decoding, so the limit counts escaped bytes. If it falls between a
  // backslash and its letter, the backslash is left alone at the end and DecodeSettingText drops
  // it.
  if (!stored) return DecodeSettingText(defaultValue.substr(0, Platform::kProfileValueLimit));
  // A protected password is returned without DecodeSettingText because WriteStringSetting protects
  // the raw value; decoding it would eat the backslashes of a password. A plain password fails the
  // second test and is decoded below like other texts.
  if (IsPasswordKey(section, key) && Platform::IsProtectedText(*stored)) {
    if (auto password = Platform::TryUnprotectText(*stored)) return std::move(*password);
    WriteEventLog(LOG_WARNING, std::string(Platform::kUnreadablePasswordWarning));
    // The caller sees the same "" as for an empty password; only the event log tells the two
    // apart.
    return {};
  }
  return DecodeSettingText(*stored);
}

std::string ReadStringSettingByKey(const CSettingKey& key) {
  return ReadStringSetting(key.section, key.key, key.defaultText);
}

bool WriteStringSetting(std::string_view value, std::string_view section, std::string_view key) {
  const std::string path = GetSettingsFilePath();
  // An empty password skips this branch and is stored as an empty value, which is how a password
  // is cleared.
  if (IsPasswordKey(section, key) && !value.empty()) {
    const auto previous = Platform::ReadProfileValue(path, section, key);
    const auto stored =
        Platform::ProtectText(value, Platform::kProfileValueLimit, previous.value_or(std::string()));
    // Without a protected form the password is not written at all, never in the clear.
    return stored && Platform::WriteProfileString(path, section, key, *stored);
  }
  return Platform::WriteProfileString(path, section, key, EncodeSettingText(value));
}

// Decimal digits and a minus sign pass through the escaping unchanged, so ReadIntSetting can read
// the number without decoding it.
bool WriteIntSetting(int32_t value, std::string_view section, std::string_view key) {
  return WriteStringSetting(std::to_string(value), section, key);
}

bool WriteIntSettingByKey(int32_t value, const CSettingKey& key) {
  return WriteIntSetting(value, key.section, key.key);
}

std::string GetSubstituteName() { return ReadStringSettingByKey(kSubstituteName); }

std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
  const auto stored = Platform::ReadProfileValue(ToSystemPath(file), section, key);
  // Emptiness is judged on the stored text, before decoding: a value consisting of one lone
  // backslash decodes to "" and is returned as such, not replaced by the default.
  if (!stored || stored->empty()) return std::string(defaultValue);
  return DecodeSettingText(*stored);
}

bool WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) {
  // The write gets the path in system form, while the error below names the file as the caller
  // spelled it. Keep the two steps adjacent: another platform call in between could replace the
  // reason that the error reports.
  if (Platform::WriteProfileString(ToSystemPath(file), section, key, EncodeSettingText(value)))
    return true;
  // The reason alone ("There is not enough space on the disk.") would not tell which of
  // the program's files the user must see to.
  SetLastErrorToSaveFileError(file);
  return false;
}
