#include "Quillora/Shared/SendDaemon/Dispatcher.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "HeldSender.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using namespace std::chrono_literals;

// A sender whose deliveries wait for a stop up to g_pause, and which can keep reporting
// busy after its outcome was told (g_holdBusy), as a sender does for a moment between
// its report and the reset of its event.
std::atomic<int> g_pauseMs{0};
std::atomic<bool> g_holdBusy{false};

class ScriptedSender;
std::atomic<ScriptedSender*> g_lastSender{nullptr};

class ScriptedSender : public CMessageSender {
 public:
  ScriptedSender() : CMessageSender(true) { g_lastSender.store(this); }
  ~ScriptedSender() override { StopThread(); }
  bool IsBusy() override { return CMessageSender::IsBusy() || m_held.load(); }
  bool Send(CConfiguration*, const std::string&, const std::string&, const std::string&) override {
    if (g_holdBusy.load()) m_held.store(true);
    return !WaitForStopRequest(std::chrono::milliseconds(g_pauseMs.load()));
  }
  bool Disconnect() override { return true; }
  std::string GetName() const override { return "ScriptedSender"; }
  void LogInfo(const std::string&) override {}
  void LogError(const std::string&) override {}
  void LogWarning(const std::string&) override {}
  void LogVerbose(const std::string&) override {}
  void LogDebug(const std::string&) override {}
  void Release() { m_held.store(false); }

 private:
  std::atomic<bool> m_held{false};
};

const bool kRegistered = GetSenderFactory().RegisterSender("ScriptedSender", [] { return new ScriptedSender; });

// A sender that tells the outcomes of a script, one for each job in the order the jobs
// run, whatever message each is, with the reason as the last error: what a server's
// answers make of the messages. A Sent outcome whose recipients left are {"LAST"} leaves
// the job's last recipient.
struct ScriptedOutcome {
  SendOutcome outcome;
  std::string reason;
};
std::mutex g_scriptLock;
std::deque<ScriptedOutcome> g_script;

class OutcomeSender : public CMessageSender {
 public:
  OutcomeSender() : CMessageSender(true) {}
  ~OutcomeSender() override { StopThread(); }
  bool Send(CConfiguration*, const std::string&, const std::string& recipients, const std::string&) override {
    ScriptedOutcome next;
    {
      std::lock_guard<std::mutex> guard(g_scriptLock);
      if (g_script.empty()) return false;
      next = g_script.front();
      g_script.pop_front();
    }
    m_outcome = next.outcome;
    if (m_outcome.recipientsLeft == std::vector<std::string>{"LAST"})
      m_outcome.recipientsLeft = {recipients.substr(recipients.rfind(',') + 1)};
    SetLastErrorText(next.reason);
    return m_outcome.verdict == SendOutcome::Verdict::Sent;
  }
  SendOutcome GetLastOutcome(bool) const override { return m_outcome; }
  bool Disconnect() override { return true; }
  std::string GetName() const override { return "OutcomeSender"; }
  void LogInfo(const std::string&) override {}
  void LogError(const std::string&) override {}
  void LogWarning(const std::string&) override {}
  void LogVerbose(const std::string&) override {}
  void LogDebug(const std::string&) override {}

 private:
  SendOutcome m_outcome;
};

const bool kOutcomeRegistered = GetSenderFactory().RegisterSender("OutcomeSender", [] { return new OutcomeSender; });

struct Events : IDispatcher_SendMessageEvents {
  bool CanDispatchMessage(CConfiguration*, const std::string&) override {
    ++asked;
    return allow;
  }
  void OnMessageSent(const std::string& file, const std::string& sender, const std::string& recipients) override {
    std::lock_guard<std::mutex> guard(lock);
    sent.push_back(sender + " -> " + recipients);
    // Told only once the file has left the queue's messages, which a restart would send
    // again (others may wait there in line meanwhile).
    if (!queue.empty()) {
      for (const auto& queued : MessagesIn(queue))
        if (queued == fs::path(file)) ++queuedWhenTold;
      if (fs::path(file).extension() == ".eml") ++queuedWhenTold;
    }
  }
  void OnMessageFailed() override { ++failed; }
  std::atomic<int> asked{0};
  std::atomic<int> failed{0};
  bool allow = true;
  std::mutex lock;
  std::vector<std::string> sent;
  fs::path queue;
  size_t queuedWhenTold = 0;
};

