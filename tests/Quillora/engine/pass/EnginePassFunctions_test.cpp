// Whole processing passes, as the worker runs them after the program's start-up, against
// dovecot (a maildir in a temporary folder) and postfix's smtp-sink on loopback: what the
// window is told, what reaches the relay, what the tables, the activity log, the event log
// and the maildrop hold afterwards.
#include "Quillora/engine/pass/EnginePassFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>

#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/SendDaemon/VekMessageLogger.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/UidlStore.h"
#include "tests/Quillora/engine/actions/ProspectMutexHolder.h"
#include "tests/Quillora/engine/outgoing/OutgoingTestSupport.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/engine/send/SendTestSupport.h"

namespace pass_world {
namespace {

class PassTest : public PassWorldTest {
 protected:
  void SetUp() override {
    PassWorldTest::SetUp();
    if (HasFatalFailure()) return;
    WriteIntSetting(2, "Execution", "DebugMode");
  }

  // The posts since the last call, as "code" or, with a value, "code=value".
  std::vector<std::string> Posts() {
    std::vector<std::string> posts;
    for (const auto& post : world_->Status().TakeAll())
      posts.push_back(std::to_string(post.code) + (post.value != 0 ? "=" + std::to_string(post.value) : ""));
    return posts;
  }
  // What reached the relay, in the order of smtp-sink's file names (not of arrival).
  std::vector<std::string> Delivered() const {
    std::vector<std::string> messages;
    for (const fs::path& dump : world_->Sink().Dumps()) messages.push_back(ReadFile(dump));
    return messages;
  }
  static std::string HeaderOf(const std::string& message, const std::string& name) {
    const std::regex line("(^|\n)" + name + ": ([^\r\n]*)", std::regex::icase);
    std::smatch found;
    return std::regex_search(message, found, line) ? found[2].str() : std::string("(missing)");
  }
  // The address of an address header value: what stands in angle brackets, if anything.
  static std::string AddressOf(const std::string& value) {
    const size_t open = value.find('<');
    const size_t close = value.find('>', open);
    return open == std::string::npos || close == std::string::npos ? value : value.substr(open + 1, close - open - 1);
  }
  // "address (active)" or "address (inactive)" of every live prospect.
  static std::vector<std::string> Prospects(CMailingList& list) {
    std::vector<std::string> prospects;
    std::unique_ptr<CMembers> members = list.GetMembers();
    for (int row = 0; row < members->GetCount(); ++row) {
      CMember member = members->GetAt(row);
      if (!member.IsDeleted())
        prospects.push_back(member.GetEmail() + (member.IsInactive() ? " (inactive)" : " (active)"));
    }
    return prospects;
  }
  static std::vector<std::string> KnownUids() {
    CUidlStore store(JoinPath(PassWorld::InAccount().AccountFolder, "UIDL.DAT"), false);
    std::vector<std::string> uids;
    for (int row = 0; row < store.GetCount(); ++row) {
      CUidlRecord record = store.GetAt(row);
      if (!record.IsDeleted()) uids.push_back(record.GetUidl());
    }
    return uids;
  }
};

// The outgoing tests' two readers of a message file, Python's email package and GMime,
// for what reached the relay.
struct Readers : outgoing_test::OutgoingTest {
  using OutgoingTest::GmimeReading;
  using OutgoingTest::PythonLine;
  using OutgoingTest::PythonReading;
};

constexpr const char* kReply =
    "From: \"Price Desk\" <info@example.com>\nSubject: Our prices\nContent-Type: text/plain\n\nPrices inside.\n";

TEST_F(PassTest, AnAutoReplyIsDeliveredRecordedAndItsRequestLeavesTheServer) {
  CMailingList list = PassWorld::NewSimpleReplier("Prices", kReply);
  world_->Pop().Deliver("1", IncomingMessage("\"Joe Public\" <joe@example.org>", "Price list please", "Send it.\n",
                                             "Message-ID: <price-1@example.org>\n"));

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  // Preparing, Receiving, MessageReceived, ApplyingRules, FollowingUp, CleaningUp,
  // MessageRemoved, Sending, MessagesSent (one), Finished.
  const std::vector<std::string> expected = {"1", "2", "11", "3", "14", "5", "13", "4", "12=1", "6"};
  EXPECT_EQ(Posts(), expected);
  // dovecot's UID of the first message: its number and the mailbox's validity, in hex.
  const std::vector<std::string> uids = KnownUids();
  ASSERT_EQ(uids.size(), 1u);
  EXPECT_TRUE(std::regex_match(uids.front(), std::regex("00000001[0-9a-f]{8}"))) << uids.front();

  const std::vector<std::string> delivered = Delivered();
  ASSERT_EQ(delivered.size(), 1u) << world_->ServerLogs();
  const std::string& reply = delivered.front();
  EXPECT_EQ(AddressOf(HeaderOf(reply, "To")), "joe@example.org") << reply;
  EXPECT_EQ(HeaderOf(reply, "Subject"), "Our prices");
  EXPECT_TRUE(std::regex_match(HeaderOf(reply, "X-Mailer"), std::regex(R"(Brandvik Quillora 3\.2\.\d+)"))) << reply;
  EXPECT_EQ(HeaderOf(reply, "X-Loop"), "info@example.com");
  EXPECT_EQ(HeaderOf(reply, "X-QO-Loop"), "info@example.com");
  EXPECT_TRUE(std::regex_match(HeaderOf(reply, "Date"),
                               std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d )"
                                          R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} )"
                                          R"(\d\d:\d\d:\d\d [+-]\d{4})")))
      << HeaderOf(reply, "Date");
  // No control header of the engine leaves it; the loop header is for the world to see.
  const std::regex control(R"((^|\n)(X-Vek-|X-Qo-(?!Loop:))[^\n]*)", std::regex::icase);
  std::smatch leaked;
  EXPECT_FALSE(std::regex_search(reply, leaked, control)) << leaked.str();
  // The automatic answer to that message, under an identifier of the sending domain, as
  // two independent readers see what reached the relay.
  const fs::path dump = world_->Sink().Dumps().front();
  const std::string python = Readers::PythonReading(dump);
  const std::string id = Readers::PythonLine(python, "Message-ID");
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(<[0-9a-f]+\.[0-9a-f]{32}@example\.com>)"))) << python;
  EXPECT_EQ(Readers::PythonLine(python, "In-Reply-To"), "<price-1@example.org>") << python;
  EXPECT_EQ(Readers::PythonLine(python, "References"), "<price-1@example.org>") << python;
  EXPECT_EQ(Readers::PythonLine(python, "Auto-Submitted"), "auto-replied") << python;
  EXPECT_EQ(Readers::PythonLine(python, "Defects"), "") << python;
  const std::string gmime = Readers::GmimeReading(dump);
  EXPECT_EQ("<" + Readers::PythonLine(gmime, "Message-Id") + ">", id) << gmime;
  EXPECT_EQ(Readers::PythonLine(gmime, "In-Reply-To"), "price-1@example.org") << gmime;
  EXPECT_EQ(Readers::PythonLine(gmime, "References"), "price-1@example.org") << gmime;
  EXPECT_EQ(Readers::PythonLine(gmime, "Auto-Submitted"), "auto-replied") << gmime;
  EXPECT_EQ(Readers::PythonLine(gmime, "Warnings"), "") << gmime;

  EXPECT_EQ(send_test::ActivityOf(list), (std::vector<std::string>{"joe@example.org | Response Message | 4"}));
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
  for (const char* line : {"Looking for new messages on the POP3 server \"127.0.0.1\"",
                           "Receiving message \"Price list please\" from \"\"Joe Public\" <joe@example.org>\"",
                           "Successfully retrieved 1 messages.",
                           "Processing messages in the inbox folder of account \"127.0.0.1\"",
                           "matched the rule \"Auto-Reply Rule\" of the autoresponder \"Prices\"",
                           "Deleted 1 message(s).",
                           "Sending messages for autoresponder \"Prices\" using SMTP server \"127.0.0.1\".",
                           "Sent 1 message(s).", "Processing finished."})
    EXPECT_EQ(CountInLog(line), 1) << line << "\n" << ReadFile(GetEventLogPath());

  // Nothing new on the server: the next pass downloads and sends nothing.
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished);
  const std::vector<std::string> quiet = {"1", "2", "3", "14", "5", "4", "6"};
  EXPECT_EQ(Posts(), quiet);
  EXPECT_EQ(CountInLog("No new messages on the server."), 1);
  EXPECT_EQ(Delivered().size(), 1u);
}


