// The send daemon's replaceable log sink.
//
// The daemon and its senders log through WriteLog, so they do not depend on the program's
// event log; until the application installs its own logger (the event-log sink), lines
// are discarded. Every call is serialised by one lock, so a logger sees one line at a
// time. Texts are passed on as they are and never used as a format.
#pragma once

#include <string>

namespace SendDaemon {

enum LogKind {
  LOGKIND_INFO = 0,
  LOGKIND_VERBOSE = 1,
  LOGKIND_ERROR = 2,
  LOGKIND_WARNING = 3,
  LOGKIND_DEBUG = 4,
};

// The discarding logger; concrete loggers override what they keep.
class CMessageLogger {
 public:
  CMessageLogger() = default;
  CMessageLogger(const CMessageLogger&) = delete;
  CMessageLogger& operator=(const CMessageLogger&) = delete;
  virtual ~CMessageLogger() = default;

  virtual void LogInfo(const std::string& /*text*/) {}
  virtual void LogVerbose(const std::string& /*text*/) {}
  virtual void LogError(const std::string& /*text*/) {}
  virtual void LogWarning(const std::string& /*text*/) {}
  virtual void LogDebug(const std::string& /*text*/) {}

  // The installed logger; a discarding one is installed when there is none.
  static CMessageLogger* GetInstance();
  // Installs logger, which the sink now owns, deleting the one installed before (unless
  // it is the same). Called before other threads log.
  static void SetInstance(CMessageLogger* logger);
};

// Passes text to the installed logger's operation of that kind and answers true; any
// other kind leaves the invalid-arguments internal error MessageLogger(46) as the last
// error and answers false.
bool WriteLog(int kind, const std::string& text);

}  // namespace SendDaemon