struct Lines : CMessageLogger {
  void LogError(const std::string& text) override {
    std::lock_guard<std::mutex> guard(lock);
    errors.push_back(text);
  }
  std::mutex lock;
  std::vector<std::string> errors;
};

class DispatcherTest : public test_home::FolderPerTest {
 protected:
  void SetUp() override {
    FolderPerTest::SetUp();
    ASSERT_TRUE(kRegistered);
    g_pauseMs = 0;
    g_holdBusy = false;
    account_ = base_ / "acct";
    config_ = std::make_unique<CConfiguration>((account_ / "account.cfg").string());
    ASSERT_TRUE(config_->Set("SendMethod", "ScriptedSender"));
  }
  void Queue(const std::string& text) {
    std::vector<std::string> names;
    int index = 0;
    ASSERT_TRUE(QueueMessageText(text, account_.string(), index, names));
  }
  void RunUntilDone(CDispatcher& dispatcher) {
    for (int i = 0; i < 10000 && dispatcher.Dispatch(); ++i) std::this_thread::sleep_for(1ms);
    dispatcher.WaitForSenders(10);
  }
  fs::path account_;
  std::unique_ptr<CConfiguration> config_;
  Events events_;
};

TEST(MessageInfo, TheEnvelopeComesFromTheOverridesOrTheAddressHeaders) {
  struct Case {
    const char* headers;
    bool ok;
    const char* sender;
    const char* recipients;
  };
  const Case cases[] = {
      {"From: Ann <ann@x.com>\nTo: bob@y.com\n", true, "ann@x.com", "bob@y.com"},
      {"From: a@x.com\nTo: to@y.com\nX-Vek-Recipient-Override: over@y.com\nCC: cc@y.com\n", true, "a@x.com",
       "over@y.com,cc@y.com"},
      {"X-Vek-Sender-Override: \"S, Sr\" <s@x.com>, o@x.com\nFrom: f@x.com\nTo: t@y.com\n", true, "s@x.com",
       "t@y.com"},
      {"From: a@x.com\nTo: \"Roe, Jane\" <jane@y.com>; bob@y.com\n", true, "a@x.com", "jane@y.com,bob@y.com"},
      {"From: a@x.com\nBCC: hidden@y.com\n", true, "a@x.com", "hidden@y.com"},
      {"From: a@x.com\nTo: , ;\n", false, "", ""},
      {"To: b@y.com\n", false, "", ""},
      {"From: a@x.com\n", false, "", ""},
  };
  const fs::path file = test_home::Root() / "info.eml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    WriteAll(file, std::string(c.headers) + "Subject: s\n\nbody\n");
    std::string sender, recipients;
    EXPECT_EQ(GetMessageInfo(file.string(), sender, recipients), c.ok) << GetLastErrorText();
    if (c.ok) {
      EXPECT_EQ(sender, c.sender);
      EXPECT_EQ(recipients, c.recipients);
    }
  }
}