TEST_F(PassTest, DoubleOptInAddsTheProspectInactiveThenItsReplyConfirmsAndTheFirstFollowUpGoes) {
  CMailingList list = PassWorld::NewConfirmedOptIn("Course");

  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Sign me up", "Please.\n"));
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(Prospects(list), (std::vector<std::string>{"joe@example.org (inactive)"}));
  std::vector<std::string> delivered = Delivered();
  ASSERT_EQ(delivered.size(), 1u) << world_->ServerLogs();
  const std::string subject = HeaderOf(delivered[0], "Subject");
  // Signed: the sent-message store's number in square brackets.
  EXPECT_TRUE(std::regex_match(subject, std::regex(R"(Please confirm your subscription \[\d+\])"))) << subject;
  EXPECT_EQ(AddressOf(HeaderOf(delivered[0], "To")), "joe@example.org");
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);

  world_->Pop().Deliver("2", IncomingMessage("joe@example.org", "Re: " + subject, "Yes, confirmed.\n"));
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(Prospects(list), (std::vector<std::string>{"joe@example.org (active)"}));
  std::vector<std::string> sent;
  for (const std::string& message : Delivered())
    sent.push_back(AddressOf(HeaderOf(message, "To")) + " | " + HeaderOf(message, "Subject"));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"joe@example.org | Lesson 1", "joe@example.org | " + subject}))
      << world_->ServerLogs();
  // The confirmation answers the sign-up; the lesson is the user's own text, sent on time.
  for (const std::string& message : Delivered()) {
    const bool lesson = HeaderOf(message, "Subject") == "Lesson 1";
    EXPECT_EQ(HeaderOf(message, "Auto-Submitted"), lesson ? "(missing)" : "auto-replied") << message;
    EXPECT_TRUE(HeaderOf(message, "Message-ID").ends_with("@example.com>")) << message;
  }
  EXPECT_EQ(CountInLog("matched the rule \"Add Confirmed Lead Rule\""), 1) << ReadFile(GetEventLogPath());
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

