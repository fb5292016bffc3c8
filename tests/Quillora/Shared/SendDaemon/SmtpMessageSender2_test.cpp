// The SMTP relay sender against real servers on loopback: postfix's smtp-sink (cleaned
// headers, envelope, delivery notifications, connection reuse, slow replies, a stop) and
// aiosmtpd (AUTH LOGIN with a checked password, recipients refused one by one).
#include "Quillora/Shared/SendDaemon/SmtpMessageSender2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "DovecotPeer.h"
#include "JobOutcomes.h"
#include "MailPeers.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/SendDaemon/SmtpClient.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Keeps every line the senders log, by kind.
class RecordingLogger : public CMessageLogger {
 public:
  void LogInfo(const std::string& text) override { Add("info: " + text); }
  void LogVerbose(const std::string& text) override { Add("verbose: " + text); }
  void LogError(const std::string& text) override { Add("error: " + text); }
  void LogWarning(const std::string& text) override { Add("warning: " + text); }
  void LogDebug(const std::string& text) override { Add("debug: " + text); }
  // The lock is needed because some tests send on another thread while the test's own thread may
  // read the lines.
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
  }
  // Empties the list as it returns it, so a later Take sees only what was logged since this one.
  // Tests that count connections per step depend on that.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_lines, {});
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// Counts lines, not occurrences: a line that holds the part twice still counts once. The part may
// stand anywhere in the line, so callers put the kind, such as "info: ", in front to pin it down.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

class SmtpSenderTest : public test_home::FolderPerTest {
 protected:
  // The base class goes first, since the tests build their paths on its folder. The fixture keeps
  // a plain pointer to the recorder only to read the lines back, and never deletes it itself.
  void SetUp() override {
    FolderPerTest::SetUp();
    m_logger = new RecordingLogger;
    CMessageLogger::SetInstance(m_logger);
  }
  // Puts a plain logger in place, so nothing that runs after this test logs into its recorder. The
  // lines have to be taken before this point.
  void TearDown() override { CMessageLogger::SetInstance(new CMessageLogger); }

  // The extra values are set last, so they win over the defaults: a pair {"Timeout", "1"} replaces
  // the 20 set just before. The result is the test's own object, which some tests change between
  // two messages.
  CConfiguration MakeConfiguration(unsigned port, std::vector<std::pair<std::string, std::string>> values = {}) {
    CConfiguration configuration((base_ / "account.cfg").string());
    EXPECT_TRUE(configuration.Set("HostName", "127.0.0.1"));
    EXPECT_TRUE(configuration.Set("Port", std::to_string(port)));
    EXPECT_TRUE(configuration.Set("Timeout", "20"));
    for (const auto& [key, value] : values) EXPECT_TRUE(configuration.Set(key, value));
    return configuration;
  }
  // Returns the full path because the sender is given a file, not a text. The same file can be
  // sent several times within a test.
  std::string WriteMessage(const std::string& name, const std::string& text) {
    const fs::path file = base_ / (name + ".eml");
    senddaemon_test::WriteAll(file, text);
    return file.string();
  }

  RecordingLogger* m_logger = nullptr;
};

// Holds something for each cleaning rule: three fields that must not go out (Received,
// X-Vek-Msg-ID, BCC), the others in the reverse of the order expected at the server, and a body
// line whose leading dot SMTP has to escape in transit.
const char* const kFullMessage =
    "Received: from somewhere\r\n"
    "X-Vek-Msg-ID: 42\r\n"
    "Message-ID: <1@example.com>\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "Subject: Hello there\r\n"
    "BCC: hidden@example.org\r\n"
    "To: Bob <bob@example.org>\r\n"
    "From: Ann <ann@example.com>\r\n"
    "\r\n"
    "First line\r\n"
    ".A line with a leading dot\r\n";

