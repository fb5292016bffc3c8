// The direct sender.
#include "Quillora/Shared/SendDaemon/DirectMessageSender.h"

#include <chrono>
#include <cstdlib>
#include <map>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/DnsClient.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace SendDaemon {
namespace {

constexpr const char* kUnit = "Shared\\SendDaemon\\DirectMessageSender";
constexpr int kHeaderErrorLine = 94;
constexpr int kConfigurationErrorLine = 183;
constexpr const char* kGiveUp = "Could not send the message through any of the mail exchanges. Giving up.";
// At most this many exchangers of one domain are tried per message (the domain itself,
// tried after its exchangers, counts as one) ...
constexpr size_t kMaxExchangersPerDomain = 5;
// ... and no further one is started once this many time-outs have passed for the domain.
constexpr int kDomainTimeoutsBudget = 10;
constexpr int kDefaultTimeout = 30;  // the relay sender's, for an account without one
constexpr unsigned kExchangerPort = 25;

// The recipients grouped by domain (compared without case), each group a comma-separated
// list, in the order the domains first appear.
std::vector<std::string> GroupByDomain(const std::string& recipients) {
  std::vector<std::string> order;
  std::map<std::string, std::string> groups;
  int start = 0;
  std::string item;
  while (start >= 0 && start < static_cast<int>(recipients.size())) {
    start = NextAddressListItem(recipients, start, &item);
    std::string domain;
    if (GetEmailAddress(item) == "(none)") continue;
    if (!GetDomainOfAddress(item, domain)) domain.clear();
    const std::string key = Platform::FoldAscii(domain);
    auto& group = groups[key];
    if (group.empty()) order.push_back(key);
    group += (group.empty() ? "" : ", ") + GetEmailAddress(item);
  }
  std::vector<std::string> lists;
  for (const auto& key : order) lists.push_back(groups[key]);
  return lists;
}

}  // namespace

CDirectMessageSender::CDirectMessageSender(bool startThread) : CMessageSender(startThread) {}

CDirectMessageSender::~CDirectMessageSender() { StopThread(); }

bool CDirectMessageSender::Stop() {
  m_smtpSender.Stop();
  return CMessageSender::Stop();
}

bool CDirectMessageSender::Disconnect() {
  // The held sender has no thread to post a job to: its connection is closed on this
  // sender's thread, after the message in progress or as a job of its own.
  if (IsBusy())
    m_disconnectAfter.store(true);
  else
    PostJob(kJobCustom);
  return true;
}

void CDirectMessageSender::RunCustomJob(void* /*argument*/) { m_smtpSender.CloseConnection(); }

void CDirectMessageSender::LogInfo(const std::string& text) { WriteLog(LOGKIND_INFO, text); }
void CDirectMessageSender::LogError(const std::string& text) { WriteLog(LOGKIND_ERROR, text); }
void CDirectMessageSender::LogWarning(const std::string& text) { WriteLog(LOGKIND_WARNING, text); }
void CDirectMessageSender::LogVerbose(const std::string& text) { WriteLog(LOGKIND_VERBOSE, text); }
void CDirectMessageSender::LogDebug(const std::string& text) { WriteLog(LOGKIND_DEBUG, text); }

