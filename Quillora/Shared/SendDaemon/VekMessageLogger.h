// The send daemon's logger that writes into the program's event log. The application
// installs one at start-up (SendDaemon::CMessageLogger::SetInstance) before the send
// daemon is created. Texts are written as they are, never used as a format; verbose lines
// are not written.
#pragma once

#include "Quillora/Shared/SendDaemon/MessageLogger.h"

class CVekMessageLogger : public SendDaemon::CMessageLogger {
 public:
  void LogInfo(const std::string& text) override;
  void LogVerbose(const std::string& text) override;
  void LogError(const std::string& text) override;
  void LogWarning(const std::string& text) override;
  void LogDebug(const std::string& text) override;
};
