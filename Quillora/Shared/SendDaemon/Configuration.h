// CConfiguration: an account's "account.cfg" or the daemon's "server.cfg", an INI file
// with the one section "Configuration", read and written key by key.
//
// Nothing is cached: every Get reads the file, so a value set on one thread is seen by
// the next Get of another. The exception is a snapshot, which holds the values of one
// read of the file for one dispatch step or one message: it answers its Gets from them,
// and what changes meanwhile is seen by the next snapshot. Values keep line breaks and backslashes through the settings
// escapes. The passwords ("Password", "PopPassword") are stored protected for the user
// and returned in the clear; an older file may still hold one unprotected, which is handed
// back unchanged and gets protected the next time it is Set. Every successful Set tells
// the observers, which the configuration does not own and detaches when it goes.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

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
  // Copying takes the file path (and a snapshot's values), never the observers.
  CConfiguration(const CConfiguration& other) : CSubject(), m_filePath(other.m_filePath), m_held(other.m_held) {}
  CConfiguration& operator=(const CConfiguration& other) {
    m_filePath = other.m_filePath;
    m_held = other.m_held;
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

  // A copy that answers every Get from the values the file holds now, all read in one
  // look at the file. A Set on it writes the file and ends the hold.
  CConfiguration Snapshot() const;
  bool IsSnapshot() const { return m_held != nullptr; }

 private:
  std::string m_filePath;
  // A snapshot's stored values by folded key; shared by its copies, never changed.
  std::shared_ptr<const std::unordered_map<std::string, std::string>> m_held;
};

}  // namespace SendDaemon