bool CDirectMessageSender::Send(CConfiguration* configuration, const std::string& senderAddress,
                                const std::string& recipients, const std::string& messageFile) {
  m_outcome = SendOutcome();
  if (configuration == nullptr) return false;
  CMimeHeader header;
  if (!header.LoadFromFile(messageFile)) {
    SetLastErrorToInternalError(kUnit, kHeaderErrorLine);
    LogError(GetLastErrorText());
    return false;
  }
  const std::vector<std::string> groups = GroupByDomain(recipients);
  if (groups.empty()) {
    SetLastErrorText("Invalid email address: " + recipients);
    return false;
  }
  struct Failure {
    std::string domain;
    std::string error;
    bool forGood;
  };
  std::vector<Failure> failures;
  std::vector<std::string> left;
  bool delivered = false;
  for (const auto& group : groups) {
    if (SendToDomain(messageFile, senderAddress, group, *configuration)) {
      delivered = true;
      left.insert(left.end(), m_lastHostLeft.begin(), m_lastHostLeft.end());
      continue;
    }
    std::string domain;
    failures.push_back({GetDomainOfAddress(GetFirstAddress(group), domain) ? domain : group, GetLastErrorText(),
                        m_domainRefusedForGood});
    // A domain that failed for now gets the message at the next try.
    if (!m_domainRefusedForGood) {
      const std::vector<std::string> addresses = GetEmailAddresses(group);
      left.insert(left.end(), addresses.begin(), addresses.end());
    }
  }
  if (m_disconnectAfter.exchange(false)) m_smtpSender.CloseConnection();
  if (delivered) {
    // Taken for some domains: sent again, it would reach them twice. Only the recipients
    // still to reach are tried again.
    for (const Failure& failure : failures)
      LogWarning("The message was not delivered to \"" + failure.domain + "\" (" + failure.error + ")" +
                 (failure.forGood ? "." : "; it goes there at the next try."));
    m_outcome.verdict = SendOutcome::Verdict::Sent;
    m_outcome.recipientsLeft = left;
    return true;
  }
  // Only when each domain was refused for good is the message: one whose domain failed
  // for now is tried again.
  bool everyFailureForGood = true;
  std::string names;
  for (const Failure& failure : failures) {
    everyFailureForGood = everyFailureForGood && failure.forGood;
    names += (names.empty() ? "" : ", ") + failure.domain;
  }
  if (everyFailureForGood) m_outcome.verdict = SendOutcome::Verdict::Refused;
  SetLastErrorText("Delivery failed for " + names + ": " + failures.back().error);
  return false;
}

bool CDirectMessageSender::SendToDomain(const std::string& file, const std::string& sender,
                                        const std::string& recipients, CConfiguration& configuration) {
  m_domainRefusedForGood = false;
  std::string server, port, timeout, retries;
  if (!configuration.Get("DnsHostAddress", server) || !configuration.Get("DnsPort", port) ||
      !configuration.Get("DnsTimeout", timeout) || !configuration.Get("DnsRetries", retries))
    return false;
  LogInfo("Sending message directly to the following recipient: \"" + GetEmailAddress(recipients) + "\".");
  bool exchangersRefused = false;
  std::vector<std::string> hosts;
  if (m_enumerator.Enumerate(GetFirstAddress(recipients), server, static_cast<unsigned>(std::atoi(port.c_str())),
                             static_cast<unsigned>(std::atoi(timeout.c_str())),
                             static_cast<unsigned>(std::atoi(retries.c_str())), true, hosts)) {
    if (SendThroughMxHosts(file, hosts, sender, recipients, configuration)) return true;
    exchangersRefused = m_exchangersRefusedForGood;
  } else {
    LogError("Unable to read MX record using the following DNS server: \"" + server + "\". " + GetLastErrorText());
  }
  std::string fallback;
  configuration.Get("DnsUseFallback", fallback);
  if (std::atoi(fallback.c_str()) != 0) {
    const bool sent = SendThroughConfiguredHost(file, sender, recipients, configuration);
    m_domainRefusedForGood = !sent && m_lastHostRefusedForGood;  // the relay's word is the last
    return sent;
  }
  m_domainRefusedForGood = exchangersRefused;
  return false;
}

bool CDirectMessageSender::SendThroughMxHosts(const std::string& file, const std::vector<std::string>& hosts,
                                              const std::string& sender, const std::string& recipients,
                                              CConfiguration& configuration) {
  // A domain may name any number of exchangers, each of which may take the whole time-out
  // at every step: the hosts tried and the time spent per domain are bounded, so that
  // one domain cannot hold the sender for hours. A transaction under way is never cut.
  std::string timeoutText;
  configuration.Get("Timeout", timeoutText);
  const int timeout = std::atoi(timeoutText.c_str());
  const auto budget = std::chrono::seconds(kDomainTimeoutsBudget * (timeout > 0 ? timeout : kDefaultTimeout));
  const auto started = std::chrono::steady_clock::now();
  size_t tried = 0;
  // An exchanger's permanent refusal is the domain's last word (RFC 5321 4.2.1) once no
  // other exchanger took the message; the domain's own name, tried last, often has no
  // address at all, and its failure says nothing against that word.
  bool someRefusalForGood = false;
  m_exchangersRefusedForGood = false;
  for (const auto& host : hosts) {
    if (tried == kMaxExchangersPerDomain || std::chrono::steady_clock::now() - started >= budget) {
      LogInfo("No further mail exchanges are tried for this message.");
      break;
    }
    ++tried;
    std::string folder, cfg;
    if (!TryCreateUniqueFolder(GetTempFolder(), folder)) return false;
    if (!TryCreateUniqueFile(folder, "cfg", cfg)) {
      const std::string error = GetLastErrorText();
      DeleteFolderTree(folder);
      SetLastErrorText(error);
      return false;
    }
    LogInfo("Sending through the following server: \"" + host + "\".");
    const bool sent = SendThroughHost(file, host, sender, recipients, configuration, cfg);
    const std::string error = GetLastErrorText();
    DeleteFolderTree(folder);
    SetLastErrorText(error);
    if (sent) return true;
    someRefusalForGood = someRefusalForGood || m_lastHostRefusedForGood;
    LogInfo("Cannot send message through the server.");
  }
  m_exchangersRefusedForGood = someRefusalForGood;
  SetLastErrorText(kGiveUp);
  return false;
}