TEST_F(SmtpSenderTest, TheSinkGetsTheCleanedHeadersTheEnvelopeAndOneConnectionPerTwoMessages) {
  mail_peers::SmtpSink sink;
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  // With a limit of 2, three messages need two connections: messages 1 and 2 share the first, and
  // message 3 opens the second.
  CConfiguration configuration = MakeConfiguration(sink.Port(), {{"MaxMessagesPerConnection", "2"}});
  SmtpMessageSender2 sender(false);
  const std::string file = WriteMessage("full", kFullMessage);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(sender.Send(&configuration, "ann@example.com", "bob@example.org, hidden@example.org", file))
        << GetLastErrorText();
  const auto lines = m_logger->Take();
  // Connect, reuse and close after the second, connect anew for the third.
  EXPECT_EQ(CountContaining(lines, "info: Connecting to 127.0.0.1"), 2u);
  EXPECT_EQ(CountContaining(lines, "info: Successfully sent message from: \"ann@example.com\""), 3u);
  // The cleaned text passes through a file next to the message, which must be gone once the sends
  // are over.
  EXPECT_FALSE(fs::exists(file + ".clean"));

  std::vector<fs::path> dumps;
  // The sink's dump files can show up a little after Send returns, so the listing is polled, up to
  // 200 times 20 ms or about 4 s. The assignment inside the condition leaves the last listing in
  // dumps for the checks below.
  for (int i = 0; i < 200 && (dumps = sink.Dumps()).size() < 3; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(dumps.size(), 3u);
  const std::string dump = mail_peers::ReadFile(dumps[0]);
  // The envelope keeps the BCC recipient; the headers never show it.
  EXPECT_NE(dump.find("X-Rcpt-Args: <hidden@example.org>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("X-Mail-Args: <ann@example.com>"), std::string::npos) << dump;
  // Nothing in this configuration turns delivery notifications off, so the envelope must not ask
  // for that.
  EXPECT_EQ(dump.find("NOTIFY=NEVER"), std::string::npos) << dump;
  for (const char* gone : {"BCC:", "X-Vek-Msg-ID", "Received: from somewhere", "\nBCC"})
    EXPECT_EQ(dump.find(gone), std::string::npos) << gone << "\n" << dump;
  // The identifier is the one the engine gave the message when it queued it.
  EXPECT_NE(dump.find("\nMessage-ID: <1@example.com>"), std::string::npos) << dump;
  const size_t from = dump.find("From: "), to = dump.find("To: "), subject = dump.find("Subject: "),
               type = dump.find("Content-Type: ");
  // Only the last field needs this check. npos is the largest size_t, so if From, To or Subject
  // were missing, one of the three comparisons below would fail.
  ASSERT_NE(type, std::string::npos) << dump;
  EXPECT_LT(from, to);
  EXPECT_LT(to, subject);
  EXPECT_LT(subject, type);
  // The line must arrive with exactly one dot. A dot doubled for the transfer and not undone would
  // read "..A line" and would not match after the line break.
  EXPECT_NE(dump.find("\n.A line with a leading dot"), std::string::npos) << dump;
}

// The sink announces PIPELINING: up to the group's limit the envelope goes out as one
// group, beyond it one command at a time; either way every recipient reaches the sink.
TEST_F(SmtpSenderTest, EveryRecipientReachesTheSinkWithTheEnvelopeGroupedOrOneByOne) {
  mail_peers::SmtpSink sink;
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  CSmtpClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", sink.Port(), 20, CSmtpClient::kOptionExtended, 0, 0));
  uint32_t options = 0;
  ASSERT_TRUE(client.GetExtendedOptions(options));
  // Without PIPELINING the envelope could not go out as a group, and the rounds below would not
  // cover both ways.
  EXPECT_NE(options & kSmtpOptionPipelining, 0u);
  // One recipient, exactly the group's limit, and one more than it: the last round is the smallest
  // envelope that has to go out command by command.
  const std::vector<size_t> counts = {1, CSmtpClient::kMaxGroupRecipients, CSmtpClient::kMaxGroupRecipients + 1};
  for (size_t round = 0; round < counts.size(); ++round) {
    SCOPED_TRACE(counts[round]);
    std::string recipients;
    for (size_t i = 0; i < counts[round]; ++i) recipients += (i ? "," : "") + ("r" + std::to_string(i) + "@example.org");
    // All rounds share one connection, so each starts from a clean transaction.
    ASSERT_TRUE(client.Reset());
    const std::string marker = "many" + std::to_string(round);
    ASSERT_TRUE(client.SendMessageText("a@example.com", recipients, senddaemon_test::MessageText(marker)));
    std::vector<fs::path> dumps;
    // The dumps of earlier rounds stay in place: round 0 waits for 1 file, round 2 for 3.
    for (int i = 0; i < 200 && (dumps = sink.Dumps()).size() <= round; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(dumps.size(), round + 1);
    std::string dump;
    // The listing does not tell which dump is new, so the round's own subject, such as "many1",
    // picks it out.
    for (const auto& file : dumps)
      if (const std::string text = mail_peers::ReadFile(file); text.find("Subject: " + marker) != std::string::npos)
        dump = text;
    size_t found = 0;
    // Each hit is one recipient line of the envelope. The search goes on one character after the
    // last hit, so no hit is counted twice.
    for (size_t at = dump.find("X-Rcpt-Args: <r"); at != std::string::npos; at = dump.find("X-Rcpt-Args: <r", at + 1))
      ++found;
    // With many recipients the dump is long, so a failure prints just its first 2000 characters.
    EXPECT_EQ(found, counts[round]) << dump.substr(0, 2000);
  }
}

// The job next in line is read and cleaned while the server answers the message before
// it; each message still goes out with its own text, and a next message that cannot be
// read costs the running one nothing and fails in its own turn. The sink holds its answer
// to every MAIL for a second, so the jobs are in line before the message ahead of them
// reaches its final ".".
TEST_F(SmtpSenderTest, TheNextMessageIsPreparedDuringTheFinalAnswerAndEachGoesOutWithItsOwnText) {
  mail_peers::SmtpSink sink({"-W", "MAIL:1"});
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  CConfiguration configuration = MakeConfiguration(sink.Port());
  const std::string first = WriteMessage("first", "From: a@example.com\r\nSubject: one\r\n\r\nbody one\r\n");
  const std::string second = WriteMessage("second", "From: a@example.com\r\nSubject: two\r\n\r\nbody two\r\n");
  const std::string missing = (base_ / "missing.eml").string();
  // Declared before the sender, so it is destroyed after it: the sender reports to this object
  // from its own thread.
  senddaemon_test::Outcomes outcomes;
  SmtpMessageSender2 sender(true);
  // The first job starts the thread, and the second can only be lined up behind a running one.
  // Both calls return before the messages are sent, hence the asserts on their results and the
  // separate wait for outcomes.
  ASSERT_TRUE(sender.SendInSeparateThread(&configuration, "a@example.com", "b@example.org", first, &outcomes));
  ASSERT_TRUE(sender.LineUpSend(&configuration, "a@example.com", "b@example.org", second, &outcomes));
  // Exactly one outcome is expected here. The second message cannot be finished yet, as its own
  // MAIL is held for a second too, which also leaves time to line up the third job behind it.
  ASSERT_EQ(outcomes.WaitFor(1), std::vector<std::string>{"sent " + first});
  // After a delivery the line takes more: the missing file waits behind the second.
  ASSERT_TRUE(sender.LineUpSend(&configuration, "a@example.com", "b@example.org", missing, &outcomes));
  // The outcomes come in the order of the jobs, so the unreadable file is reported last and does
  // not overtake or spoil the second message.
  EXPECT_EQ(outcomes.WaitFor(3), (std::vector<std::string>{"sent " + first, "sent " + second, "failed " + missing}));

  const auto lines = m_logger->Take();
  EXPECT_EQ(CountContaining(lines, "Prepared the next message while the server answers: " + second), 1u);
  // Together with the check above, this shows that the second message is the only one prepared
  // early: the missing file gives no such line.
  EXPECT_EQ(CountContaining(lines, "Prepared the next message"), 1u);
  EXPECT_EQ(CountContaining(lines, "info: Connecting to 127.0.0.1"), 1u);
  // The text up to the last colon and blank is common to every failed send, so a count of 1 means
  // that only the missing file failed.
  EXPECT_EQ(CountContaining(lines, "error: Error trying to send message from: \"a@example.com\" to \"b@example.org\": "),
            1u);

  std::vector<fs::path> dumps;
  for (int i = 0; i < 500 && (dumps = sink.Dumps()).size() < 2; ++i) std::this_thread::sleep_for(20ms);
  // Two dumps, not three: nothing of the missing message reached the server.
  ASSERT_EQ(dumps.size(), 2u);
  std::vector<std::string> subjects;
  for (const auto& dump : dumps) {
    const std::string text = mail_peers::ReadFile(dump);
    const bool one = text.find("Subject: one") != std::string::npos && text.find("body one") != std::string::npos;
    const bool two = text.find("Subject: two") != std::string::npos && text.find("body two") != std::string::npos;
    // Works as an exclusive or. A dump with the subject of one message and the body of the other
    // makes both values false, and one that holds both messages makes both true; either way the
    // check fails.
    EXPECT_NE(one, two) << text;
    subjects.push_back(one ? "one" : "two");
  }
  // The order of the dump files says nothing about the order of sending, so the subjects are
  // sorted before they are compared.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"one", "two"}));
}

TEST_F(SmtpSenderTest, ThePartsReachTheSinkWithoutTheProgramsFields) {
  mail_peers::SmtpSink sink;
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  CConfiguration configuration = MakeConfiguration(sink.Port());
  SmtpMessageSender2 sender(false);
  // The program's own fields stand in three places: the message header, the header of the text
  // part and the header of the attachment. Cleaning only the top header would let the last two
  // through, among them a path from the sender's disk.
  const std::string file = WriteMessage("attached",
                                        "From: ann@example.com\r\n"
                                        "To: bob@example.org\r\n"
                                        "Subject: Price list\r\n"
                                        "X-Qo-Update-Attachments: Yes\r\n"
                                        "Content-Type: multipart/mixed; boundary=\"part-b\"\r\n"
                                        "\r\n"
                                        "--part-b\r\n"
                                        "Content-Type: text/plain\r\n"
                                        "X-Vek-Source-Hint: broadcast\r\n"
                                        "\r\n"
                                        "See the list.\r\n"
                                        "--part-b\r\n"
                                        "Content-Type: text/csv; name=\"prices.csv\"\r\n"
                                        "X-Qo-Attachment-Path: /home/ann/Private/prices.csv\r\n"
                                        "Content-Disposition: attachment; filename=\"prices.csv\"\r\n"
                                        "\r\n"
                                        "item,price\r\n"
                                        "--part-b--\r\n");
  ASSERT_TRUE(sender.Send(&configuration, "ann@example.com", "bob@example.org", file)) << GetLastErrorText();
  std::vector<fs::path> dumps;
  for (int i = 0; i < 500 && (dumps = sink.Dumps()).empty(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(dumps.size(), 1u);
  const std::string dump = mail_peers::ReadFile(dumps[0]);
  // The search covers the whole dump, so a field left in any part is found. The folder is looked
  // for on its own as well, in case the path stayed behind without its field name.
  for (const char* gone : {"X-Qo-", "X-Vek-", "/home/ann/Private"})
    EXPECT_EQ(dump.find(gone), std::string::npos) << gone << "\n" << dump;
  // The other half of the check: taking fields out must not damage the parts. The file name, both
  // bodies and the closing boundary have to arrive as written.
  for (const char* kept : {"filename=\"prices.csv\"", "\nitem,price", "See the list.", "--part-b--"})
    EXPECT_NE(dump.find(kept), std::string::npos) << kept << "\n" << dump;
}

// Between messages the open connection is only tested, not sent RSET: a connection that
// the server closed meanwhile is replaced, and the message goes out on the new one.
TEST_F(SmtpSenderTest, AConnectionTheServerDroppedBetweenMessagesIsReplaced) {
  // Held by pointer so that the test can end this server halfway through, while the sender still
  // has its connection open.
  auto first = std::make_unique<mail_peers::SmtpSink>();
  ASSERT_TRUE(first->Ready()) << first->Log();
  const unsigned port = first->Port();
  CConfiguration configuration = MakeConfiguration(port);
  SmtpMessageSender2 sender(false);
  const std::string file = WriteMessage("plain", senddaemon_test::MessageText("dropped"));
  ASSERT_TRUE(sender.Send(&configuration, "ann@example.com", "bob@example.org", file)) << GetLastErrorText();
  // This second message goes over the open connection. The count of 2 at the end depends on it:
  // one connection for the first two messages and one for the third.
  ASSERT_TRUE(sender.Send(&configuration, "ann@example.com", "bob@example.org", file)) << GetLastErrorText();
  first.reset();  // the server goes away with the connection
  // Takes over the same port, so the configuration stays the same and only the lost connection can
  // make the sender connect again. Its dumps have a name of their own, apart from those of the
  // first server.
  mail_peers::SmtpSink second({}, "sink-again", "127.0.0.1", port);
  ASSERT_TRUE(second.Ready()) << second.Log();
  ASSERT_TRUE(sender.Send(&configuration, "ann@example.com", "bob@example.org", file)) << GetLastErrorText();
  EXPECT_EQ(CountContaining(m_logger->Take(), "info: Connecting to 127.0.0.1"), 2u);
  std::vector<fs::path> dumps;
  for (int i = 0; i < 200 && (dumps = second.Dumps()).empty(); ++i) std::this_thread::sleep_for(20ms);
  // Just the third message: the two earlier ones went to the first server and are not sent again.
  EXPECT_EQ(dumps.size(), 1u);
}

TEST_F(SmtpSenderTest, NeverNotifyIsAskedOnlyForTheExactTextTrue) {
  mail_peers::SmtpSink sink;
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  const std::string file = WriteMessage("plain", senddaemon_test::MessageText("dsn"));
  // The two values differ only in the case of the first letter, and only the first may have an
  // effect.
  for (const auto& [value, asked] : std::vector<std::pair<std::string, bool>>{{"True", true}, {"true", false}}) {
    SCOPED_TRACE(value);
    CConfiguration configuration = MakeConfiguration(sink.Port(), {{"TurnOffDeliveryNotifications", value}});
    SmtpMessageSender2 sender(false);
    // Both rounds use the same sink, so the dumps already there are noted in order to find the new
    // one.
    const auto before = sink.Dumps();
    ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com", file)) << GetLastErrorText();
    sender.CloseConnection();
    std::vector<fs::path> dumps;
    for (int i = 0; i < 200 && (dumps = sink.Dumps()).size() <= before.size(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(dumps.size(), before.size() + 1);
    // The dump names end in a random number: the new one is the one not there before.
    fs::path added;
    for (const auto& dump : dumps)
      if (std::find(before.begin(), before.end(), dump) == before.end()) added = dump;
    const std::string dump = mail_peers::ReadFile(added);
    // One comparison covers both rounds: the parameter must be present for "True" and absent for
    // "true".
    EXPECT_EQ(dump.find("NOTIFY=NEVER") != std::string::npos, asked) << dump;
    // Without a login, lower-case "true" connects with HELO.
    EXPECT_EQ(dump.find("X-Client-Proto: SMTP\n") != std::string::npos, !asked) << dump;
  }
}

TEST_F(SmtpSenderTest, AuthLoginSucceedsWithTheRightPasswordAndFailsWithTheServersTextOtherwise) {
  mail_peers::AioSmtpServer server;
  ASSERT_TRUE(server.Ready()) << server.Log();
  const std::string file = WriteMessage("auth", senddaemon_test::MessageText("auth"));
  {
    CConfiguration configuration = MakeConfiguration(server.Port(), {{"Login", "sender"}, {"Password", "right password"}});
    SmtpMessageSender2 sender(false);
    ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com", file)) << GetLastErrorText();
  }
  ASSERT_EQ(server.Messages().size(), 1u);
  // The server notes in the stored message whether the session was logged in, so this proves that
  // the login took place and not just that the message was accepted.
  EXPECT_NE(mail_peers::ReadFile(server.Messages()[0]).find("AUTH:True"), std::string::npos);
  {
    CConfiguration configuration = MakeConfiguration(server.Port(), {{"Login", "sender"}, {"Password", "wrong one"}});
    SmtpMessageSender2 sender(false);
    EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "b@example.com", file));
    // The caller gets only this general text. The server's own answer, with its code 535, is found
    // in the log, as checked below.
    EXPECT_EQ(GetLastErrorText(), "Error while connecting to the server");
  }
  // Taken once after both attempts, so the checks for the password below also cover the login that
  // succeeded.
  const auto lines = m_logger->Take();
  EXPECT_EQ(CountContaining(lines, "error: Error while connecting: Authentication failed -> 535"), 1u)
      << ::testing::PrintToString(lines);
  // Neither the password nor its base64 form reaches any log line.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("right password"), std::string::npos) << line;
    // Base64 of "right password" ends in one "=". It is left off here, so the form is found with
    // or without its padding.
    EXPECT_EQ(line.find("cmlnaHQgcGFzc3dvcmQ"), std::string::npos) << line;
  }
  // Still the one message of the first attempt: after a failed login nothing is sent.
  EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(SmtpSenderTest, ALoginWithoutAuthLoginOfferedFailsTheConnection) {
  // With -a the sink does not announce AUTH, so a configured login has no method to use. The
  // sender must not go on without logging in.
  mail_peers::SmtpSink sink({"-a"});
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  CConfiguration configuration = MakeConfiguration(sink.Port(), {{"Login", "sender"}, {"Password", "x"}});
  SmtpMessageSender2 sender(false);
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "b@example.com",
                           WriteMessage("noauth", senddaemon_test::MessageText("noauth"))));
  const auto lines = m_logger->Take();
  // Two error lines are expected for one failure: this one gives the reason, and the next one,
  // which ends the line naming sender and recipient, repeats the general text that the caller
  // gets.
  EXPECT_EQ(CountContaining(lines, "error: Error while connecting: SMTP server does not support AUTH LOGIN"), 1u);
  EXPECT_EQ(CountContaining(lines, "\": Error while connecting to the server"), 1u);
}

TEST_F(SmtpSenderTest, RefusedRecipientsAreWarningsWhileOthersAcceptAndAFailureWhenAllAreRefused) {
  mail_peers::AioSmtpServer server(false);
  ASSERT_TRUE(server.Ready()) << server.Log();
  CConfiguration configuration = MakeConfiguration(server.Port());
  SmtpMessageSender2 sender(false);
  const std::string file = WriteMessage("some", senddaemon_test::MessageText("some"));
  // One accepted recipient between two refused ones is enough for success. Its place in the middle
  // shows that a refusal neither stops the list nor hides a later one.
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "refused1@example.org, ok@example.org, refused2@example.org",
                          file))
      << GetLastErrorText();
  // Also clears the line about the first connection, which the count of 0 further down needs.
  auto lines = m_logger->Take();
  EXPECT_EQ(CountContaining(lines, "warning: The server refused the recipient \"refused1@example.org\": 550 5.1.1"), 1u);
  EXPECT_EQ(CountContaining(lines, "warning: The server refused the recipient \"refused2@example.org\": 550 5.1.1"), 1u);
  ASSERT_EQ(server.Messages().size(), 1u);
  const std::string stored = mail_peers::ReadFile(server.Messages()[0]);
  EXPECT_NE(stored.find("RCPT TO:ok@example.org"), std::string::npos);
  // The stored envelope names only the accepted recipient.
  EXPECT_EQ(stored.find("RCPT TO:refused"), std::string::npos);
  // The exact bytes: CR LF line ends, nothing rewritten.
  EXPECT_NE(stored.find("\r\n\r\nbody of some\r\n"), std::string::npos) << stored;

  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "refused1@example.org, refused2@example.org", file));
  // Both recipients were refused, and the error text carries the server's answer for the last of
  // them.
  EXPECT_NE(GetLastErrorText().find("550 5.1.1 <refused2@example.org>"), std::string::npos) << GetLastErrorText();
  // The connection survives a refused transaction and serves the next message.
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "ok@example.org", file)) << GetLastErrorText();
  lines = m_logger->Take();
  EXPECT_EQ(CountContaining(lines, "info: Connecting to"), 0u);
  // One message from the first send and one from the last; the refused one in between left
  // nothing.
  EXPECT_EQ(server.Messages().size(), 2u);
}