TEST_F(DispatcherTest, AHeaderlessMessageGoesToErrorsWithALineAndTheOthersAreSent) {
  auto* lines = new Lines;
  CMessageLogger::SetInstance(lines);
  Queue(MessageText("no sender", ""));
  Queue(MessageText("good one"));
  Queue(MessageText("no recipient", "a@x.com", ""));
  Queue(MessageText("good two"));
  CDispatcher dispatcher;
  events_.queue = account_ / ".Queue";
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  RunUntilDone(dispatcher);
  EXPECT_EQ(events_.sent.size(), 2u);
  EXPECT_EQ(events_.queuedWhenTold, 0u);
  EXPECT_EQ(events_.asked.load(), 2) << "the limits are asked for sendable messages only";
  EXPECT_EQ(CountIn(account_ / ".Errors"), 2u);
  EXPECT_EQ(CountIn(account_), 0u);
  EXPECT_EQ(CountIn(account_ / ".Sent"), 0u) << "without SaveSentMessages sent files are deleted";
  // Deleted on the remover's thread, soon after: nothing of them stays in the queue.
  dispatcher.WaitForSentFilesRemoved();
  for (const auto& entry : fs::recursive_directory_iterator(account_ / ".Queue"))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  std::vector<std::string> errors;
  {
    std::lock_guard<std::mutex> guard(lines->lock);
    errors = lines->errors;
  }
  CMessageLogger::SetInstance(nullptr);
  ASSERT_EQ(errors.size(), 2u);
  for (const std::string& line : errors) {
    EXPECT_NE(line.find("cannot be sent: The message has no "), std::string::npos) << line;
    EXPECT_NE(line.find(account_.string()), std::string::npos) << line;
  }
}

