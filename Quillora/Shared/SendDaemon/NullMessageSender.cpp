// The null sender: a copy into a folder and a pause.
#include "Quillora/Shared/SendDaemon/NullMessageSender.h"

#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"

namespace SendDaemon {

// Stands in for a real delivery by copying the message file to the configured folder and then
// waiting briefly. The result is that of the copy alone. Stop, called from another thread, ends
// the wait through an atomic flag that Send's wait condition reads. The destructor stops the
// thread here, while that flag and the overrides still exist.
CNullMessageSender::~CNullMessageSender() { StopThread(); }

bool CNullMessageSender::Send(CConfiguration* configuration, const std::string& /*senderAddress*/,
                              const std::string& /*recipients*/, const std::string& messageFile) {
  LogVerbose("*** Sending message: " + messageFile + " using null message sender.");
  std::string target;
  if (configuration != nullptr) configuration->Get("TargetFolder", target);
  std::string copy;
  const bool sent = CopyMessageToFolder(messageFile, target, copy);
  if (sent) LogVerbose("*** Message " + messageFile + " sent successfully using null message sender.");
  // The pause follows a failed copy as well, and cutting it short does not change the result.
  WaitForStopRequest(std::chrono::milliseconds(300), [this] { return m_cancel.load(); });
  return sent;
}

bool CNullMessageSender::Stop() {
  // The flag is set before the wake, since a woken wait tests it again and would otherwise go on
  // sleeping.
  m_cancel.store(true);
  WakeWaits();
  return true;
}

void CNullMessageSender::LogInfo(const std::string& text) { WriteLog(LOGKIND_INFO, text); }
void CNullMessageSender::LogError(const std::string& text) { WriteLog(LOGKIND_ERROR, text); }
void CNullMessageSender::LogWarning(const std::string& text) { WriteLog(LOGKIND_WARNING, text); }
void CNullMessageSender::LogVerbose(const std::string& text) { WriteLog(LOGKIND_VERBOSE, text); }
void CNullMessageSender::LogDebug(const std::string& text) { WriteLog(LOGKIND_DEBUG, text); }

bool RegisterNullMessageSender(CSenderFactory& factory) {
  // Each call of the creator makes a new sender with its own cancel flag.
  return factory.RegisterSender("NullMessageSender", [] { return new CNullMessageSender; });
}

}  // namespace SendDaemon