// While the window holds the prospects no sign-up can be applied: each stays on the server
// and in the inbox for the next pass, nothing says it was added, one warning says why, and
// the rules step waits for the window once, not once for each sign-up (with a wait for each
// it would take four waits; the bound leaves a whole wait to spare for the step's own work
// on a loaded machine). The step's time runs from its status post to the next step's.
TEST_F(PassTest, SignUpsWhileTheWindowHoldsTheProspectsWaitForTheNextPassWithOneWarning) {
  CMailingList list = PassWorld::NewConfirmedOptIn("Course");
  constexpr int kSignUps = 4;
  for (int i = 0; i < kSignUps; ++i)
    world_->Pop().Deliver(std::to_string(i + 1), IncomingMessage("reader" + std::to_string(i) + "@example.org",
                                                                 "Sign me up", "Please.\n"));
  world_->Status().TakeAll();
  {
    actions_test::ProspectMutexHolder window;
    ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  }
  std::map<int, TimedStatusSink::Clock::time_point> posted;
  for (const auto& post : world_->Status().TakeAll()) posted.emplace(post.code, post.at);
  const int rules = static_cast<int>(ServerStatus::ApplyingRules);
  const int followUps = static_cast<int>(ServerStatus::FollowingUp);
  ASSERT_TRUE(posted.count(rules) != 0 && posted.count(followUps) != 0);
  EXPECT_LT(posted[followUps] - posted[rules], 2 * kAddProspectWait);
  EXPECT_EQ(Prospects(list), std::vector<std::string>{});
  EXPECT_EQ(Delivered().size(), 0u);
  EXPECT_EQ(world_->Pop().MessageCount(), static_cast<size_t>(kSignUps));
  EXPECT_EQ(CountInLog("to the prospects list."), 0) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("[WARNING]"), 1) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("the prospects are open in a window"), 1) << ReadFile(GetEventLogPath());

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(Prospects(list).size(), static_cast<size_t>(kSignUps));
  for (const std::string& prospect : Prospects(list)) EXPECT_TRUE(prospect.ends_with(" (inactive)")) << prospect;
  EXPECT_EQ(Delivered().size(), static_cast<size_t>(kSignUps));
  EXPECT_EQ(CountInLog("to the prospects list."), kSignUps);
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

