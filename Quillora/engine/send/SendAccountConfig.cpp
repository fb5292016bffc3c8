// The sending-account keys; see SendAccountConfig.h.
#include "Quillora/engine/send/SendAccountConfig.h"

#include <initializer_list>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/store/AccountInfo.h"

namespace {

constexpr CSettingKey kSmtpTimeout{"Service", "SmtpTimeout", "", 60};
constexpr CSettingKey kSmtpPort{"Service", "SmtpPort", "", 25};
constexpr CSettingKey kDnsPort{"Service", "DnsPort", "", 0};
constexpr CSettingKey kDnsTimeout{"Service", "DnsTimeout", "", 10};
constexpr CSettingKey kDnsRetries{"Service", "DnsRetries", "", 4};
constexpr CSettingKey kDebugMode{"Execution", "DebugMode", "", 0};

// The value is an owned string, so the results of std::to_string live in the list until writeAll
// is done; the name is a bare pointer and needs text that outlives the call, such as a literal.
struct Key {
  const char* name;
  std::string value;
};

}  // namespace

// Writes the common keys first, then hands over the handler, then writes the keys of the sender
// kind. SendAll and SendMessageNow register root with the daemon before they call this. A failure
// part-way does not take back the keys already written, so after false the account must not be
// sent from.
bool ConfigureSendDaemonAccount(const std::string& root, const CAccountInfo& account, SendDaemon::CSendDaemon& daemon,
                                SendDaemon::ISendDaemon_SendMessageEvents* handler) {
  WriteEventLog(LOG_DEBUG, std::string("About to initialize the sending daemon.\n"));
  // Writes the keys in list order and stops at the first one that fails; the keys after it are not
  // tried.
  const auto writeAll = [&](const std::initializer_list<Key>& keys) {
    for (const Key& key : keys)
      if (!daemon.SetAccountConfigValue(root, key.name, key.value)) return false;
    return true;
  };
  // One connection whatever the autoresponder's own count: the sending limits and the
  // relays' patience are counted per account.
  if (!writeAll({{"MaxConnections", "1"},
                 {"MaxMessagesPerConnection", std::to_string(static_cast<unsigned>(account.MessagesPerConnection))},
                 {"Timeout", std::to_string(ReadIntSettingByKey(kSmtpTimeout))},
                 {"Port", std::to_string(ReadIntSettingByKey(kSmtpPort))},
                 {"TurnOffDeliveryNotifications", "False"},
                 {"Autoresponders", account.ListNames}}))
    return false;
  // Tracing has no part in delivery, so a failed write here does not hold the messages back.
  if (ReadIntSettingByKey(kDebugMode) != 0) (void)daemon.SetAccountConfigValue(root, "EnableTrace", "1");

  const bool direct = account.DirectDelivery != 0;
  int dnsPort = 0, dnsTimeout = 0, dnsRetries = 0;
  // The DNS settings are read for direct delivery alone; for a relay the zeros stay and are not
  // written.
  if (direct) {
    dnsPort = ReadIntSettingByKey(kDnsPort);
    dnsTimeout = ReadIntSettingByKey(kDnsTimeout);
    dnsRetries = ReadIntSettingByKey(kDnsRetries);
    WriteEventLog(LOG_DEBUG, std::string("Direct delivery!\n"));
  } else {
    WriteEventLog(LOG_DEBUG, std::string("SMTP delivery!\n"));
  }
  // The call takes no root: the handler serves the whole daemon, not this account. It must live
  // until it is replaced or cleared, which HandlerLoan does at the end of SendAll.
  if (!daemon.SetMessageEventsHandler(handler)) return false;

  // A switched-off option is written as an empty value, not left out, because a key left out would
  // keep its earlier value. With DirectLogin 0, for example, Login becomes "" while Password is
  // still written as stored.
  if (direct)
    return writeAll({{"SendMethod", "DirectMessageSender"},
                     {"DnsHostAddress", account.DirectDnsServer},
                     {"DnsPort", std::to_string(dnsPort)},
                     {"DnsTimeout", std::to_string(dnsTimeout)},
                     {"DnsRetries", std::to_string(dnsRetries)},
                     {"DnsUseFallback", account.UseDnsFallback != 0 ? "1" : "0"},
                     {"HostName", account.DirectHostName},
                     {"Login", account.DirectLogin != 0 ? account.DirectLoginName : std::string()},
                     {"Password", account.DirectPassword},
                     {"PopHostName", account.PopBeforeDirect != 0 ? account.PopHost : std::string()},
                     {"PopLogin", account.PopLoginName},
                     {"PopPassword", account.PopLoginPassword}});
  // The relay has its own switches, RequiresLogin and PopBeforeSmtp, but shares the POP3 host and
  // login with direct delivery. DNS keys from an earlier direct delivery stay in the
  // configuration.
  return writeAll({{"SendMethod", "SmtpMessageSender2"},
                   {"HostName", account.HostAddress},
                   {"Login", account.RequiresLogin != 0 ? account.LoginName : std::string()},
                   {"Password", account.LoginPassword},
                   {"PopHostName", account.PopBeforeSmtp != 0 ? account.PopHost : std::string()},
                   {"PopLogin", account.PopLoginName},
                   {"PopPassword", account.PopLoginPassword}});
}
