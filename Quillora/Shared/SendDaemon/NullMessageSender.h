// CNullMessageSender ("NullMessageSender"): a sender that delivers nothing. It copies each
// message into the folder named by the account's `TargetFolder` under a new name, leaves
// the source to its caller, and then takes about 300 ms unless it is stopped, as a real
// delivery would take a while. Its Stop cancels that pause and keeps the thread running;
// the cancel stays set.
#pragma once

#include <atomic>

#include "Quillora/Shared/SendDaemon/MessageSender.h"

namespace SendDaemon {

class CNullMessageSender : public CMessageSender {
 public:
  CNullMessageSender() : CMessageSender(true) {}
  ~CNullMessageSender() override;

  bool Send(CConfiguration* configuration, const std::string& senderAddress, const std::string& recipients,
            const std::string& messageFile) override;
  bool Stop() override;
  bool Disconnect() override { return true; }
  std::string GetName() const override { return "NullMessageSender"; }
  void LogInfo(const std::string& text) override;
  void LogError(const std::string& text) override;
  void LogWarning(const std::string& text) override;
  void LogVerbose(const std::string& text) override;
  void LogDebug(const std::string& text) override;

 private:
  std::atomic<bool> m_cancel{false};
};

bool RegisterNullMessageSender(CSenderFactory& factory);

}  // namespace SendDaemon
