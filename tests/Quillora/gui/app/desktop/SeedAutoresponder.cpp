// The desktop tests' helper that prepares a data folder before the program starts, in
// the environment (XDG folders) the test gives it: the program set up for the test's
// dovecot mailbox and SMTP sink on loopback (no copies left on the server), and one
// enabled autoresponder "Offers" answering every message with the subject and text
// given, from offers@example.com.
//
//   quillora_desktop_seed POP3-PORT SMTP-PORT SUBJECT TEXT    exit 0 when all was stored
#include <cstdio>
#include <exception>
#include <string>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rule.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s POP3-PORT SMTP-PORT SUBJECT TEXT\n", argv[0]);
    return 2;
  }
  try {
    WriteStringSetting("127.0.0.1", "MailServers", "InAddress");
    WriteStringSetting(mail_peers::DovecotPop3::kUser, "MailServers", "InLogin");
    WriteStringSetting(mail_peers::DovecotPop3::kPassword, "MailServers", "InPass");
    WriteStringSetting("127.0.0.1", "MailServers", "OutAddress");
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    WriteIntSetting(std::stoi(argv[1]), "Service", "Pop3Port");
    WriteIntSetting(std::stoi(argv[2]), "Service", "SmtpPort");
    WriteIntSetting(1, "Execution", "Configured");
    CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(false, GetMailingLists()));
    list.SetName("Offers");
    list.SetEnabled(true);
    list.SetComplete(true);
    CRule rule;
    if (!LoadAutoReplyRule(list, rule)) return 1;
    rule.SetReply(1);
    rule.GetReplyMessage().Parse("From: offers@example.com\nSubject: " + std::string(argv[3]) +
                                 "\nContent-Type: text/plain\n\n" + argv[4] + "\n");
    return SaveAutoReplySettings(rule, list) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "the autoresponder could not be stored\n");
  }
  return 1;
}