constexpr const char* kUserUnknown =
    "This is the mail system at host mx.example.net.\n\n<%s>: 550 5.1.1 user unknown\n";

TEST_F(PassTest, ADeliveryFailureReportRemovesTheProspectSendsNothingAndLeavesTheServerAsSet) {
  CMailingList list = PassWorld::NewSimpleReplier("Prices", kReply);
  list.SetBounceHandling(true);
  list.SetBounceHandlingOptions(BOUNCE_CANNOT_DELIVER);
  struct Case {
    const char* prospect;
    bool leaveCopies;
    size_t onServer;  // after the pass; a report left there once is known and stays
  } const cases[] = {{"bob@example.org", true, 1}, {"carol@example.org", false, 1}};
  int number = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(ApplyServerCopySettingsToRules(c.leaveCopies, false, list));
    {
      std::unique_ptr<CMembers> members = list.GetMembers();
      members->Add(c.prospect, "");
    }
    char body[256];
    std::snprintf(body, sizeof body, kUserUnknown, c.prospect);
    world_->Pop().Deliver(std::to_string(++number),
                          IncomingMessage("MAILER-DAEMON@mx.example.net", "Undelivered Mail Returned to Sender", body));
    ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    EXPECT_EQ(Prospects(list), std::vector<std::string>{}) << c.prospect;
    EXPECT_EQ(CountInLog(std::string("Detected bounced email. Failed delivery to: ") + c.prospect), 1) << c.prospect;
    EXPECT_EQ(world_->Pop().MessageCount(), c.onServer) << c.prospect;
  }
  EXPECT_EQ(CountInLog("Returned message of kind 1"), 2) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("\"Auto-Reply Rule\""), 0);
  EXPECT_EQ(Delivered().size(), 0u);
}

TEST_F(PassTest, OutsideControlHeadersDoNotSteerTheReply) {
  CMailingList list = PassWorld::NewSimpleReplier("Prices", kReply);
  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Price list please", "Send it.\n",
                                             "X-Vek-To-Override: victim@example.net\n"
                                             "X-Vek-Subject-Override: Something else\n"
                                             "X-Vek-Direct-Msg-List-Guid: " + list.GetGuid() + "\n"));

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  const std::vector<std::string> delivered = Delivered();
  ASSERT_EQ(delivered.size(), 1u) << world_->ServerLogs();
  EXPECT_EQ(delivered[0].find("victim@"), std::string::npos) << delivered[0];
  EXPECT_EQ(AddressOf(HeaderOf(delivered[0], "To")), "joe@example.org");
  EXPECT_EQ(HeaderOf(delivered[0], "Subject"), "Our prices");
  EXPECT_EQ(send_test::ActivityOf(list), (std::vector<std::string>{"joe@example.org | Response Message | 4"}));
}

