// Which refusals speak of the client rather than of one message, on replies as real
// servers word them.
#include "Quillora/Shared/SendDaemon/SmtpRefusals.h"

#include <gtest/gtest.h>

namespace {

TEST(SmtpRefusals, RefusalsOfTheAccountAreToldFromRefusalsOfAMessage) {
  const struct {
    const char* reply;
    bool permanent;
    bool account;
  } cases[] = {
      // postfix, an unauthenticated client
      {"554 5.7.1 <jane@example.test>: Relay access denied", true, true},
      {"530 5.7.0 Must issue a STARTTLS command first", true, true},
      {"530 Must issue a STARTTLS command first", true, true},
      {"535 Bad username or password", true, true},
      {"535 5.7.8 Error: authentication failed: authentication failure", true, true},
      {"553 5.7.1 <a@x.test>: Sender address rejected: not owned by user b", true, true},
      {"554 5.7.1 Service unavailable; Client host [192.0.2.1] blocked using zen.spamhaus.org", true, true},
      {"504 5.5.2 <localhost>: Helo command rejected: need fully-qualified hostname", true, true},
      // Exchange
      {"550 5.7.54 SMTP; Unable to relay recipient in non-accepted domain", true, true},
      {"530 5.7.57 Client not authenticated to send mail", true, true},
      {"554 5.7.0 Access denied", true, true},
      // the message's own
      {"550 5.1.1 <joe@example.test>: Recipient address rejected: User unknown in local recipient table", true, false},
      {"550 5.1.1 <joe@example.test>: Recipient address rejected: User unknown in relay recipient table", true, false},
      {"552 5.3.4 Message size exceeds fixed limit", true, false},
      {"554 5.7.1 <joe@example.test>: Recipient address rejected: Access denied", true, false},
      {"550 5.7.1 Message rejected as spam", true, false},
      // for now, whatever it says
      {"450 4.2.0 <joe@example.test>: Recipient address rejected: Greylisted", false, false},
      {"454 4.7.1 <joe@example.test>: Relay access denied", false, false},
      {"421 4.7.0 Try again later, closing connection", false, false},
      // no reply at all
      {"", false, false},
      {"5", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(SendDaemon::IsPermanentReply(c.reply), c.permanent);
    EXPECT_EQ(SendDaemon::IsAccountRefusal(c.reply), c.account);
  }
}

}  // namespace
