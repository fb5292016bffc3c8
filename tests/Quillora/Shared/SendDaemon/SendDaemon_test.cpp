// The send daemon over a temporary outgoing mail folder, with the null sender, and with
// the relay sender against smtp-sink on loopback where what the server took matters.
#include "Quillora/Shared/SendDaemon/SendDaemon.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "MailPeers.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using namespace std::chrono_literals;

struct Handler : ISendDaemon_SendMessageEvents {
  void OnMessageSent(const std::string& file, const std::string& sender, const std::string& recipients) override {
    // The daemon calls one at a time; a second caller inside would be a fault.
    EXPECT_EQ(inside.fetch_add(1), 0);
    EXPECT_TRUE(fs::exists(file)) << "told before the file is moved or deleted";
    lines.push_back(sender + " -> " + recipients);
    inside.fetch_sub(1);
  }
  std::atomic<int> inside{0};
  std::vector<std::string> lines;
};

struct Warnings : CMessageLogger {
  void LogWarning(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

struct ErrorLines : CMessageLogger {
  void LogError(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class SendDaemonTest : public test_home::FolderPerTest {
 protected:
  void SetUp() override {
    FolderPerTest::SetUp();
    root_ = base_ / "Outbox";
    target_ = base_ / "delivered";
  }

  std::string AddAccount(CSendDaemon& daemon, const std::string& maxConnections, bool keepSent) {
    std::string root;
    EXPECT_TRUE(daemon.RegisterAccount(root)) << GetLastErrorText();
    EXPECT_TRUE(daemon.SetAccountConfigValue(root, "SendMethod", "NullMessageSender"));
    EXPECT_TRUE(daemon.SetAccountConfigValue(root, "TargetFolder", target_.string()));
    EXPECT_TRUE(daemon.SetAccountConfigValue(root, "MaxConnections", maxConnections));
    if (keepSent) {
      EXPECT_TRUE(daemon.SetAccountConfigValue(root, "SaveSentMessages", "1"));
    }
    return root;
  }

  static void Queue(const std::string& account, const std::string& text) {
    std::vector<std::string> names;
    int index = 0;
    ASSERT_TRUE(QueueMessageText(text, account, index, names));
  }

  // A send pass as the processing thread runs it.
  static void RunSendPass(CSendDaemon& daemon) {
    while (daemon.Dispatch()) daemon.WaitForSenderIdle(1s);
    while (daemon.IsBusy()) std::this_thread::sleep_for(2ms);
  }

  fs::path root_;
  fs::path target_;
};

TEST_F(SendDaemonTest, MessagesOfTwoAccountsReachTheNullSenderAndAreKeptOrDeleted) {
  CSendDaemon daemon;
  ASSERT_TRUE(daemon.Initialize(root_.string()));
  EXPECT_FALSE(daemon.Initialize(root_.string()));
  EXPECT_EQ(GetLastErrorText(), "Sending daemon already initialized.");
  EXPECT_FALSE(daemon.Dispatch());
  EXPECT_EQ(GetLastErrorText(), "Nothing to dispatch");

  Handler handler;
  daemon.SetMessageEventsHandler(&handler);
  const std::string kept = AddAccount(daemon, "4", true);
  const std::string dropped = AddAccount(daemon, "2", false);
  EXPECT_EQ(fs::path(kept).parent_path(), root_);
  for (int i = 0; i < 6; ++i) Queue(kept, MessageText("kept " + std::to_string(i), "k@x.com", "r" + std::to_string(i) + "@y.com"));
  for (int i = 0; i < 3; ++i) Queue(dropped, MessageText("dropped " + std::to_string(i), "d@x.com", "q@y.com"));

  // Each step hands out at most one message per account.
  ASSERT_TRUE(daemon.Dispatch());
  EXPECT_EQ(CountIn(fs::path(kept) / ".Queue"), 1u);
  EXPECT_EQ(CountIn(fs::path(dropped) / ".Queue"), 1u);
  RunSendPass(daemon);

  EXPECT_EQ(CountIn(kept), 0u);
  EXPECT_EQ(CountIn(fs::path(kept) / ".Sent"), 6u);
  EXPECT_EQ(CountIn(dropped), 0u);
  EXPECT_EQ(CountIn(fs::path(dropped) / ".Sent"), 0u);
  int sent = 0;
  ASSERT_TRUE(daemon.GetSentMessageCount(sent));
  EXPECT_EQ(sent, 9);
  EXPECT_EQ(handler.lines.size(), 9u);
  EXPECT_EQ(std::distance(fs::directory_iterator(target_), fs::directory_iterator()), 9);
  EXPECT_TRUE(std::count(handler.lines.begin(), handler.lines.end(), "d@x.com -> q@y.com") == 3);
  EXPECT_FALSE(fs::exists(root_ / "checker.cfg")) << "no limits, nothing written";

  // Registering an account again replaces its objects and keeps one entry.
  std::string again = kept;
  ASSERT_TRUE(daemon.RegisterAccount(again));
  CAccount account;
  EXPECT_TRUE(daemon.FindAccount(kept, account));
  CSendDaemon restarted;
  ASSERT_TRUE(restarted.Initialize(root_.string()));
  EXPECT_TRUE(restarted.FindAccount(kept, account));
  EXPECT_TRUE(restarted.FindAccount(dropped, account));
}

TEST_F(SendDaemonTest, LimitsFromCheckerCfgHoldBackAndLogAndBlockedMessagesReturnAfterAnHour) {
  {
    CDispatchChecker limits;
    ASSERT_TRUE(limits.SetFolder(root_.string()));
    limits.Add({"Relay.Example.com", 2, 1});
    limits.Save();
  }
  CSendDaemon daemon;
  ASSERT_TRUE(daemon.Initialize(root_.string()));
  const std::string limited = AddAccount(daemon, "3", true);
  const std::string free = AddAccount(daemon, "3", true);
  ASSERT_TRUE(daemon.SetAccountConfigValue(limited, "HostName", "relay.example.com"));
  for (int i = 0; i < 5; ++i) Queue(limited, MessageText("limited " + std::to_string(i)));
  for (int i = 0; i < 3; ++i) Queue(free, MessageText("free " + std::to_string(i)));

  auto* warnings = new Warnings;
  CMessageLogger::SetInstance(warnings);
  RunSendPass(daemon);
  const std::vector<std::string> lines = warnings->lines;
  CMessageLogger::SetInstance(nullptr);

  EXPECT_EQ(CountIn(fs::path(limited) / ".Sent"), 2u);
  EXPECT_EQ(CountIn(fs::path(limited) / ".Blocked"), 3u);
  EXPECT_EQ(CountIn(fs::path(free) / ".Sent"), 3u);
  EXPECT_TRUE(fs::exists(root_ / "relay.example.com.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("to b@example.com will be sent later. Server limit reached."), std::string::npos) << lines[0];

  // A fresh registration releases what was blocked more than an hour ago, by file time.
  const auto blocked = MessagesIn(fs::path(limited) / ".Blocked");
  SetTime(blocked[0], CurrentTime() - 3601);
  std::string again = limited;
  ASSERT_TRUE(daemon.RegisterAccount(again));
  EXPECT_EQ(CountIn(limited), 1u);
  EXPECT_EQ(CountIn(fs::path(limited) / ".Blocked"), 2u);

  // The limits as the options page copies them out and in.
  CDispatchChecker copy;
  daemon.GetDispatchChecker(copy);
  ASSERT_EQ(copy.GetCount(), 1);
  copy.Add({"other", 1, 24});
  ASSERT_TRUE(daemon.SetDispatchChecker(copy));
  CDispatchChecker reread;
  ASSERT_TRUE(reread.SetFolder(root_.string()));
  reread.Load();
  EXPECT_EQ(reread.GetCount(), 2);
  // Limits made without the daemon's folder still go to its file.
  CDispatchChecker made;
  made.Add({"made.example", 3, 1});
  ASSERT_TRUE(daemon.SetDispatchChecker(made));
  reread.Load();
  ASSERT_EQ(reread.GetCount(), 1);
  EXPECT_EQ(reread.GetAt(0).server, "made.example");
  ASSERT_TRUE(daemon.SetDispatchChecker(copy));

  // A refused message whose header cannot be read is named by its path.
  auto* more = new Warnings;
  CMessageLogger::SetInstance(more);
  CConfiguration config((fs::path(limited) / "account.cfg").string());
  EXPECT_FALSE(daemon.CanDispatchMessage(&config, (base_ / "gone.eml").string()));
  const std::vector<std::string> gone = more->lines;
  CMessageLogger::SetInstance(nullptr);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_NE(gone[0].find("gone.eml\" be sent later. Server limit reached. (Note: problem loading the message.)"),
            std::string::npos);
}

TEST_F(SendDaemonTest, FailuresExpireAfterThePeriodAndTheRestAreTriedAgain) {
  CSendDaemon daemon;
  ASSERT_TRUE(daemon.Initialize(root_.string()));
  const std::string root = AddAccount(daemon, "2", true);
  ASSERT_TRUE(daemon.SetAccountConfigValue(root, "TargetFolder", ""));  // the null sender fails
  for (int i = 0; i < 3; ++i) Queue(root, MessageText("failing " + std::to_string(i)));
  RunSendPass(daemon);
  const auto failed = MessagesIn(fs::path(root) / ".Errors");
  ASSERT_EQ(failed.size(), 3u);
  SetTime(failed[0], CurrentTime() - 8 * 86400);

  // The next pass: expire failures older than a week, return the others, send again.
  ASSERT_TRUE(daemon.SetAccountConfigValue(root, "TargetFolder", target_.string()));
  std::string again = root;
  ASSERT_TRUE(daemon.RegisterAccount(again));
  CAccount account;
  ASSERT_TRUE(daemon.FindAccount(root, account));
  ASSERT_TRUE(account.ExpireMessages(CurrentTime() - 7 * 86400));
  CBatchFolder errors, folder;
  ASSERT_TRUE(account.OpenErrorsFolder(errors));
  ASSERT_TRUE(account.OpenRootFolder(folder));
  ASSERT_TRUE(errors.MoveAllToAndClear(folder));
  RunSendPass(daemon);
  EXPECT_EQ(CountIn(fs::path(root) / ".Expired"), 1u);
  EXPECT_EQ(CountIn(fs::path(root) / ".Sent"), 2u);
  EXPECT_EQ(CountIn(fs::path(root) / ".Errors"), 0u);
}

TEST_F(SendDaemonTest, AccountsThatCannotBeMadeFailAloneAndADaemonGoesQuicklyWhileSending) {
  auto daemon = std::make_unique<CSendDaemon>();
  ASSERT_TRUE(daemon->Initialize(root_.string()));
  std::string missing = (base_ / "elsewhere" / "acct").string();
  fs::create_directories(base_ / "elsewhere" / "acct");
  fs::permissions(base_ / "elsewhere" / "acct", fs::perms::all);
  EXPECT_FALSE(daemon->RegisterAccount(missing));
  EXPECT_FALSE(daemon->SetAccountConfigValue(missing, "Port", "25"));

  const std::string root = AddAccount(*daemon, "4", false);
  for (int i = 0; i < 8; ++i) Queue(root, MessageText("busy " + std::to_string(i)));
  ASSERT_TRUE(daemon->Dispatch());
  ASSERT_TRUE(daemon->Dispatch());
  EXPECT_TRUE(daemon->IsBusy());
  daemon->AbortAll();
  daemon.reset();
  // Every message is in exactly one place: sent (deleted), waiting, or queued for the
  // next start.
  EXPECT_EQ(CountIn(root) + CountIn(fs::path(root) / ".Queue") +
                static_cast<size_t>(std::distance(fs::directory_iterator(target_), fs::directory_iterator())),
            8u);
}

// Once the server has taken a message it is sent, whatever becomes of the copies made of
// it afterwards: the trace copy in the data folder's "Sent" (EnableTrace) and the kept
// message in the account's ".Sent" (SaveSentMessages). A copy that cannot be made is a
// warning that names it; the message counts as sent, is not sent again at the next pass,
// and leaves no part of a copy behind. The full disk is a small tmpfs, so the test runs
// in a mount namespace of its own.
TEST_F(SendDaemonTest, AMessageTheServerTookIsSentOnceWhateverBecomesOfItsCopies) {
  std::string reason;
  const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
  if (place == private_mounts::Place::Unavailable) GTEST_SKIP() << reason;
  if (place == private_mounts::Place::RanOutside) return;
  mail_peers::SmtpSink sink({"-a"}, "copies");
  ASSERT_TRUE(sink.Ready()) << sink.Log();
  const fs::path trace = fs::path(GetAppDataFolder()) / "Sent";
  const struct {
    const char* name;
    const char* setting;
    std::function<fs::path(const fs::path& account)> copies;  // where the copy goes
    bool fullDisk;  // else a file stands in the folder's place
  } cases[] = {
      {"a file in place of the trace folder", "EnableTrace", [&](const fs::path&) { return trace; }, false},
      {"the trace folder's disk full", "EnableTrace", [&](const fs::path&) { return trace; }, true},
      {"a file in place of the account's .Sent", "SaveSentMessages",
       [](const fs::path& account) { return account / ".Sent"; }, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSendDaemon daemon;
    ASSERT_TRUE(daemon.Initialize((root_ / std::to_string(++row)).string()));
    std::string root;
    ASSERT_TRUE(daemon.RegisterAccount(root)) << GetLastErrorText();
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"SendMethod", "SmtpMessageSender2"}, {"HostName", "127.0.0.1"}, {"Port", std::to_string(sink.Port())},
             {"Timeout", "10"}, {c.setting, "1"}})
      ASSERT_TRUE(daemon.SetAccountConfigValue(root, key, value));
    const fs::path copies = c.copies(root);
    fs::remove_all(copies);
    std::unique_ptr<private_mounts::SmallDisk> disk;
    if (c.fullDisk) {
      disk = std::make_unique<private_mounts::SmallDisk>(copies, 64);
      ASSERT_TRUE(disk->Mounted()) << disk->Failure();
      disk->Fill();
    } else {
      WriteAll(copies, "not a folder");
    }
    Queue(root, MessageText("copied " + std::to_string(row)));
    const size_t dumpsBefore = sink.Dumps().size();

    auto* warnings = new Warnings;
    CMessageLogger::SetInstance(warnings);
    RunSendPass(daemon);
    // The next pass, as the send step begins it: failed messages back to be sent again.
    std::string again = root;
    ASSERT_TRUE(daemon.RegisterAccount(again));
    CAccount account;
    CBatchFolder errors, folder;
    ASSERT_TRUE(daemon.FindAccount(root, account) && account.OpenErrorsFolder(errors) && account.OpenRootFolder(folder));
    ASSERT_TRUE(errors.MoveAllToAndClear(folder));
    RunSendPass(daemon);
    const std::vector<std::string> lines = warnings->lines;
    CMessageLogger::SetInstance(nullptr);

    EXPECT_EQ(sink.Dumps().size(), dumpsBefore + 1) << sink.Log();
    int sent = 0;
    ASSERT_TRUE(daemon.GetSentMessageCount(sent));
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(daemon.GetUnsentMessageCount(), 0);
    EXPECT_EQ(CountIn(root) + CountIn(fs::path(root) / ".Errors") + CountIn(fs::path(root) / ".Queue"), 0u);
    EXPECT_EQ(lines.size(), 1u);
    for (const std::string& line : lines) EXPECT_NE(line.find(copies.string()), std::string::npos) << line;
    if (disk) {
      EXPECT_EQ(disk->Contents(), std::vector<std::string>{}) << "no part of a copy stays";
    }
  }
}

// An account's ".Queue" that cannot take a message (its disk full: a tmpfs without a free
// inode, in a mount namespace of the test's own) ends that account's sending for the pass
// with one error line that names the message and the reason; the message counts as not
// sent and stays in the account folder with the others, while a second account sends all
// of its own. With room again the next pass sends the waiting messages, once each.
TEST_F(SendDaemonTest, AMessageQueueCannotTakeWaitsForTheNextPassWithOneErrorLine) {
  std::string reason;
  const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
  if (place == private_mounts::Place::Unavailable) GTEST_SKIP() << reason;
  if (place == private_mounts::Place::RanOutside) return;
  CSendDaemon daemon;
  ASSERT_TRUE(daemon.Initialize(root_.string()));
  const std::string full = AddAccount(daemon, "1", false);
  const std::string healthy = AddAccount(daemon, "1", false);
  for (int i = 0; i < 3; ++i) {
    Queue(full, MessageText("full " + std::to_string(i)));
    Queue(healthy, MessageText("healthy " + std::to_string(i)));
  }
  const std::vector<fs::path> waiting = MessagesIn(full);
  auto* errors = new ErrorLines;
  CMessageLogger::SetInstance(errors);
  {
    private_mounts::SmallDisk queue(fs::path(full) / ".Queue", 64, "nr_inodes=1,mode=0700");
    ASSERT_TRUE(queue.Mounted()) << queue.Failure();
    RunSendPass(daemon);
  }
  const std::vector<std::string> lines = errors->lines;
  EXPECT_EQ(MessagesIn(full), waiting);
  EXPECT_EQ(CountIn(healthy), 0u);
  int sent = 0;
  ASSERT_TRUE(daemon.GetSentMessageCount(sent));
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(daemon.GetUnsentMessageCount(), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::any_of(waiting.begin(), waiting.end(),
                          [&](const fs::path& file) { return lines[0].find(file.string()) != std::string::npos; }))
      << lines[0];
  EXPECT_NE(lines[0].find("\".Queue\" folder: Failed to create the directory"), std::string::npos) << lines[0];

  std::string again = full;
  ASSERT_TRUE(daemon.RegisterAccount(again));
  RunSendPass(daemon);
  EXPECT_EQ(errors->lines.size(), 1u);
  CMessageLogger::SetInstance(nullptr);
  ASSERT_TRUE(daemon.GetSentMessageCount(sent));
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(CountIn(full), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(target_), fs::directory_iterator()), 6);
}

}  // namespace