TEST_F(SmtpSenderTest, TheReplyToTheFinalDotIsAwaitedBeyondTheTimeout) {
  // The sink holds its answer to the final dot for 3 s, three times the configured time-out of 1
  // s. Giving up at that point would report a message as failed that the server goes on to accept,
  // and a retry would deliver it twice.
  mail_peers::SmtpSink sink({"-W", ".:3"});
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  CConfiguration configuration = MakeConfiguration(sink.Port(), {{"Timeout", "1"}});
  SmtpMessageSender2 sender(false);
  EXPECT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com",
                          WriteMessage("slow", senddaemon_test::MessageText("slow"))))
      << GetLastErrorText();
}

TEST_F(SmtpSenderTest, AStopDuringASlowDataEndsAtOnceAndTheMessageIsNeverCompleted) {
  mail_peers::SmtpSink sink({"-w", "20"});
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  CConfiguration configuration = MakeConfiguration(sink.Port());
  SmtpMessageSender2 sender(false);
  const std::string file = WriteMessage("stopped", senddaemon_test::MessageText("stopped"));
  // Send blocks until the message is done or stopped, so it runs on a second thread while this one
  // calls Stop. The error text is read there too, right after Send.
  auto sending = std::async(std::launch::async, [&] {
    const bool sent = sender.Send(&configuration, "a@example.com", "b@example.com", file);
    return std::make_pair(sent, GetLastErrorText());
  });
  std::this_thread::sleep_for(500ms);  // well into the 20 s wait for the DATA reply
  const auto stopped = std::chrono::steady_clock::now();
  sender.Stop();
  // If this fails, the test still waits for the send to end, because the destructor of a future
  // from std::async blocks until its task has finished.
  ASSERT_EQ(sending.wait_for(10s), std::future_status::ready);
  // Bounded generously for a loaded machine; the wait itself would last 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 3s);
  const auto [sent, error] = sending.get();
  EXPECT_FALSE(sent);
  // A stop is reported with a text of its own, so it can be told from a time-out or a lost
  // connection.
  EXPECT_EQ(error, "User cancel");
  // Gives the sink a moment to write out anything that did arrive, so that the check does not pass
  // merely by being early.
  std::this_thread::sleep_for(200ms);
  // The sink opens its dump file at DATA; the message never reaches it.
  for (const auto& dump : sink.Dumps()) EXPECT_EQ(mail_peers::ReadFile(dump).find("stopped"), std::string::npos);
}