TEST_F(DispatcherTest, WithEveryJobOutOrNoSenderIdleAStepIsBusyAndTouchesNothing) {
  g_pauseMs = 60000;
  Queue(MessageText("first"));
  Queue(MessageText("second"));
  Queue(MessageText("third"));
  {
    auto busy = std::make_unique<CDispatcher>();
    ASSERT_TRUE(busy->Initialize(account_.string(), config_.get(), &events_));
    ASSERT_TRUE(busy->Dispatch());
    EXPECT_EQ(busy->GetLastStep(), CDispatcher::Step::Progress);
    EXPECT_TRUE(busy->IsBusy());
    // The one sender takes a second message in line behind its running one, no more.
    ASSERT_TRUE(busy->Dispatch());
    EXPECT_EQ(busy->GetLastStep(), CDispatcher::Step::Progress);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(busy->Dispatch());
      EXPECT_EQ(busy->GetLastStep(), CDispatcher::Step::Busy);
    }
    EXPECT_EQ(events_.asked.load(), 2);
    EXPECT_EQ(CountIn(account_), 1u);
    EXPECT_EQ(CountIn(account_ / ".Queue"), 2u);
    // Destroyed with its sender inside a minute-long wait: it stops it instead of waiting.
    const auto start = std::chrono::steady_clock::now();
    busy.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  }
  // The running message failed; the one in line never started and is back in the account
  // folder, not among the errors.
  EXPECT_EQ(CountIn(account_ / ".Errors"), 1u);
  EXPECT_EQ(events_.failed.load(), 1);
  EXPECT_EQ(CountIn(account_ / ".Queue"), 0u);
  EXPECT_EQ(CountIn(account_), 2u);

  // The job was told (the active count is 0) but the sender has not reset yet.
  g_pauseMs = 0;
  g_holdBusy = true;
  CDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  ASSERT_TRUE(dispatcher.Dispatch());
  dispatcher.WaitForSenders(10);
  EXPECT_FALSE(dispatcher.IsBusy());
  // Until its thread has finished the job, the sender still takes one in line (and would
  // start it); from then on only the held flag keeps it busy.
  ScriptedSender* const sender = g_lastSender.load();
  ASSERT_NE(sender, nullptr);
  for (int i = 0; i < 10000 && sender->CMessageSender::IsBusy(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(sender->HasRoomInLine());
  const int asked = events_.asked.load();
  EXPECT_TRUE(dispatcher.Dispatch());
  EXPECT_EQ(dispatcher.GetLastStep(), CDispatcher::Step::Busy);
  EXPECT_EQ(events_.asked.load(), asked) << "no sending-limit slot is taken while no sender is idle";
  EXPECT_EQ(CountIn(account_), 1u);
}

TEST_F(DispatcherTest, MaxConnectionsWrittenAfterInitializeTakesEffectAtOnce) {
  g_pauseMs = 60000;
  for (int i = 0; i < 4; ++i) Queue(MessageText("parallel " + std::to_string(i)));
  CDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  ASSERT_TRUE(config_->Set("MaxConnections", "3"));
  // Three senders take one message each, then one more waits in line.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(dispatcher.Dispatch());
  EXPECT_EQ(CountIn(account_ / ".Queue"), 3u);
  EXPECT_EQ(CountIn(account_), 1u);
  EXPECT_TRUE(dispatcher.Dispatch());
  EXPECT_EQ(CountIn(account_ / ".Queue"), 4u);
  EXPECT_EQ(CountIn(account_), 0u);
}

TEST_F(DispatcherTest, EmptyUnregisteredAndRefusedAccounts) {
  CDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  EXPECT_FALSE(dispatcher.Dispatch());

  Queue(MessageText("limited"));
  ASSERT_TRUE(config_->Set("BeingUnregistered", "yes"));
  EXPECT_FALSE(dispatcher.Dispatch());
  EXPECT_EQ(GetLastErrorText(), "The account \"" + account_.string() + "\" is being unregistered.");
  ASSERT_TRUE(config_->Set("BeingUnregistered", ""));

  events_.allow = false;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  EXPECT_TRUE(dispatcher.Dispatch());
  const auto blocked = MessagesIn(account_ / ".Blocked");
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_GE(TimeOf(blocked[0]), CurrentTime() - 5) << "the time of blocking";
}

TEST_F(DispatcherTest, InitializeReturnsOldBlockedAndInterruptedMessagesWithTheirTimes) {
  const int64_t now = CurrentTime();
  WriteAll(account_ / ".Blocked" / "1" / "1.eml", MessageText("59 minutes"));
  WriteAll(account_ / ".Blocked" / "2" / "2.eml", MessageText("61 minutes"));
  WriteAll(account_ / ".Queue" / "3" / "3.eml", MessageText("interrupted"));
  SetTime(account_ / ".Blocked" / "1" / "1.eml", now - 59 * 60);
  SetTime(account_ / ".Blocked" / "2" / "2.eml", now - 61 * 60);
  SetTime(account_ / ".Queue" / "3" / "3.eml", 1000000);
  CDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  EXPECT_TRUE(fs::exists(account_ / ".Blocked" / "1" / "1.eml"));
  EXPECT_FALSE(fs::exists(account_ / ".Blocked" / "2")) << "the emptied batch is removed";
  EXPECT_FALSE(fs::exists(account_ / ".Queue" / "3"));
  std::vector<int64_t> times;
  for (const auto& file : MessagesIn(account_)) times.push_back(TimeOf(file));
  std::sort(times.begin(), times.end());
  EXPECT_EQ(times, (std::vector<int64_t>{1000000, now - 61 * 60}));
}

TEST_F(DispatcherTest, SentMessagesAreKeptInSentWithTheirQueuedTime) {
  ASSERT_TRUE(config_->Set("SaveSentMessages", "1"));
  ASSERT_TRUE(config_->Set("MaxConnections", "3"));
  for (int i = 0; i < 5; ++i) Queue(MessageText("kept " + std::to_string(i)));
  for (const auto& file : MessagesIn(account_)) SetTime(file, 1500000000);
  CDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  RunUntilDone(dispatcher);
  const auto sent = MessagesIn(account_ / ".Sent");
  ASSERT_EQ(sent.size(), 5u);
  for (const auto& file : sent) EXPECT_EQ(TimeOf(file), 1500000000);
  EXPECT_EQ(events_.sent.size(), 5u);
}

std::atomic<HeldSender*> g_lastHeld{nullptr};
const bool kHeldRegistered = GetSenderFactory().RegisterSender("HeldSender", [] {
  auto* sender = new HeldSender;
  g_lastHeld.store(sender);
  return sender;
});

// Tells which server each asked message was checked against.
struct HostEvents : Events {
  bool CanDispatchMessage(CConfiguration* configuration, const std::string& file) override {
    std::string host;
    if (configuration != nullptr) configuration->Get("HostName", host);
    hosts.push_back(host);
    return Events::CanDispatchMessage(configuration, file);
  }
  std::vector<std::string> hosts;
};

TEST_F(DispatcherTest, SettingsChangedBetweenStepsTakeEffectAtTheNextStep) {
  HostEvents events;
  CDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events));
  const auto step = [&](const std::string& marker) {
    Queue(MessageText(marker));
    const bool progress = dispatcher.Dispatch();
    dispatcher.WaitForSenders(10);
    dispatcher.WaitForSentFilesRemoved();
    return progress;
  };
  ASSERT_TRUE(config_->Set("HostName", "one.example.com"));
  ASSERT_TRUE(step("deleted"));
  EXPECT_EQ(CountIn(account_ / ".Sent"), 0u);

  // Kept or not is what the step that handed the message out read.
  ASSERT_TRUE(config_->Set("SaveSentMessages", "1"));
  ASSERT_TRUE(config_->Set("HostName", "two.example.com"));
  ASSERT_TRUE(step("kept"));
  EXPECT_EQ(CountIn(account_ / ".Sent"), 1u);
  EXPECT_EQ(events.hosts, (std::vector<std::string>{"one.example.com", "two.example.com"}));

  // A method no sender has: nothing can take the message, which stays queued. The sender
  // of the step before may still be winding down after its job has been counted done, and
  // a step that meets it so says Busy; once it is idle, the step finds no sender at all.
  ASSERT_TRUE(config_->Set("SendMethod", "NoSuchSender"));
  Queue(MessageText("waiting"));
  bool progress = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    progress = dispatcher.Dispatch();
    if (dispatcher.GetLastStep() != CDispatcher::Step::Busy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_FALSE(progress);
  EXPECT_EQ(CountIn(account_), 1u);
  ASSERT_TRUE(config_->Set("SendMethod", "ScriptedSender"));
  ASSERT_TRUE(dispatcher.Dispatch());
  dispatcher.WaitForSenders(10);
  EXPECT_EQ(CountIn(account_), 0u);
  EXPECT_EQ(CountIn(account_ / ".Sent"), 2u);
  EXPECT_EQ(events.sent.size(), 3u);
}

