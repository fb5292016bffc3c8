// The event-log sink of the send daemon.
#include "Quillora/Shared/SendDaemon/VekMessageLogger.h"

#include "Quillora/Shared/Utility/EventLog.h"

// Each text goes to WriteEventLog at the level of the method called, while verbose texts are
// dropped, so callers may log them freely without filling the log.
void CVekMessageLogger::LogInfo(const std::string& text) { WriteEventLog(LOG_INFO, text); }

void CVekMessageLogger::LogVerbose(const std::string& /*text*/) {}

void CVekMessageLogger::LogError(const std::string& text) { WriteEventLog(LOG_ERROR, text); }

void CVekMessageLogger::LogWarning(const std::string& text) { WriteEventLog(LOG_WARNING, text); }

void CVekMessageLogger::LogDebug(const std::string& text) { WriteEventLog(LOG_DEBUG, text); }