TEST_F(SmtpSenderTest, WithTraceOnASentMessageLeavesItsTwoCopiesAndAFailedOneNothing) {
  mail_peers::SmtpSink sink;
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  const fs::path sent = fs::path(std::getenv("XDG_DATA_HOME")) / "Brandvik/Quillora/3/Sent";
  // Starts from an empty folder, as the checks below count the files in it.
  fs::remove_all(sent);
  CConfiguration configuration = MakeConfiguration(sink.Port(), {{"EnableTrace", "1"}});
  SmtpMessageSender2 sender(false);
  const std::string file = WriteMessage("traced", kFullMessage);
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com", file)) << GetLastErrorText();
  const auto copies = mail_peers::FilesIn(sent);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].extension(), ".eml");
  EXPECT_EQ(copies[1].string(), copies[0].string() + ".clean");
  // The first copy is the message exactly as it was queued, with the fields that cleaning removes;
  // the second is the text that went out.
  EXPECT_EQ(mail_peers::ReadFile(copies[0]), kFullMessage);
  EXPECT_EQ(mail_peers::ReadFile(copies[1]).find("X-Vek-Msg-ID"), std::string::npos);
  // Nothing listens on this port. As it differs from the sink's port, the sender cannot use the
  // connection of the message before and has to fail at connecting.
  CConfiguration refused = MakeConfiguration(mail_peers::FreePort(), {{"EnableTrace", "1"}});
  EXPECT_FALSE(sender.Send(&refused, "a@example.com", "b@example.com", file));
  // Still the two copies of the message that was sent: the failed one added none, although trace
  // was on.
  EXPECT_EQ(mail_peers::FilesIn(sent).size(), 2u);
}