// A received message that holds its text in a multipart of one part is still taken for a
// downloaded one: the marks of a message published to an autoresponder that it brings
// along are taken off, and it gets its reply instead of passing for a broadcast.
TEST_F(PassTest, AOnePartMultipartCannotPassForAPublishedMessage) {
  CMailingList list = PassWorld::NewSimpleReplier("Prices", kReply);
  world_->Pop().Deliver("1", "From: joe@example.org\nSubject: Price list please\nX-Vek-Direct-Msg-List-Guid: " +
                                 list.GetGuid() +
                                 "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\n"
                                 "Content-Type: text/plain\n\nSend it.\n--b1--\n");

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  const std::vector<std::string> delivered = Delivered();
  ASSERT_EQ(delivered.size(), 1u) << ReadFile(GetEventLogPath());
  EXPECT_EQ(AddressOf(HeaderOf(delivered[0], "To")), "joe@example.org");
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

// With copies not left on the server, every answered message leaves it, whatever shape its
// multipart body has: the ones that mail programs send every day (one text part in a
// mixed container, two texts) and malformed ones alike.
TEST_F(PassTest, AnsweredMessagesOfEveryMultipartShapeLeaveTheServer) {
  PassWorld::NewSimpleReplier("Prices", kReply);
  const std::string text = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 7bit\n\nSend it.\n";
  const std::string html = "Content-Type: text/html\n\n<p>Send it.</p>\n";
  const auto mixed = [](const std::string& body) {
    return "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n" + body;
  };
  const std::vector<std::string> shapes = {
      mixed("--b1\n" + text + "\n--b1--\n"),                                    // one text part
      mixed("This is a multi-part message in MIME format.\n--b1\n" + text + "--b1\n" + text + "--b1--\n"),
      mixed("--b1\n" + text + "\n--b1\n" + html + "\n--b1--\n"),                // text and HTML, no alternative
      mixed("--b1\n" + text),                                                   // no closing delimiter
      mixed("Only a preamble; the boundary never comes.\n"),                    // boundary never met
      mixed("--b1\nContent-Type: multipart/mixed; boundary=\"b2\"\n\n--b2\n" + text + "\n--b2--\n\n--b1--\n"),
      "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b1\"\n\n--b1\n" + text + "\n--b1--\n",
  };
  for (size_t i = 0; i < shapes.size(); ++i)
    world_->Pop().Deliver(std::to_string(i + 1), "From: joe" + std::to_string(i) +
                                                     "@example.org\nTo: reader@example.com\nSubject: Prices " +
                                                     std::to_string(i) + "\n" + shapes[i]);

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(Delivered().size(), shapes.size()) << ReadFile(GetEventLogPath());
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Deleted " + std::to_string(shapes.size()) + " message(s)."), 1) << ReadFile(GetEventLogPath());
}

// The too-large reply goes to the message's own sender, also after a pass whose rules
// answered someone else.
TEST_F(PassTest, AMessageOverTheSizeLimitGetsTheTooLargeReplyAndNoRules) {
  PassWorld::NewSimpleReplier("Prices", kReply);
  WriteIntSetting(1, "Service", "LimitPop3MessageSize");
  WriteIntSetting(4096, "Service", "MaxPop3MessageSize");
  std::ofstream(JoinPath(GetAppDataFolder(), "toolarge.dat"), std::ios::binary)
      << "From: info@example.com\nSubject: Too large for us\nContent-Type: text/plain\n\nPlease send less.\n";
  world_->Pop().Deliver("1", IncomingMessage("small@example.org", "Price list please", "Send it.\n"));
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  world_->Pop().Deliver("2", IncomingMessage("big@example.org", "Huge attachment", std::string(8000, 'x') + "\n"));
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());

  std::vector<std::string> replies;
  for (const std::string& message : Delivered())
    replies.push_back(AddressOf(HeaderOf(message, "To")) + " | " + HeaderOf(message, "Subject"));
  std::sort(replies.begin(), replies.end());
  EXPECT_EQ(replies, (std::vector<std::string>{"big@example.org | Too large for us",
                                               "small@example.org | Our prices"}))
      << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Message \"Huge attachment\" is in excess of 4 kilobytes; ignoring the message."), 1);
  EXPECT_EQ(CountInLog("matched the rule"), 1);
}