TEST_F(DispatcherTest, ADeliveringSenderTakesThreeInLineAndAStopPutsThemBackInTheAccountFolder) {
  ASSERT_TRUE(kHeldRegistered);
  ASSERT_TRUE(config_->Set("SendMethod", "HeldSender"));
  for (int i = 0; i < 6; ++i) Queue(MessageText("held " + std::to_string(i)));
  {
    CDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
    // Before its first delivery the sender takes one message in line.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(dispatcher.Dispatch());
      EXPECT_EQ(dispatcher.GetLastStep(), CDispatcher::Step::Progress);
    }
    ASSERT_TRUE(dispatcher.Dispatch());
    EXPECT_EQ(dispatcher.GetLastStep(), CDispatcher::Step::Busy);
    HeldSender* const sender = g_lastHeld.load();
    ASSERT_NE(sender, nullptr);
    sender->Release();
    sender->WaitUntilStarted(2);
    // Delivering, it takes three.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(dispatcher.Dispatch());
      EXPECT_EQ(dispatcher.GetLastStep(), CDispatcher::Step::Progress);
    }
    ASSERT_TRUE(dispatcher.Dispatch());
    EXPECT_EQ(dispatcher.GetLastStep(), CDispatcher::Step::Busy);
    EXPECT_EQ(CountIn(account_ / ".Queue"), 4u);
    EXPECT_EQ(CountIn(account_), 1u);
  }
  // The running message failed; the three in line never started and are back.
  EXPECT_EQ(events_.sent.size(), 1u);
  EXPECT_EQ(CountIn(account_ / ".Errors"), 1u);
  EXPECT_EQ(CountIn(account_ / ".Queue"), 0u);
  EXPECT_EQ(CountIn(account_), 4u);
}

