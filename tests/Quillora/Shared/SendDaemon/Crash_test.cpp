// A process killed with SIGKILL while the daemon moves and sends leaves every message in
// exactly one folder of its account, and the next start delivers or files each once.
#include <gtest/gtest.h>

#include <map>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/DispatchChecker.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

extern char** environ;

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using CrashTest = test_home::FolderPerTest;

constexpr int kMessagesPerAccount = 30;

pid_t StartChild(const fs::path& root) {
  const std::string path = root.string();
  const char* args[] = {SENDDAEMON_CRASH_CHILD, path.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, SENDDAEMON_CRASH_CHILD, nullptr, nullptr, const_cast<char**>(args), environ) != 0)
    return -1;
  return child;
}

// Two accounts: one plain, one whose server allows ten messages an hour; every tenth
// message has no recipient.
void PrepareOutbox(const fs::path& root, const fs::path& target) {
  for (const char* name : {"1", "2"}) {
    const fs::path account = root / name;
    CConfiguration config((account / "account.cfg").string());
    ASSERT_TRUE(config.Set("SendMethod", "NullMessageSender"));
    ASSERT_TRUE(config.Set("TargetFolder", target.string()));
    ASSERT_TRUE(config.Set("SaveSentMessages", "1"));
    ASSERT_TRUE(config.Set("MaxConnections", "15"));
    if (std::string(name) == "2") {
      ASSERT_TRUE(config.Set("HostName", "limited.example.com"));
    }
    std::vector<std::string> names;
    int index = 0;
    for (int i = 0; i < kMessagesPerAccount; ++i) {
      const std::string marker = std::string("crash-") + name + "-" + std::to_string(i);
      ASSERT_TRUE(QueueMessageText(MessageText(marker, "a@x.com", i % 10 == 9 ? "" : "b@y.com"),
                                   account.string(), index, names));
    }
  }
  CDispatchChecker limits;
  ASSERT_TRUE(limits.SetFolder(root.string()));
  limits.Add({"limited.example.com", 10, 1});
  limits.Save();
}

// Where each message lies: marker -> folders ("" for the account folder itself).
std::map<std::string, std::vector<std::string>> Places(const fs::path& root) {
  std::map<std::string, std::vector<std::string>> places;
  for (const char* name : {"1", "2"}) {
    for (const char* folder : {"", ".Queue", ".Sent", ".Errors", ".Blocked", ".Expired"}) {
      for (const fs::path& file : MessagesIn(root / name / folder)) {
        const std::string text = ReadAll(file);
        if (text.empty()) continue;  // a name reserved by a move the kill cut short
        const size_t at = text.find("Subject: ");
        const std::string marker = text.substr(at + 9, text.find('\r', at) - at - 9);
        places[marker].push_back(std::string(name) + "/" + folder);
      }
    }
  }
  return places;
}

void ExpectEachMessageOnce(const fs::path& root) {
  const auto places = Places(root);
  EXPECT_EQ(places.size(), 2u * kMessagesPerAccount);
  for (const auto& [marker, folders] : places)
    EXPECT_EQ(folders.size(), 1u) << marker << " lies in " << folders.size() << " folders";
}

TEST_F(CrashTest, AKilledDaemonLeavesEveryMessageInExactlyOneFolder) {
  int killedWhileSending = 0;
  // Fixed delays meet the daemon in different phases on a quick machine; the last round
  // (-1) waits until a message is with the senders, so that case is met however slowly
  // the child starts (a loaded machine, a sanitizer build).
  for (int delayMs : {15, 60, 150, 300, -1}) {
    SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
    const fs::path run = base_ / std::to_string(delayMs);
    const fs::path root = run / "Outbox";
    PrepareOutbox(root, run / "delivered");

    const pid_t child = StartChild(root);
    ASSERT_GT(child, 0);
    if (delayMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    } else {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (CountIn(root / "1" / ".Queue") + CountIn(root / "2" / ".Queue") == 0 &&
             std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ExpectEachMessageOnce(root);
    if (CountIn(root / "1" / ".Queue") + CountIn(root / "2" / ".Queue") > 0) ++killedWhileSending;

    // The next start returns what was in progress and finishes the pass.
    const pid_t again = StartChild(root);
    ASSERT_GT(again, 0);
    ::waitpid(again, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ExpectEachMessageOnce(root);
    size_t waiting = 0;
    for (const auto& [marker, folders] : Places(root))
      if (folders[0] == "1/" || folders[0] == "2/" || folders[0].ends_with(".Queue")) ++waiting;
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(CountIn(root / "1" / ".Errors"), 3u);
  }
  EXPECT_GT(killedWhileSending, 0) << "no kill came while messages were with the senders";
}

}  // namespace
