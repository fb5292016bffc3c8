// Debug lines of the mail-server clients.
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"

#include <unistd.h>

#include "Quillora/Shared/Utility/EventLog.h"

namespace SendDaemon {

unsigned CurrentSystemThreadId() { return static_cast<unsigned>(::gettid()); }

void WriteClientTraceLine(const char* client, const std::string& text) {
  if (!IsEventLogLevelEnabled(LOG_DEBUG)) return;
  WriteEventLog(LOG_DEBUG, std::string(client) + " {" + std::to_string(CurrentSystemThreadId()) + "} - " + text);
}

void WriteThreadTraceLine(const std::string& text) {
  if (!IsEventLogLevelEnabled(LOG_DEBUG)) return;
  WriteEventLog(LOG_DEBUG, "[" + std::to_string(CurrentSystemThreadId()) + "] " + text + "\n");
}

}  // namespace SendDaemon
