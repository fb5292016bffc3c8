// Reading, checking and committing the shared mail-server settings; see MailServerSettings.h.
#include "Quillora/gui/setup/MailServerSettings.h"

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/MailboxSyntax.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/store/MailingLists.h"

namespace {

// Moves the shared mail-server settings between the settings file, a plain MailServerValues and
// the autoresponder records, without a window of its own. A page reads the values here, asks which
// controls they leave usable, has them checked and at last commits them. The commit does no
// checking, so a caller has to run CheckMailServerValues first. It writes the file before it
// copies anything, because the copying loop takes several values back from the file. The SMTP
// account name and password are not part of MailServerValues and reach the records through that
// read alone.
constexpr const char* kNoPop3Server = "Please enter the address of an incoming mail server (POP3).";
constexpr const char* kNoDnsServer = "Please enter the address of an nameserver (DNS).";
constexpr const char* kNoSmtpServer = "Please enter the address of an outgoing mail server (SMTP).";
constexpr const char* kNoAccountName = "Please enter the account name (user name).";
constexpr const char* kBadPop3Server =
    "The incoming mail server (POP3) must be a host name, such as pop.example.com, or an IP address.";
constexpr const char* kBadSmtpServer =
    "The outgoing mail server (SMTP) must be a host name, such as smtp.example.com, or an IP address.";
constexpr const char* kUpdatingServers = "Updating the mail servers database.";

bool IsBlank(const std::string& text) { return TrimText(text).empty(); }

// Trims before judging, as the commit trims before storing: " pop.example.com " passes and is
// stored without its blanks.
bool IsServerName(const std::string& text) { return IsHostNameOrAddress(TrimText(text)); }

}  // namespace

// Flags are stored as numbers and any value but 0 reads as true; for the delivery, that means
// direct.
MailServerValues ReadMailServerValues() {
  MailServerValues values;
  values.pop3Server = ReadStringSettingByKey(kInAddressKey);
  values.pop3Login = ReadStringSettingByKey(kInLoginKey);
  values.pop3Password = ReadStringSettingByKey(kInPassKey);
  values.smtpServer = ReadStringSettingByKey(kOutAddressKey);
  values.smtpLogin = ReadIntSettingByKey(kOutAuthKey) != 0;
  values.pop3BeforeSmtp = ReadIntSettingByKey(kOutPop3AuthKey) != 0;
  values.leaveCopies = ReadIntSettingByKey(kLeaveCopiesKey) != 0;
  values.noCopyIfMatched = ReadIntSettingByKey(kNoCopyIfRuleMatchedKey) != 0;
  values.delivery = ReadIntSettingByKey(kOutDirectDeliveryKey) != 0 ? Delivery::kDirect : Delivery::kSmtp;
  values.dnsServer = ReadStringSettingByKey(kDnsServerKey);
  return values;
}

MailServerEnabling GetMailServerEnabling(const MailServerValues& values) {
  const bool smtp = values.delivery == Delivery::kSmtp;
  // The order must match the fields of MailServerEnabling. Direct delivery with leaveCopies and
  // smtpLogin both set gives {true, false, false, true}: a ticked log-in box does not open the
  // log-in button while SMTP is off.
  return {values.leaveCopies, smtp, smtp && values.smtpLogin, !smtp};
}

std::optional<MailServerProblem> CheckMailServerValues(const MailServerValues& values) {
  if (IsBlank(values.pop3Server)) return MailServerProblem{kFieldPop3Server, kNoPop3Server};
  if (!IsServerName(values.pop3Server)) return MailServerProblem{kFieldPop3Server, kBadPop3Server};
  // Only the address the chosen delivery uses is checked, so a bad SMTP server does not hold up
  // direct delivery. The DNS address is only tested for being blank, not for its form.
  if (values.delivery == Delivery::kDirect) {
    if (IsBlank(values.dnsServer)) return MailServerProblem{kFieldDnsServer, kNoDnsServer};
  } else if (IsBlank(values.smtpServer)) {
    return MailServerProblem{kFieldSmtpServer, kNoSmtpServer};
  } else if (!IsServerName(values.smtpServer)) {
    return MailServerProblem{kFieldSmtpServer, kBadSmtpServer};
  }
  if (IsBlank(values.pop3Login)) return MailServerProblem{kFieldPop3Login, kNoAccountName};
  return std::nullopt;
}

