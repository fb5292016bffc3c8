// Debug lines and protocol trace files of the mail-server clients.
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include "Quillora/Shared/Utility/EventLog.h"

namespace SendDaemon {

unsigned CurrentSystemThreadId() {
  // Asked for every debug line: a thread's id never changes, so the system is asked once.
  thread_local const unsigned id = static_cast<unsigned>(::gettid());
  return id;
}

void WriteClientTraceLine(const char* client, const std::string& text) {
  if (!IsEventLogLevelEnabled(LOG_DEBUG)) return;
  WriteEventLog(LOG_DEBUG, std::string(client) + " {" + std::to_string(CurrentSystemThreadId()) + "} - " + text);
}

void WriteThreadTraceLine(const std::string& text) {
  if (!IsEventLogLevelEnabled(LOG_DEBUG)) return;
  WriteEventLog(LOG_DEBUG, "[" + std::to_string(CurrentSystemThreadId()) + "] " + text + "\n");
}

ProtocolTrace::~ProtocolTrace() { Close(); }

bool ProtocolTrace::Open(const std::string& path) {
  Close();
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  return m_fd >= 0;
}

void ProtocolTrace::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void ProtocolTrace::Write(const char* direction, const std::string& text) {
  if (m_fd < 0) return;
  // One write per line: with O_APPEND the kernel keeps lines of several writers apart.
  std::string line = direction;
  line += text;
  line += '\n';
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(m_fd, data, left);
    if (written <= 0) return;  // a trace that cannot be written never fails the exchange
    data += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace SendDaemon