// Passes that send through aiosmtpd, which refuses a line over 1000 octets ("500 Line too
// long") as strict relays do.
class StrictRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_home::Root();
    world_ = std::make_unique<PassWorld>(PassWorld::Relay::Strict);
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    WriteIntSetting(2, "Execution", "DebugMode");
    // As the program does: the send daemon's lines go to the event log.
    SendDaemon::CMessageLogger::SetInstance(new CVekMessageLogger);
  }
  void TearDown() override {
    SendDaemon::CMessageLogger::SetInstance(new SendDaemon::CMessageLogger);
    world_.reset();
  }

  // What reached the relay, by its first recipient: the data as it came, CR LF and all.
  std::map<std::string, std::string> Delivered() const {
    std::map<std::string, std::string> messages;
    for (const fs::path& file : world_->Strict().Messages()) {
      const std::string text = ReadFile(file);
      const size_t rcpt = text.find("RCPT TO:");
      const std::string to = text.substr(rcpt + 8, text.find(' ', rcpt + 8) - rcpt - 8);
      messages[to] = text.substr(text.find("\n\n") + 2);
    }
    return messages;
  }
  static size_t LongestLine(const std::string& text) {
    size_t longest = 0;
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
      end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      longest = std::max(longest, end - start);
    }
    return longest;
  }

  std::unique_ptr<PassWorld> world_;
};

// A forward and a loop redirect of received mail whose HTML holds a line of 5,007 octets
// reach the relay: that part leaves in quoted-printable with its text unchanged, the plain
// part as it came; a References line of 6 kilobytes is folded.
TEST_F(StrictRelayTest, AForwardAndALoopRedirectWithLinesTooLongForMailReachTheRelay) {
  CMailingList list = PassWorld::NewSimpleReplier("Prices", kReply, [](CRule& rule) {
    rule.SetForward(1);
    rule.GetForwardAddresses().push_back("boss@example.com");
  });
  list.SetRedirectLoops(true);
  list.SetRedirectAddress("admin@example.com");
  const std::string html = "<html><body><p>" + std::string(4974, 'w') + "</p></body></html>";
  ASSERT_EQ(html.size(), 5007u);
  const std::string plainPart = "Content-Type: text/plain; charset=us-ascii\n\nShort line one.\nShort line two.\n";
  std::string references;
  for (int i = 0; i < 120; ++i) references += " <thread-" + std::to_string(i) + "." + std::string(30, 'r') + "@example.org>";
  const auto body = [&](const std::string& extra) {
    return "To: reader@example.com\nSubject: Newsletter\nMIME-Version: 1.0\nReferences:" + references + "\n" + extra +
           "Content-Type: multipart/alternative; boundary=\"b1\"\n\n--b1\n" + plainPart + "\n--b1\n"
           "Content-Type: text/html; charset=us-ascii\n\n" + html + "\n--b1--\n";
  };
  world_->Pop().Deliver("1", "From: joe@example.org\n" + body(""));
  world_->Pop().Deliver("2", "From: robot@example.net\n" + body("X-Loop: robot@example.net\n"));

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  const std::map<std::string, std::string> delivered = Delivered();
  for (const char* to : {"boss@example.com", "admin@example.com", "joe@example.org"})
    EXPECT_EQ(delivered.count(to), 1u) << to << "\n" << world_->ServerLogs() << ReadFile(GetEventLogPath());
  for (const char* to : {"boss@example.com", "admin@example.com"}) {
    SCOPED_TRACE(to);
    const auto found = delivered.find(to);
    if (found == delivered.end()) continue;
    const std::string& data = found->second;
    EXPECT_LE(LongestLine(data), kMaxMailLineOctets);
    // The plain part byte for byte; the HTML part decodes to what was sent.
    std::string crlfPlain;
    for (char c : plainPart) crlfPlain += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_NE(data.find(crlfPlain), std::string::npos) << data.substr(0, 3000);
    CMimeMessage sent;
    sent.Parse(data);
    const CMimeEntityPtr htmlPart = CMimeMessage::FindPart(sent.GetRoot(), "text", "html", false);
    ASSERT_FALSE(htmlPart.IsEmpty());
    EXPECT_EQ(htmlPart->GetHeader("Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_EQ(htmlPart->GetDecodedContent(), html);
  }
  EXPECT_EQ(CountInLog("Line too long"), 0) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Error trying to send message"), 0) << ReadFile(GetEventLogPath());
}

// A received one-word subject of 1,500 characters and a References field whose one
// identifier takes 1,100 octets: the reply ("Re: " and that subject) and the forward
// (which keeps the received fields) both reach a relay that refuses lines over 1,000
// octets. The subject goes out as encoded words that read back the same; the forward
// leaves its References out, and the log says so.
TEST_F(StrictRelayTest, AReplyAndAForwardOfAMessageWithHeaderWordsLongerThanALineReachTheRelay) {
  const std::string reply =
      "From: \"Price Desk\" <info@example.com>\nSubject: Re: $(Original-Subject)\nContent-Type: text/plain\n\n"
      "Prices inside.\n";
  PassWorld::NewSimpleReplier("Prices", reply, [](CRule& rule) {
    rule.SetForward(1);
    rule.GetForwardAddresses().push_back("boss@example.com");
  });
  const std::string subject(1500, 'p');
  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", subject, "Send it.\n",
                                             "Message-ID: <ask-1@example.org>\nReferences: <" +
                                                 std::string(1100, 'r') + "@example.org>\n"));

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  const std::map<std::string, std::string> delivered = Delivered();
  const struct {
    const char* to;
    std::string subject;
    const char* references;
  } expected[] = {
      {"joe@example.org", "Re: " + subject, "<ask-1@example.org>"},
      {"boss@example.com", subject, ""},
  };
  for (const auto& message : expected) {
    SCOPED_TRACE(message.to);
    const auto found = delivered.find(message.to);
    ASSERT_NE(found, delivered.end()) << world_->ServerLogs() << ReadFile(GetEventLogPath());
    EXPECT_LE(LongestLine(found->second), kMaxMailLineOctets);
    CMimeMessage sent;
    sent.Parse(found->second);
    EXPECT_EQ(sent.GetSubject(), message.subject);
    EXPECT_EQ(sent.GetHeader("References"), message.references);
  }
  EXPECT_EQ(CountInLog("[WARNING]     The header field \"References\" of the message \"" + subject +
                       "\" to boss@example.com is left out"),
            1)
      << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Line too long"), 0) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Error trying to send message"), 0) << ReadFile(GetEventLogPath());
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