// Each outcome filed where it belongs, whichever message it meets. A message whose every
// recipient was refused over a connection that then takes another message ends in
// ".Errors/.Refused"; over a connection that takes nothing it waits in ".Errors", and one
// line says the server refused everyone. A refusal of the account leaves the messages in
// ".Errors" with one line for them all. A message taken with a recipient left is
// rewritten to name that recipient alone, told as delivered to the others, and waits in
// ".Errors". The account's line names the relay and the autoresponders of the settings
// (the account folder while they name none), or the exchanger that refused.
TEST_F(DispatcherTest, RefusalsOfTheAccountWaitInErrorsWithOneLineAndMessagesOwnAreParked) {
  ASSERT_TRUE(kOutcomeRegistered);
  ASSERT_TRUE(config_->Set("SendMethod", "OutcomeSender"));
  ASSERT_TRUE(config_->Set("HostName", "relay.example.com") && config_->Set("Port", "587"));
  using Verdict = SendOutcome::Verdict;
  const auto outcome = [](Verdict verdict, uint64_t session, std::string account = {},
                          std::vector<std::string> left = {}, std::string refusingHost = {}) {
    const unsigned refusingPort = refusingHost.empty() ? 0u : 25u;
    return SendOutcome{verdict, session, std::move(account), std::move(left), {}, std::move(refusingHost),
                       refusingPort};
  };
  auto* lines = new Lines;
  CMessageLogger::SetInstance(lines);
  const auto errorsWith = [&](const std::string& part) {
    std::lock_guard<std::mutex> guard(lines->lock);
    return std::count_if(lines->errors.begin(), lines->errors.end(),
                         [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  CDispatcher dispatcher;

  // One pass: the first job's connection takes the second job's message, the third job's
  // connection takes nothing.
  for (int i = 0; i < 3; ++i) Queue(MessageText("pass one " + std::to_string(i)));
  {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    g_script = {{outcome(Verdict::RecipientsRefused, 71), "550 5.1.1 no such user here"},
                {outcome(Verdict::Sent, 71), ""},
                {outcome(Verdict::RecipientsRefused, 72), "550 5.1.1 no such user anywhere"}};
  }
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  RunUntilDone(dispatcher);
  EXPECT_EQ(CountIn(account_ / ".Errors" / ".Refused"), 1u);
  EXPECT_EQ(CountIn(account_ / ".Errors"), 1u);
  EXPECT_EQ(events_.sent.size(), 1u);
  EXPECT_EQ(errorsWith("for good (550 5.1.1 no such user here)"), 1);
  EXPECT_EQ(errorsWith("for good"), 1);
  EXPECT_EQ(errorsWith("The SMTP server \"relay.example.com\" at port 587 of the sending account \"" +
                       account_.string() +
                       "\" refused every recipient of every message sent over one connection (550 5.1.1 no such "
                       "user anywhere): they stay queued and are tried again at the next pass."),
            1);

  // The next pass, the settings naming the autoresponders: the account refused twice, one
  // line; then a message taken with one of its recipients left.
  ASSERT_TRUE(config_->Set("Autoresponders", "Replies, Prices"));
  for (int i = 0; i < 3; ++i) Queue(MessageText("pass two " + std::to_string(i), "a@x.com", "b@y.com, c@y.com"));
  {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    g_script = {{outcome(Verdict::Failed, 73, "530 5.7.0 Authentication required"), "530"},
                {outcome(Verdict::Failed, 73, "530 5.7.0 Authentication required"), "530"},
                {outcome(Verdict::Sent, 73, "", {"LAST"}), ""}};
  }
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  RunUntilDone(dispatcher);
  EXPECT_EQ(errorsWith("The SMTP server \"relay.example.com\" at port 587 of autoresponder \"Replies, Prices\" "
                       "refused the sending account rather than its messages (530 5.7.0 Authentication "
                       "required): they stay queued and are tried again at the next pass."),
            1);
  EXPECT_EQ(errorsWith("refused the sending account"), 1);
  EXPECT_EQ(errorsWith("refused"), 3);
  EXPECT_EQ(CountIn(account_ / ".Errors" / ".Refused"), 1u);
  ASSERT_EQ(CountIn(account_ / ".Errors"), 4u);
  ASSERT_EQ(events_.sent.size(), 2u);
  EXPECT_EQ(events_.sent[1], "a@x.com -> b@y.com");
  size_t rewritten = 0;
  for (const fs::path& file : MessagesIn(account_ / ".Errors")) {
    std::string sender, recipients;
    ASSERT_TRUE(GetMessageInfo(file.string(), sender, recipients));
    if (recipients != "c@y.com") continue;
    ++rewritten;
    EXPECT_NE(ReadAll(file).find("To: b@y.com, c@y.com"), std::string::npos) << "its headers stay";
  }
  EXPECT_EQ(rewritten, 1u);

  // A pass of direct delivery: a recipient domain's exchanger refused the account, which
  // the line names instead of the relay of the settings.
  Queue(MessageText("pass three"));
  {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    g_script = {{outcome(Verdict::Failed, 0, "553 5.7.1 Sender address rejected", {}, "mx.example.org"), "553"}};
  }
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  RunUntilDone(dispatcher);
  EXPECT_EQ(errorsWith("The SMTP server \"mx.example.org\" at port 25 of autoresponder \"Replies, Prices\" refused "
                       "the sending account rather than its messages (553 5.7.1 Sender address rejected)"),
            1);
  EXPECT_EQ(errorsWith("refused the sending account"), 2);
  CMessageLogger::SetInstance(nullptr);
}

// The account's server cannot be had: the first outcome says so, and the dispatcher hands
// out nothing more in the pass. Only the job running and the one in its line are tried,
// one line names the server, the autoresponders and the reason, and the other messages
// stay in the account folder; the next pass hands every one of them out.
TEST_F(DispatcherTest, AServerThatCannotBeHadEndsTheHandingOutWithOneLine) {
  ASSERT_TRUE(kOutcomeRegistered);
  ASSERT_TRUE(config_->Set("SendMethod", "OutcomeSender"));
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"HostName", "relay.example.com"}, {"Port", "25"}, {"Autoresponders", "Replies"}})
    ASSERT_TRUE(config_->Set(key, value));
  auto* lines = new Lines;
  CMessageLogger::SetInstance(lines);
  constexpr size_t kMessages = 8;
  for (size_t i = 0; i < kMessages; ++i) Queue(MessageText("waiting " + std::to_string(i)));
  SendOutcome unavailable;
  unavailable.serverUnavailable = "Unable to connect to the server \"relay.example.com\" at port 25: Connection refused";
  {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    g_script.assign(kMessages, {unavailable, "Error while connecting to the server"});
  }
  CDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  RunUntilDone(dispatcher);
  size_t tried = 0;
  {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    tried = kMessages - g_script.size();
  }
  EXPECT_GE(tried, 1u);
  EXPECT_LE(tried, 2u);
  EXPECT_EQ(CountIn(account_ / ".Errors"), tried);
  EXPECT_EQ(CountIn(account_), kMessages - tried);
  {
    std::lock_guard<std::mutex> guard(lines->lock);
    ASSERT_EQ(lines->errors.size(), 1u) << ::testing::PrintToString(lines->errors);
    EXPECT_EQ(lines->errors[0], "The SMTP server \"relay.example.com\" at port 25 of autoresponder \"Replies\" "
                                "cannot be reached (" + unavailable.serverUnavailable +
                                "): its messages stay queued and are tried again at the next pass.");
  }

  // The next pass: the failed ones back in the account folder, as the send step puts them.
  CBatchFolder errors, root;
  ASSERT_TRUE(errors.Open((account_ / ".Errors").string()) && root.Open(account_.string()));
  ASSERT_TRUE(errors.MoveAllToAndClear(root));
  {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    g_script.assign(kMessages, {SendOutcome{SendOutcome::Verdict::Sent, 74, {}, {}, {}, {}, 0}, ""});
  }
  ASSERT_TRUE(dispatcher.Initialize(account_.string(), config_.get(), &events_));
  RunUntilDone(dispatcher);
  EXPECT_EQ(events_.sent.size(), kMessages);
  EXPECT_EQ(CountIn(account_), 0u);
  EXPECT_EQ(CountIn(account_ / ".Errors"), 0u);
  CMessageLogger::SetInstance(nullptr);
}

}  // namespace
