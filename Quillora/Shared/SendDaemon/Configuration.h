// CConfiguration: an account's "account.cfg" or the daemon's "server.cfg", an INI file
// with the one section "Configuration", read and written key by key.
//
// Nothing is cached: every Get reads the file, so a value set on one thread is seen by
// the next Get of another. Values keep line breaks and backslashes through the settings
// escapes. The passwords ("Password", "PopPassword") are stored protected for the user
// and returned in the clear; an older file may still hold one unprotected, which is handed
// back unchanged and gets protected the next time it is Set. Every successful Set tells
// the observers, which the configuration does not own and detaches when it goes.
#pragma once

#include <string>

#include "Quillora/Shared/Utility/Observer.h"

namespace SendDaemon {

// What a Set tells the observers.
struct CConfigurationChange : CSubjectChange {
  std::string key;
  std::string value;
};

class CConfiguration : public CSubject {
 public:
  CConfiguration() = default;
  explicit CConfiguration(std::string filePath) : m_filePath(std::move(filePath)) {}
  // Copying takes the file path only, never the observers.
  CConfiguration(const CConfiguration& other) : CSubject(), m_filePath(other.m_filePath) {}
  CConfiguration& operator=(const CConfiguration& other) {
    m_filePath = other.m_filePath;
    return *this;
  }
  ~CConfiguration() override;

  // Not empty, a letter first, letters and digits only.
  static bool IsValidKey(const std::string& key);

  // The value ("" when absent, also when the file is missing). An invalid key leaves the
  // invalid-arguments internal error Configuration(74) as the last error: false.
  bool Get(const std::string& key, std::string& value) const;
  // Makes the file's folder, writes the value and tells the observers; true only when
  // the write and every observer succeeded. An invalid key: Configuration(117), false.
  bool Set(const std::string& key, const std::string& value);

  const std::string& GetFilePath() const { return m_filePath; }

 private:
  std::string m_filePath;
};

}  // namespace SendDaemon