// A message the relay refuses for good (a 550 for its one recipient) ends its tries: it
// waits in ".Errors/.Refused" with the refusal in the log, and the next pass does not send
// it again.
TEST_F(StrictRelayTest, AMessageTheRelayRefusesForGoodIsNotTriedAgain) {
  CMailingList list = PassWorld::NewSimpleReplier("Prices", kReply);
  world_->Pop().Deliver("1", IncomingMessage("refused-joe@example.org", "Price list please", "Send it.\n"));
  world_->Pop().Deliver("2", IncomingMessage("ann@example.org", "Price list please", "Send it.\n"));
  // The refusal's error lines make the pass end with errors; the next pass has nothing
  // left to fail on.
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());

  EXPECT_EQ(Delivered().count("ann@example.org"), 1u) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Error trying to send message from: \"info@example.com\" to \"refused-joe@example.org\": "), 1)
      << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Recipient address rejected"), 2) << ReadFile(GetEventLogPath());  // the error line, the refusal line
  EXPECT_EQ(CountInLog("for good (The server refused every recipient -> 550"), 1) << ReadFile(GetEventLogPath());
  const fs::path account = GetOutboxFolder(list);
  size_t refused = 0, waiting = 0;
  for (const auto& entry : fs::recursive_directory_iterator(account)) {
    if (entry.path().extension() != ".eml") continue;
    if (entry.path().parent_path().parent_path().filename() == ".Refused")
      ++refused;
    else
      ++waiting;
  }
  EXPECT_EQ(refused, 1u);
  EXPECT_EQ(waiting, 0u);
}

}  // namespace
}  // namespace pass_world
