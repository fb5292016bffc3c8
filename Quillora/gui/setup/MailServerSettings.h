// The mail-server settings that every autoresponder shares, without a window: what the
// mail servers page shows, which of its controls are usable, how its values are checked,
// and how a confirmed change reaches the settings file and every autoresponder.
//
// Promises: the checks answer the first failing field only and write nothing, and the
// silent check answers as the one with messages does on every value; the commit stores the
// server names without the blanks around them, writes the [MailServers] keys and then
// rewrites every live autoresponder under the table mutex, after invalidating the tables
// so the worker reloads them. Passwords are handed to the settings and record setters as
// they are, which store them protected; nothing here writes a password into a message or a
// log line.
#pragma once

#include <optional>
#include <string>

#include "Quillora/Shared/Utility/Settings.h"

inline constexpr CSettingKey kInAddressKey{"MailServers", "InAddress", "", 0};
inline constexpr CSettingKey kInLoginKey{"MailServers", "InLogin", "", 0};
inline constexpr CSettingKey kInPassKey{"MailServers", "InPass", "", 0};
inline constexpr CSettingKey kOutAddressKey{"MailServers", "OutAddress", "", 0};
inline constexpr CSettingKey kOutAuthKey{"MailServers", "OutAuth", "", 0};
inline constexpr CSettingKey kOutLoginKey{"MailServers", "OutLogin", "", 0};
inline constexpr CSettingKey kOutPassKey{"MailServers", "OutPass", "", 0};
inline constexpr CSettingKey kOutPop3AuthKey{"MailServers", "OutPop3Auth", "", 0};
inline constexpr CSettingKey kLeaveCopiesKey{"MailServers", "LeaveCopies", "", 1};
inline constexpr CSettingKey kNoCopyIfRuleMatchedKey{"MailServers", "NoCopyIfRuleMatched", "", 0};
inline constexpr CSettingKey kOutDirectDeliveryKey{"MailServers", "OutDirectDelivery", "", 0};
inline constexpr CSettingKey kDnsServerKey{"MailServers", "DnsServer", "", 0};
inline constexpr CSettingKey kInboxSharingKey{"MailServers", "InboxSharing", "", 0};
inline constexpr CSettingKey kPop3PortKey{"Service", "Pop3Port", "", 110};
inline constexpr CSettingKey kPop3TimeoutKey{"Service", "Pop3Timeout", "", 60};

enum class Delivery { kSmtp = 0, kDirect = 1 };

// What the page's controls hold.
struct MailServerValues {
  std::string pop3Server;
  std::string pop3Login;
  std::string pop3Password;
  std::string smtpServer;
  bool smtpLogin = false;       // the SMTP server asks for a log-in
  bool pop3BeforeSmtp = false;  // authenticate by a POP3 log-in before sending
  bool leaveCopies = true;
  bool noCopyIfMatched = false;
  Delivery delivery = Delivery::kSmtp;
  std::string dnsServer;
};

// The page's values from the settings file (the SMTP log-in and password stay there).
MailServerValues ReadMailServerValues();

// Which controls are usable for the values.
struct MailServerEnabling {
  bool noCopyIfMatched;  // only while copies are left
  bool smtpFields;       // SMTP address, log-in and POP3-authentication boxes
  bool smtpSettings;     // the button that edits the SMTP log-in
  bool dnsFields;        // DNS address and its detection
};
MailServerEnabling GetMailServerEnabling(const MailServerValues& values);

// The field a check refers to, by its control number on the page.
enum MailServerField : int {
  kFieldPop3Server = 1049,
  kFieldPop3Login = 1050,
  kFieldSmtpServer = 1002,
  kFieldDnsServer = 1003,
};

struct MailServerProblem {
  MailServerField field;
  std::string message;
};

// The check that confirming runs, on the values trimmed of blanks: POP3 server (given, and a
// host name or an IP address), then the address the delivery choice needs (the SMTP server
// likewise), then the account name. nullopt when all pass.
std::optional<MailServerProblem> CheckMailServerValues(const MailServerValues& values);

// The silent check of the autoresponder sheet: whether CheckMailServerValues passes.
bool AreMailServerValuesComplete(const MailServerValues& values);

// Writes the settings and copies them into every live autoresponder (see above). The wait
// dialog's parent is passed through to it (a window of the GUI, or null).
void CommitMailServerValues(const MailServerValues& values, void* waitParent = nullptr);

