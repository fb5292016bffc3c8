// The key-by-key INI file of an account or of the daemon.
#include "Quillora/Shared/SendDaemon/Configuration.h"

#include "Platform/AsciiCase.h"
#include "Platform/PlatformError.h"
#include "Platform/ProfileFile.h"
#include "Platform/ProtectedText.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"

namespace SendDaemon {
namespace {

// Reads and writes single values of one INI section, with passwords sealed in the file and clear
// to the caller. Get takes a value from a snapshot's held map or else from the file, then unseals
// it if it is a sealed password. Set checks the key, makes the folder, seals a password, ends any
// hold, writes and notifies; the first step that fails ends the call, so observers hear only of
// values that were written.
constexpr const char* kUnit = "Configuration";
constexpr int kGetInvalidKeyLine = 74;
constexpr int kSetInvalidKeyLine = 117;
constexpr const char* kSection = "Configuration";

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPasswordKey(const std::string& key) { return key == "Password" || key == "PopPassword"; }

}  // namespace

CConfiguration::~CConfiguration() { DetachAll(); }

bool CConfiguration::IsValidKey(const std::string& key) {
  if (key.empty() || !IsAsciiLetter(key.front())) return false;
  // "DnsPort" passes, "2nd" and "Dns_Port" do not. Characters with a meaning in an INI file, such
  // as '=' or '[', are thus kept out of key names.
  for (char c : key)
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return false;
  return true;
}

bool CConfiguration::Get(const std::string& key, std::string& value) const {
  if (!IsValidKey(key)) {
    SetLastErrorToInvalidArguments(kUnit, kGetInvalidKeyLine);
    return false;
  }
  if (m_held) {
    // As ReadIniString answers: a missing and an empty value both read as "".
    const auto found = m_held->find(Platform::FoldAscii(key));
    // The held values are the section's stored text, so the settings escapes are undone here.
    value = found == m_held->end() ? std::string() : DecodeSettingText(found->second);
  } else {
    value = ReadIniString(m_filePath, kSection, key, "");
  }
  if (IsPasswordKey(key) && Platform::IsProtectedText(value)) value = Platform::UnprotectText(value);
  return true;
}

CConfiguration CConfiguration::Snapshot() const {
  CConfiguration snapshot(m_filePath);
  snapshot.m_held = std::make_shared<const std::unordered_map<std::string, std::string>>(
      Platform::ReadProfileSection(ToSystemPath(m_filePath), kSection));
  return snapshot;
}

bool CConfiguration::Set(const std::string& key, const std::string& value) {
  if (!IsValidKey(key)) {
    SetLastErrorToInvalidArguments(kUnit, kSetInvalidKeyLine);
    return false;
  }
  if (!TryCreateFolderTree(GetFolderPath(m_filePath))) return false;
  std::string stored = value;
  // An empty password is stored as it is, so clearing one needs no sealing.
  if (IsPasswordKey(key) && !value.empty()) {
    const auto previous = Platform::ReadProfileValue(ToSystemPath(m_filePath), kSection, key);
    const auto sealed = Platform::ProtectText(value, Platform::kProfileValueLimit, previous.value_or(""));
    // Without its protected form a password is not written at all, never in the clear.
    if (!sealed) {
      SetLastErrorFromCode(Platform::GetLastPlatformError());
      return false;
    }
    stored = *sealed;
  }
  // The hold ends before the write, so a failed write ends it too; the failures above leave a
  // snapshot as it was.
  m_held.reset();
  if (!WriteIniString(m_filePath, kSection, key, stored)) return false;
  CConfigurationChange change;
  change.key = key;
  change.value = value;
  return Notify(change);
}

}  // namespace SendDaemon