bool CDirectMessageSender::SendThroughHost(const std::string& file, const std::string& host, const std::string& sender,
                                           const std::string& recipients, CConfiguration& configuration,
                                           const std::string& temporaryConfiguration) {
  m_lastHostRefusedForGood = false;
  m_lastHostLeft.clear();
  CConfiguration exchanger(temporaryConfiguration);
  // The exchanger's address comes from the same DNS server as its name; a host that the
  // server does not know is left to the system's resolver.
  std::string address = host, server, port;
  configuration.Get("DnsHostAddress", server);
  configuration.Get("DnsPort", port);
  CDnsClient client;
  std::vector<std::string> addresses;
  if (CDnsClient::PrepareDns(server, static_cast<unsigned>(std::atoi(port.c_str())), 5, 1, client) &&
      client.ResolveAddresses(host, addresses))
    address = addresses.front();
  bool written = true;
  for (const char* key : {"Timeout", "SendMethod", "EnableTrace"}) {
    std::string value;
    written = written && configuration.Get(key, value) && exchanger.Set(key, value);
  }
  written = written && exchanger.Set("Port", std::to_string(kExchangerPort)) && exchanger.Set("HostName", address) &&
            exchanger.Set("MaxMessagesPerConnection", "1");
  if (!written) {
    SetLastErrorToInternalError(kUnit, kConfigurationErrorLine);
    return false;
  }
  const bool sent = m_smtpSender.Send(&exchanger, sender, recipients, file);
  NoteHostOutcome(sent, host);
  return sent;
}

bool CDirectMessageSender::SendThroughConfiguredHost(const std::string& file, const std::string& sender,
                                                     const std::string& recipients, CConfiguration& configuration) {
  m_lastHostRefusedForGood = false;
  m_lastHostLeft.clear();
  std::string host;
  if (!configuration.Get("HostName", host)) return false;
  LogInfo("Sending through the following server: \"" + host + "\".");
  const bool sent = m_smtpSender.Send(&configuration, sender, recipients, file);
  NoteHostOutcome(sent, "");
  return sent;
}

void CDirectMessageSender::NoteHostOutcome(bool sent, const std::string& exchanger) {
  const SendOutcome outcome = m_smtpSender.GetLastOutcome(sent);
  m_lastHostLeft = sent ? outcome.recipientsLeft : std::vector<std::string>();
  // The exchanger is named by the outcome, for the account's line would name the relay
  // of the settings, which had no say in this.
  if (!outcome.accountRefusal.empty()) {
    m_outcome.accountRefusal = outcome.accountRefusal;
    m_outcome.refusingHost = exchanger;
    m_outcome.refusingPort = exchanger.empty() ? 0 : kExchangerPort;
  }
  // The domain's own exchanger, refusing each of its recipients, has the last word on
  // them; the account's relay, refusing everyone over a connection that took nothing, may
  // be refusing this client (SmtpMessageSender2.h).
  m_lastHostRefusedForGood =
      !sent && (outcome.verdict == SendOutcome::Verdict::Refused ||
                (!exchanger.empty() && outcome.verdict == SendOutcome::Verdict::RecipientsRefused));
}

bool RegisterDirectMessageSender(CSenderFactory& factory) {
  return factory.RegisterSender("DirectMessageSender", [] { return new CDirectMessageSender(true); });
}

}  // namespace SendDaemon