// Server and port are looked at for every message, so a changed one takes the next message;
// the message limit and the trace switch are read with each connection and apply from the
// next one, while the open connection keeps the values it was made with.
TEST_F(SmtpSenderTest, AChangedServerTakesTheNextMessageAndConnectionValuesTheNextConnection) {
  mail_peers::SmtpSink first({}, "sink-first");
  ASSERT_TRUE(first.Ready()) << first.Log();
  mail_peers::SmtpSink second({}, "sink-second");
  ASSERT_TRUE(second.Ready()) << second.Log();
  const fs::path sent = fs::path(std::getenv("XDG_DATA_HOME")) / "Brandvik/Quillora/3/Sent";
  fs::remove_all(sent);
  CConfiguration configuration = MakeConfiguration(first.Port(), {{"MaxMessagesPerConnection", "3"}});
  SmtpMessageSender2 sender(false);
  const std::string file = WriteMessage("changing", kFullMessage);
  // Refers to the one configuration object, so each Set between two calls is what the next send
  // finds, without a new sender.
  auto send = [&] { return sender.Send(&configuration, "ann@example.com", "bob@example.org", file); };

  ASSERT_TRUE(send()) << GetLastErrorText();  // connection 1, message 1 of 3
  ASSERT_TRUE(configuration.Set("MaxMessagesPerConnection", "1"));
  ASSERT_TRUE(configuration.Set("EnableTrace", "1"));
  ASSERT_TRUE(send()) << GetLastErrorText();  // still connection 1, by its own values
  // Trace is already on in the configuration, yet the open connection was made without it and
  // leaves no copies.
  EXPECT_TRUE(mail_peers::FilesIn(sent).empty());
  ASSERT_TRUE(configuration.Set("Port", std::to_string(second.Port())));
  ASSERT_TRUE(send()) << GetLastErrorText();  // connection 2 to the new port, traced, closed after it
  // Each traced message leaves two files, the original and its cleaned form, so the count goes
  // from 0 to 2 here and to 4 after the next send.
  EXPECT_EQ(mail_peers::FilesIn(sent).size(), 2u);
  ASSERT_TRUE(send()) << GetLastErrorText();  // connection 3
  EXPECT_EQ(mail_peers::FilesIn(sent).size(), 4u);
  // The first connection carried two messages. The other two carried one each, since the limit of
  // 1 applied from the second connection on.
  EXPECT_EQ(CountContaining(m_logger->Take(), "info: Connecting to 127.0.0.1"), 3u);

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Waits until both sinks have their two dumps or 20 s have passed. The checks that follow then
  // report which sink fell short.
  while ((first.Dumps().size() < 2 || second.Dumps().size() < 2) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(first.Dumps().size(), 2u);
  EXPECT_EQ(second.Dumps().size(), 2u);
}

// The relay sender with the POP3 port of the test's server.
class PopPortSender : public SmtpMessageSender2 {
 public:
  explicit PopPortSender(unsigned port) : SmtpMessageSender2(false), m_port(port) {}
  // The sender asks this operation for the port of its POP3 log-in, so the override moves the
  // log-in to the test's server while the rest of the sender runs unchanged.
  unsigned GetPopPort() const override { return m_port; }

 private:
  unsigned m_port;
};

TEST_F(SmtpSenderTest, PopBeforeSmtpLogsInFirstAndAFailedLogInStillTriesSmtp) {
  mail_peers::DovecotPop3 pop(false);
  ASSERT_TRUE(pop.Ready()) << pop.Log();
  mail_peers::SmtpSink sink;
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  const std::string file = WriteMessage("pop", senddaemon_test::MessageText("pop"));
  // The account's POP3 server is asked on the default port; this test's dovecot listens on
  // a free one, which the sender is told through its port operation.
  for (const auto& [password, loggedIn] : std::vector<std::pair<std::string, bool>>{
           {mail_peers::DovecotPop3::kPassword, true}, {"wrong", false}}) {
    SCOPED_TRACE(password);
    CConfiguration configuration =
        MakeConfiguration(sink.Port(), {{"PopHostName", "127.0.0.1"}, {"PopLogin", mail_peers::DovecotPop3::kUser},
                                        {"PopPassword", password}});
    // A new sender in each round starts without a connection, so the POP3 log-in is made again
    // with that round's password.
    PopPortSender sender(pop.Port());
    // Must succeed in both rounds: the sink asks for no log-in, so a wrong POP3 password costs an
    // error line but not the message.
    ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com", file)) << GetLastErrorText();
    const auto lines = m_logger->Take();
    // Gives the place of the first line with that part, or the end if there is none, so the same
    // helper serves for presence and for order. The positions are valid as long as lines is
    // unchanged.
    const auto at = [&](const std::string& part) {
      return std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
    };
    // Exactly one of these two lines is expected per round, chosen by the password.
    EXPECT_EQ(at("Connection to POP3 server successful.") != lines.end(), loggedIn);
    EXPECT_EQ(at("error: POP3 authentication failed: ") != lines.end(), !loggedIn);
    // The log-in has to come before the SMTP connection. If its line were missing, its place would
    // be the end, which is before nothing, and the check would fail.
    EXPECT_LT(at("Connecting to POP3 server to authenticate."), at("Connect()"));
    // Looks for the real password in both rounds; the successful log-in is the one that has it to
    // give away.
    for (const auto& line : lines) EXPECT_EQ(line.find(mail_peers::DovecotPop3::kPassword), std::string::npos) << line;
  }
}

// A server that cannot be reached is named in the log with its port and the system's
// reason, the POP3 server of a log-in before SMTP as well.
TEST_F(SmtpSenderTest, AServerThatCannotBeReachedIsNamedWithItsPortAndTheSystemsReason) {
  // Nobody listens on either port, so both connections are refused at once and no time-out is
  // involved.
  const unsigned smtpPort = mail_peers::FreePort();
  const unsigned popPort = mail_peers::FreePort();
  CConfiguration configuration =
      MakeConfiguration(smtpPort, {{"PopHostName", "127.0.0.1"}, {"PopLogin", "reader"}, {"PopPassword", "any"}});
  PopPortSender sender(popPort);
  // One call gives both errors checked below: the failed POP3 log-in does not keep the sender from
  // trying the SMTP server.
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "b@example.com",
                           WriteMessage("unreachable", senddaemon_test::MessageText("unreachable"))));
  const auto lines = m_logger->Take();
  // Each expected line carries its own port, so the two failures cannot be taken for one another.
  // The ending is the system's text for a refused connection.
  EXPECT_EQ(CountContaining(lines, "error: Error while connecting: Unable to connect to the server \"127.0.0.1\" at port " +
                                       std::to_string(smtpPort) + ": Connection refused"),
            1u)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(CountContaining(lines, "error: POP3 authentication failed: Unable to connect to the server \"127.0.0.1\" at "
                                   "port " + std::to_string(popPort) + ": Connection refused"),
            1u)
      << ::testing::PrintToString(lines);
}

}  // namespace
