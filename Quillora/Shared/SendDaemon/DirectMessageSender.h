// CDirectMessageSender ("DirectMessageSender"): delivers without a relay. The recipients
// are grouped by domain; each group goes to its domain's mail exchangers in order of
// preference (the domain itself last), through a held SMTP relay sender with a temporary
// configuration per exchanger (port 25, no login, one message per connection), and, when
// `DnsUseFallback` allows, to the account's own SMTP server when the look-up fails or
// every exchanger refuses. Per message and domain at most 5 exchangers are tried, and
// none is started after ten times the account's time-out has passed for the domain.
//
// The message counts as sent when every group was accepted, and also when some were and
// others failed: the domains that took it are never sent it again, the recipients of
// domains that failed for now, and those an exchanger refused for now beside others it
// took (greylisting), are named in the outcome (GetLastOutcome) to get it at the next
// try, and a domain that refused it for good is logged as a warning. When no group was
// accepted, it fails, and the error names the domains that failed. It is refused for good
// (WasRefusedForGood) when each domain was: one of its exchangers refused the message,
// or each of its recipients, with a permanent reply, or the fall-back relay, tried last,
// refused the message itself. A permanent reply that speaks of the client (SmtpRefusals.h:
// relaying denied, the sender refused) refuses no message; it is named in the outcome,
// with the exchanger that gave it (none when the fall-back relay did).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Quillora/Shared/SendDaemon/MessageSender.h"
#include "Quillora/Shared/SendDaemon/MxRecordEnumerator.h"
#include "Quillora/Shared/SendDaemon/SmtpMessageSender2.h"

namespace SendDaemon {

class CDirectMessageSender : public CMessageSender {
 public:
  explicit CDirectMessageSender(bool startThread = true);
  ~CDirectMessageSender() override;

  bool Send(CConfiguration* configuration, const std::string& senderAddress, const std::string& recipients,
            const std::string& messageFile) override;
  bool Stop() override;
  bool Disconnect() override;
  std::string GetName() const override { return "DirectMessageSender"; }
  bool WasRefusedForGood() const override { return m_outcome.verdict == SendOutcome::Verdict::Refused; }
  SendOutcome GetLastOutcome(bool /*sent*/) const override { return m_outcome; }
  // Closes the held sender's connection on this sender's thread.
  void RunCustomJob(void* argument) override;
  void LogInfo(const std::string& text) override;
  void LogError(const std::string& text) override;
  void LogWarning(const std::string& text) override;
  void LogVerbose(const std::string& text) override;
  void LogDebug(const std::string& text) override;

  bool SendThroughMxHosts(const std::string& file, const std::vector<std::string>& hosts, const std::string& sender,
                          const std::string& recipients, CConfiguration& configuration);
  bool SendThroughConfiguredHost(const std::string& file, const std::string& sender, const std::string& recipients,
                                 CConfiguration& configuration);
  bool SendThroughHost(const std::string& file, const std::string& host, const std::string& sender,
                       const std::string& recipients, CConfiguration& configuration,
                       const std::string& temporaryConfiguration);

 private:
  // One domain's recipients: look-up, exchangers, fall-back.
  bool SendToDomain(const std::string& file, const std::string& sender, const std::string& recipients,
                    CConfiguration& configuration);

  CMxRecordEnumerator m_enumerator;
  SmtpMessageSender2 m_smtpSender{false};
  std::atomic<bool> m_disconnectAfter{false};
  // Takes in the held sender's outcome after a send through one host: the exchanger
  // named, or the fall-back relay ("").
  void NoteHostOutcome(bool sent, const std::string& exchanger);

  // Of the last message, of its domain in hand, of that domain's exchangers, and of the
  // last host tried.
  SendOutcome m_outcome;
  bool m_domainRefusedForGood = false;
  bool m_exchangersRefusedForGood = false;
  bool m_lastHostRefusedForGood = false;
  // The recipients that the last host that took the message refused for now.
  std::vector<std::string> m_lastHostLeft;
};

bool RegisterDirectMessageSender(CSenderFactory& factory);

}  // namespace SendDaemon
