// CDispatchChecker: the per-server sending limits ("checker.cfg" in the outgoing mail
// folder) and the per-server send logs that they are tested against.
//
// A limit names a server (compared without regard to case), a number of messages and a
// period: 1 "hour", 24 "day", 168 "week" or 5040 "month". "checker.cfg" is a Boost
// binary archive of the list of limits; a missing or damaged file means no limits.
// The send log of a limited server is a table file "<server>.log" beside it, named in lower
// case, so that the spellings of one server share one log as they share its limits, and
// with "_" for a "/" or "\", so that the name stays one file of the folder; one record per
// message with the time of sending as 64-bit decimal seconds; records are appended in
// time order, and about one check in a hundred purges those older than 30 days.
//
// A message passes when every limit of its server still has room in its period: a limit
// of 0 refuses every message, and a "month" keeps its stored code but counts the last 30
// days, the span the purge keeps. A message that passes is counted at once. Every
// operation holds the checker's lock; the send log also takes the table mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace SendDaemon {

struct CDispatchCheck {
  std::string server;
  int32_t limit = 0;
  int32_t period = 1;

  bool operator==(const CDispatchCheck&) const = default;

  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    archive & server;
    archive & limit;
    archive & period;
  }
};

// "hour", "day", "week", "month" and back; anything else throws the invalid-arguments
// internal error DispatchChecker(216) or (241).
std::string PeriodName(int32_t hours);
int32_t PeriodHours(const std::string& name);
std::vector<std::string> PeriodNames();

class CDispatchChecker {
 public:
  CDispatchChecker() = default;
  CDispatchChecker(const CDispatchChecker& other);
  CDispatchChecker& operator=(const CDispatchChecker& other);

  // Empties the list, sets and makes the folder; true when it is a folder afterwards.
  bool SetFolder(const std::string& folder);
  std::string GetFolder() const;
  // Reads "checker.cfg"; a missing or unreadable file leaves the list empty.
  void Load();
  // Replaces "checker.cfg"; throws CVekException with the failure's text.
  void Save() const;

  int GetCount() const;
  CDispatchCheck GetAt(int index) const;
  void SetAt(int index, const CDispatchCheck& check);
  void RemoveAt(int index);
  void Add(const CDispatchCheck& check);

  bool HasChecksFor(const std::string& server) const;
  // Whether one more message may go through the server at `now` (seconds since 1970);
  // when it may, it is recorded. Throws when the send log cannot be opened.
  bool CheckAndRecord(const std::string& server, int64_t now);
  // Removes the records older than 30 days before now from the server's send log.
  void PurgeSendLog(const std::string& server, int64_t now);
  // The send log's path for a server.
  std::string GetSendLogPath(const std::string& server) const;

  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    archive & m_checks;
  }

 private:
  mutable std::recursive_mutex m_lock;
  std::vector<CDispatchCheck> m_checks;
  std::string m_folder;
};

}  // namespace SendDaemon