bool AreMailServerValuesComplete(const MailServerValues& values) { return !CheckMailServerValues(values); }

void CommitMailServerValues(const MailServerValues& typed, void* waitParent) {
  // A blank around a server name would make it a name no server has.
  MailServerValues values = typed;
  // The loop goes over pointers so that it changes the three strings in the local copy; the
  // caller's values stay as typed. Log-in and password are not trimmed.
  for (std::string* server : {&values.pop3Server, &values.smtpServer, &values.dnsServer}) *server = TrimText(*server);

  CWaitScope wait;
  wait.Show(kUpdatingServers, waitParent);

  WriteStringSetting(values.pop3Server, kInAddressKey.section, kInAddressKey.key);
  WriteStringSetting(values.pop3Login, kInLoginKey.section, kInLoginKey.key);
  WriteStringSetting(values.pop3Password, kInPassKey.section, kInPassKey.key);  // stored protected
  WriteStringSetting(values.smtpServer, kOutAddressKey.section, kOutAddressKey.key);
  WriteIntSettingByKey(values.smtpLogin ? 1 : 0, kOutAuthKey);
  WriteIntSettingByKey(values.pop3BeforeSmtp ? 1 : 0, kOutPop3AuthKey);
  // Inbox sharing is switched on by every commit, whatever the page holds, and each live record
  // gets the same below.
  WriteIntSettingByKey(1, kInboxSharingKey);
  WriteIntSettingByKey(values.leaveCopies ? 1 : 0, kLeaveCopiesKey);
  WriteIntSettingByKey(values.noCopyIfMatched ? 1 : 0, kNoCopyIfRuleMatchedKey);
  WriteIntSettingByKey(values.delivery == Delivery::kDirect ? 1 : 0, kOutDirectDeliveryKey);
  WriteStringSetting(values.dnsServer, kDnsServerKey.section, kDnsServerKey.key);

  CMailingLists& lists = GetMailingLists();
  // The worker must never see half the autoresponders with the new servers: it reads
  // them under this same mutex, and the invalidation makes it reload them afterwards.
  Platform::NamedMutexLock lock(lists.GetMutex());
  InvalidateAll();
  // Read back from the file, as the rules are to follow what is stored.
  const bool leave = ReadIntSettingByKey(kLeaveCopiesKey) != 0;
  // Without copies on the server the stored choice is ignored and true is used: LeaveCopies 0 with
  // NoCopyIfRuleMatched 0 gives leave false and noCopy true.
  const bool noCopy = leave ? ReadIntSettingByKey(kNoCopyIfRuleMatchedKey) != 0 : true;
  const std::string smtpLogin = ReadStringSettingByKey(kOutLoginKey);
  const std::string smtpPassword = ReadStringSettingByKey(kOutPassKey);
  const bool direct = ReadIntSettingByKey(kOutDirectDeliveryKey) != 0;
  const std::string dnsServer = ReadStringSettingByKey(kDnsServerKey);
  const int count = lists.GetCount();
  for (int index = 0; index < count; ++index) {
    CMailingList list = lists.GetAt(index);
    // GetCount includes deleted records, so they are passed over here and keep their old servers.
    if (list.IsDeleted()) continue;
    list.SetPop3Server(values.pop3Server);
    list.SetPop3Login(values.pop3Login);
    list.SetPop3Password(values.pop3Password);
    list.SetSmtpServer(values.smtpServer);
    list.SetSmtpAuthentication(values.smtpLogin);
    list.SetPopBeforeSmtp(values.pop3BeforeSmtp);
    list.SetInboxShared(true);
    list.SetSmtpLogin(smtpLogin);
    list.SetSmtpPassword(smtpPassword);
    list.SetDirectDelivery(direct);
    list.SetDnsServer(dnsServer);
    // Not a value of the page: each commit sets every live autoresponder to one SMTP connection.
    list.SetSmtpConnections(1);
    (void)ApplyServerCopySettingsToRules(leave, noCopy, list);
  }
}
