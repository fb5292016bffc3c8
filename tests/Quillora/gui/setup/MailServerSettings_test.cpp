// The shared mail-server settings without the page: which field a check names first, the
// silent check that agrees with it, the enable rules, and the commit into the settings and
// every live autoresponder (connections, server-copy rules, protected passwords).
#include "Quillora/gui/setup/MailServerSettings.h"

#include <gtest/gtest.h>

#include <functional>

#include "Platform/ProtectedText.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/setup/SetupTestSupport.h"

namespace {

// Tests the mail-server values as plain data. Complete() gives a set that passes, each table row
// spoils a field or two of a fresh copy, and the results of the checks and the enable rules are
// compared with the row. It leaves the delivery at its default, which the rows treat as SMTP. The
// commit test goes further, through the global settings and mailing lists: the rows and the
// outgoing log-in must be in place before the commit, and the stored values are read back after
// it.
MailServerValues Complete() {
  MailServerValues values;
  values.pop3Server = "pop.example.org";
  values.pop3Login = "reader";
  values.pop3Password = "in-secret-4711";
  values.smtpServer = "smtp.example.org";
  values.dnsServer = "192.0.2.53";
  return values;
}

// The order is incoming server, then the outgoing or DNS server as the delivery asks, then the
// account name. Rows with two faults at once pin it down: a row with a single fault would pass
// under any order.
TEST(MailServerSettings, TheFirstMissingFieldIsNamedInItsOrder) {
  struct Case {
    const char* name;
    // A lambda without captures converts to a plain function pointer; one that captured something
    // would not compile here.
    void (*change)(MailServerValues&);
    // No value means the check must pass; the row's message is then not compared.
    std::optional<MailServerField> field;
    const char* message;
  };
  // The form of a server name counts before later fields are looked at: "my mail server!!" with a
  // cleared account name still names the POP3 server, not the account.
  const Case cases[] = {
      {"complete", [](MailServerValues&) {}, std::nullopt, ""},
      {"blank POP3 server before everything",
       [](MailServerValues& v) { v.pop3Server = " \t "; v.smtpServer.clear(); v.pop3Login.clear(); },
       kFieldPop3Server, "Please enter the address of an incoming mail server (POP3)."},
      {"SMTP server before the account name",
       [](MailServerValues& v) { v.smtpServer = "  "; v.pop3Login.clear(); },
       kFieldSmtpServer, "Please enter the address of an outgoing mail server (SMTP)."},
      {"direct delivery asks for the DNS server, not the SMTP server",
       [](MailServerValues& v) { v.delivery = Delivery::kDirect; v.smtpServer.clear(); v.dnsServer = " "; },
       kFieldDnsServer, "Please enter the address of an nameserver (DNS)."},
      {"direct delivery with an empty SMTP server passes",
       [](MailServerValues& v) { v.delivery = Delivery::kDirect; v.smtpServer.clear(); }, std::nullopt, ""},
      {"SMTP delivery ignores an empty DNS server", [](MailServerValues& v) { v.dnsServer.clear(); }, std::nullopt, ""},
      {"account name last", [](MailServerValues& v) { v.pop3Login = "\t"; },
       kFieldPop3Login, "Please enter the account name (user name)."},
      {"a POP3 server that is no host name",
       [](MailServerValues& v) { v.pop3Server = "my mail server!!"; v.pop3Login.clear(); },
       kFieldPop3Server, "The incoming mail server (POP3) must be a host name, such as pop.example.com, or an IP address."},
      {"an SMTP server that is no host name", [](MailServerValues& v) { v.smtpServer = "smtp:25"; },
       kFieldSmtpServer,
       "The outgoing mail server (SMTP) must be a host name, such as smtp.example.com, or an IP address."},
      {"no SMTP server name is asked for with direct delivery",
       [](MailServerValues& v) { v.delivery = Delivery::kDirect; v.smtpServer = "my relay!"; }, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // A fresh set for each row, so one row's damage can't reach the next.
    MailServerValues values = Complete();
    c.change(values);
    const auto problem = CheckMailServerValues(values);
    // Asserted, not just expected: once both sides agree, a reported problem implies that the row
    // names a field, so *c.field below has a value to read.
    ASSERT_EQ(problem.has_value(), c.field.has_value()) << c.name;
    if (problem) {
      EXPECT_EQ(problem->field, *c.field) << c.name;
      EXPECT_EQ(problem->message, c.message) << c.name;
    }
  }
}

// The silent check and the one with messages agree on every value: blanks only, names
// that are no server, and good values with blanks around them.
TEST(MailServerSettings, TheSilentCheckAgreesWithTheCheckWithMessages) {
  using Change = std::function<void(MailServerValues&, const std::string&)>;
  const std::pair<const char*, Change> fields[] = {
      {"POP3 server", [](MailServerValues& v, const std::string& text) { v.pop3Server = text; }},
      {"account name", [](MailServerValues& v, const std::string& text) { v.pop3Login = text; }},
      {"SMTP server", [](MailServerValues& v, const std::string& text) { v.smtpServer = text; }},
      {"DNS server",
       [](MailServerValues& v, const std::string& text) {
         // The DNS address is looked at only with direct delivery. Under SMTP an empty one passes,
         // and the blank rows would not fail as expected.
         v.delivery = Delivery::kDirect;
         v.dnsServer = text;
       }},
  };
  // The flag holds for the two server fields, where the text must be a host name or an IP address.
  // The other two fields work out their own answer in the loop.
  const struct {
    std::string text;
    bool passes;
  } texts[] = {
      {"", false},      {" ", false},    {"\t", false},                {" \t  ", false},
      {"\r\n", false},  {"192.0.2.7", true}, {" host.example.org ", true}, {"my mail server!!", false},
  };
  for (const auto& [field, change] : fields) {
    for (const auto& text : texts) {
      MailServerValues values = Complete();
      change(values, text.text);
      // Any text is a user name but blanks only; the DNS server is only checked for blanks.
      const bool named = std::string(field) == "account name" || std::string(field) == "DNS server";
      // For example, "my mail server!!" fails as a POP3 server but passes as an account name,
      // because something is left after trimming, while " \t  " fails in all four fields.
      const bool passes = named ? !TrimText(text.text).empty() : text.passes;
      // Both checks are held against the same expected value instead of against each other, so a
      // mistake they share shows up too.
      EXPECT_EQ(!CheckMailServerValues(values).has_value(), passes) << field << " \"" << text.text << "\"";
      EXPECT_EQ(AreMailServerValuesComplete(values), passes) << field << " \"" << text.text << "\"";
    }
  }
}

// The copy choice depends on leaving copies alone, whatever the delivery. The SMTP settings button
// needs both SMTP delivery and the log-in: direct delivery with the log-in ticked still gives
// false for it.
TEST(MailServerSettings, EnableRulesFollowTheDeliveryChoiceTheLogInAndTheCopies) {
  struct Case {
    Delivery delivery;
    bool login;
    bool leave;
    // Filled by position from the braces below, so reordering the members of MailServerEnabling
    // would change what the rows mean without a compile error.
    MailServerEnabling expected;
  };
  const Case cases[] = {
      {Delivery::kSmtp, false, true, {true, true, false, false}},
      {Delivery::kSmtp, true, true, {true, true, true, false}},
      {Delivery::kSmtp, true, false, {false, true, true, false}},
      {Delivery::kDirect, true, true, {true, false, false, true}},
      {Delivery::kDirect, false, false, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    MailServerValues values = Complete();
    values.delivery = c.delivery;
    values.smtpLogin = c.login;
    values.leaveCopies = c.leave;
    const MailServerEnabling got = GetMailServerEnabling(values);
    // Turns the struct into a vector, which can be compared and printed as a whole when a row
    // fails.
    const auto row = [](const MailServerEnabling& e) {
      return std::vector<bool>{e.noCopyIfMatched, e.smtpFields, e.smtpSettings, e.dnsFields};
    };
    EXPECT_EQ(row(got), row(c.expected)) << static_cast<int>(c.delivery) << c.login << c.leave;
  }
}

TEST(MailServerSettings, CommitRewritesEveryLiveAutoresponderWithProtectedPasswords) {
  WriteIntSetting(1, "Execution", "DebugMode");  // the most the log would ever hold
  CMailingLists& lists = GetMailingLists();
  std::vector<int> rows;
  // Three rows stay live and the fourth is deleted below, to show that the commit passes over it.
  for (int i = 0; i < 4; ++i) rows.push_back(CreateAutoresponderFromSetup(false, lists));
  for (int row : rows) {
    ASSERT_GE(row, 0);
    // Any number but 1 would do: the commit must bring it to 1, so the later check can't be met by
    // a value that was there before.
    lists.GetAt(row).SetSmtpConnections(5);
  }
  // Though held by value, the object writes through to its row: the server name set here is read
  // back from the list at the end.
  CMailingList gone = lists.GetAt(rows[3]);
  gone.SetPop3Server("kept.example.org");
  gone.Delete();

  // The values built below are given no outgoing log-in; the commit takes it from these settings,
  // so they have to be written first.
  WriteStringSetting("relay-user", "MailServers", "OutLogin");
  WriteStringSetting("out-secret-0815", "MailServers", "OutPass");
  MailServerValues values = Complete();
  // Both options are set together with direct delivery, which disables their controls. They must
  // be stored all the same.
  values.smtpLogin = true;
  values.pop3BeforeSmtp = true;
  values.leaveCopies = false;
  values.noCopyIfMatched = false;  // a cleared copy choice removes matched messages whatever this says
  values.delivery = Delivery::kDirect;
  values.smtpServer.clear();
  CommitMailServerValues(values);

  for (int row : {rows[0], rows[1], rows[2]}) {
    CMailingList list = lists.GetAt(row);
    EXPECT_EQ(list.GetPop3Server(), "pop.example.org");
    EXPECT_EQ(list.GetPop3Login(), "reader");
    EXPECT_EQ(list.GetPop3Password(), "in-secret-4711");
    // GetPop3Password() gives the clear text, so only the raw string can show that the stored form
    // is protected.
    EXPECT_TRUE(Platform::IsProtectedText(list.GetString(8)));
    EXPECT_EQ(list.GetSmtpServer(), "") << "the empty SMTP address of direct delivery is stored";
    EXPECT_TRUE(list.GetSmtpAuthentication());
    EXPECT_TRUE(list.IsPopBeforeSmtp());
    EXPECT_TRUE(list.IsInboxShared());
    EXPECT_EQ(list.GetSmtpLogin(), "relay-user");
    EXPECT_EQ(list.GetSmtpPassword(), "out-secret-0815");
    EXPECT_TRUE(Platform::IsProtectedText(list.GetString(12)));
    EXPECT_TRUE(list.IsDirectDelivery());
    EXPECT_EQ(list.GetDnsServer(), "192.0.2.53");
    EXPECT_EQ(list.GetSmtpConnections(), 1);
    // Both start as the opposite of what is expected, so a call that left them untouched would
    // fail.
    bool leave = true, removeWhenMatched = false;
    ASSERT_TRUE(GetServerCopySettings(list, leave, removeWhenMatched));
    EXPECT_FALSE(leave);
    EXPECT_TRUE(removeWhenMatched);
  }
  EXPECT_EQ(lists.GetAt(rows[3]).GetString(6), "kept.example.org") << "a deleted row is left alone";

  // The fallback 0 differs from the expected 1, so a setting that was never written fails here.
  EXPECT_EQ(ReadIntSetting("MailServers", "InboxSharing", 0), 1);
  EXPECT_EQ(ReadIntSetting("MailServers", "OutDirectDelivery", 0), 1);
  EXPECT_EQ(ReadStringSetting("MailServers", "InPass", ""), "in-secret-4711");
  // Searches the raw bytes of the files, since reading through the settings hands the password
  // back in clear.
  const std::string stored = setup_test::DataFolderText(GetAppDataFolder());
  for (const char* secret : {"in-secret-4711", "out-secret-0815"}) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << secret << " is in clear in the data folder";
  }

  // Copies left, the matched-message choice now counts.
  values.leaveCopies = true;
  values.noCopyIfMatched = true;
  CommitMailServerValues(values);
  bool leave = false, removeWhenMatched = false;
  CMailingList first = lists.GetAt(rows[0]);
  ASSERT_TRUE(GetServerCopySettings(first, leave, removeWhenMatched));
  EXPECT_TRUE(leave);
  EXPECT_TRUE(removeWhenMatched);
  // The setting outlives the test body, so it is put back.
  WriteIntSetting(0, "Execution", "DebugMode");
}

}  // namespace
