// The world of the hand-on's whole-pass tests: dovecot and smtp-sink on loopback, two
// desks ("Other Desk" and "Hello Desk", a third when asked) that answer every message with
// a reply of their own, and what every sender and prospect is owed and receives. Tests
// judge what the program did only by what reaches the relay and what is left in the inbox
// folders and on the server.
#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/UidlStore.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/engine/pass/KillRun.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"
#include "tests/Quillora/engine/pass/WithoutPermissionOverride.h"

namespace pass_world {

inline constexpr const char* kOther = "Other Desk";
inline constexpr const char* kHello = "Hello Desk";
inline constexpr const char* kThird = "Third Desk";

inline std::string ProspectOf(int number) { return "prospect" + std::to_string(number) + "@example.net"; }

// Every desk named, changed as the Mail Servers page changes it.
inline void ChangeDesks(const std::vector<std::string>& names, const std::function<void(CMailingList&)>& change) {
  CMailingLists& lists = GetMailingLists();
  Platform::NamedMutexLock lock(lists.GetMutex());
  InvalidateAll();
  for (int row = 0; row < lists.GetCount(); ++row) {
    CMailingList list = lists.GetAt(row);
    if (!list.IsDeleted() && std::find(names.begin(), names.end(), list.GetName()) != names.end()) change(list);
  }
}

// Every desk named moved to the login (of the same server).
inline void MoveTo(const std::vector<std::string>& names, const std::string& login) {
  ChangeDesks(names, [&login](CMailingList& desk) { desk.SetPop3Login(login); });
}

// The engine's steps, the clean-up left out: answered mail waits in the trash.
class WithoutCleanUp : public EnginePassFunctions {
 public:
  int CleanUpAll() override { return 1; }
};

// And the rules step too: the mail is downloaded and waits.
class DownloadOnly : public WithoutCleanUp {
 public:
  int ApplyRules() override { return 1; }
};

// The event log's lines about inbox folders and their hand-ons.
inline std::string InboxFolderLines() {
  std::istringstream log(ReadFile(GetEventLogPath()));
  std::string lines;
  for (std::string line; std::getline(log, line);)
    if (line.find("inbox folder") != std::string::npos || line.find("hand-on") != std::string::npos ||
        line.find("published") != std::string::npos)
      lines += line + "\n";
  return lines;
}

// Host names of the test's own: the rest of the test runs in a child's private mount
// namespace (PrivateMounts.h) where no name service answers but a hosts file of the
// test's, which SetHostNames rewrites (each look-up reads it anew).
inline fs::path TestHostsFile() { return test_home::Root() / "hosts"; }
inline void SetHostNames(const std::map<std::string, std::string>& addressOf) {
  std::ofstream hosts(TestHostsFile(), std::ios::trunc);
  hosts << "127.0.0.1 localhost\n";
  for (const auto& [name, address] : addressOf) hosts << address << " " << name << "\n";
}
// True inside the child, with the names in place; false where the test body ends (in this
// process once its child ran it, or skipped where there is no namespace).
inline bool EnterTestHostNames(const std::map<std::string, std::string>& addressOf) {
  std::string reason;
  const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
  if (place == private_mounts::Place::Unavailable) {
    [&reason] { GTEST_SKIP() << reason; }();
    return false;
  }
  if (place != private_mounts::Place::Inside) return false;
  const fs::path resolver = test_home::Root() / "resolv.conf";
  std::ofstream(resolver) << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  SetHostNames(addressOf);
  EXPECT_EQ(::mount(resolver.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  EXPECT_EQ(::mount(TestHostsFile().c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  return !::testing::Test::HasFailure();
}

// The world of the passes: dovecot and smtp-sink, the desks, and what they receive.
class HandOnWorld : public ::testing::Test {
 protected:
  void SetUp() override { test_home::Root(); }
  void TearDown() override {
    disk_.reset();
    world_.reset();
  }

  // A desk that answers whatever it takes, leaving the message on the server.
  CMailingList NewDesk(const std::string& name, bool shared, bool leaveCopies = true) {
    CMailingList desk = PassWorld::NewSimpleReplier(
        name, "From: desk@example.com\nSubject: " + name + " answers\nContent-Type: text/plain\n\nThe end.\n");
    EXPECT_TRUE(ApplyServerCopySettingsToRules(leaveCopies, false, desk));
    desk.SetInboxShared(shared);
    desks_.push_back(name);
    return desk;
  }
  // A message from the sender of the number to the mailbox "reader".
  void Ask(int number) {
    world_->Pop().Deliver(std::to_string(number),
                          IncomingMessage(SenderOf(number), "Question " + std::to_string(number), "Tell me.\n"));
  }
  // Three prospects for the desk, and its broadcast waiting in its inbox folder.
  void Publish(CMailingList& desk) {
    {
      std::unique_ptr<CMembers> members = desk.GetMembers();
      for (int number = 0; number < 3; ++number) members->Add(ProspectOf(number), "Prospect");
    }
    CMessage news;
    news.Parse("From: \"News\" <desk@example.com>\nSubject: News R1\nContent-Type: text/plain\n\nNews.\n");
    SubmitMessageToList(desk, news);
    for (int number = 0; number < 3; ++number) expected_[ProspectOf(number)].push_back("News R1");
  }
  // Each desk named answers the sender once.
  void ExpectAnswered(int number, const std::string& deskLetters) {
    for (const char letter : deskLetters)
      expected_[SenderOf(number)].push_back(std::string(letter == 'O' ? kOther : letter == 'H' ? kHello : kThird) +
                                            " answers");
  }
  // The messages to process in the folder's batches.
  static std::vector<fs::path> MessagesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& batch : fs::directory_iterator(folder)) {
      if (!batch.is_directory() || batch.path().filename().string().starts_with(".")) continue;
      for (const auto& file : fs::directory_iterator(batch.path()))
        if (file.path().extension() == ".eml") files.push_back(file.path());
    }
    return files;
  }
  // The messages left to process in any inbox folder.
  static size_t MessagesLeft() {
    size_t left = 0;
    const fs::path inbox = fs::path(GetAppDataFolder()) / "Mail" / "Inbox";
    if (fs::is_directory(inbox))
      for (const auto& folder : fs::directory_iterator(inbox)) left += MessagesIn(folder.path()).size();
    return left;
  }
  // Runs a pass, without root's right to read every file when unreadable is set.
  static PassOutcome Pass(bool unreadable = false) {
    if (!unreadable) return RunProcessingPass(false);
    WithoutPermissionOverride ordinaryUser;
    return RunProcessingPass(false);
  }
  // The file below the inbox folders that nobody may read, wherever a move took it (and
  // under whatever name).
  static fs::path FindUnreadable() {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(GetAppDataFolder()) / "Mail" / "Inbox"))
      if ((fs::symlink_status(entry.path()).permissions() & fs::perms::all) == fs::perms::none) return entry.path();
    return {};
  }
  // What each recipient got, sorted; from the relay's files that the given ones leave out.
  std::map<std::string, std::vector<std::string>> Received(const std::vector<fs::path>& before = {}) {
    std::vector<fs::path> dumps;
    for (const fs::path& dump : world_->Sink().Dumps())
      if (std::find(before.begin(), before.end(), dump) == before.end()) dumps.push_back(dump);
    std::map<std::string, std::vector<std::string>> received = SubjectsByRecipient(dumps);
    for (auto& [recipient, subjects] : received) std::sort(subjects.begin(), subjects.end());
    return received;
  }
  // A world whose desks answer with copies left on the server, its Inbox on a small disk
  // when asked.
  void NewWorld(bool smallDisk) {
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    WriteIntSetting(1, "MailServers", "LeaveCopies");
    if (smallDisk) {
      disk_.emplace(fs::path(GetAppDataFolder()) / "Mail" / "Inbox", 1024);
      ASSERT_TRUE(disk_->Mounted()) << disk_->Failure();
    }
  }
  // Both desks share the inbox folder of "reader" (folder_), and a third desk, when asked,
  // reads the same mailbox as "localhost": a sender answered by a first pass, another
  // downloaded and waiting, and H's broadcast.
  void ShareAFolderWithWaitingMail(bool third) {
    NewWorld(false);
    if (HasFatalFailure()) return;
    other_.emplace(NewDesk(kOther, true));
    hello_.emplace(NewDesk(kHello, true));
    if (third) NewDesk(kThird, true).SetPop3Server("localhost");
    folder_ = GetInboxFolder(*other_);
    Ask(0);
    ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    // A third desk's account downloads it into its own folder too.
    ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
    Publish(*hello_);
  }
  // The downloaded message as a kill right after it arrived in the folder's hold
  // (".Receiving") leaves it: its UID not recorded yet. Its path there.
  static fs::path Hold(const fs::path& downloaded, const std::string& folder) {
    std::string uid;
    int number = 0;
    EXPECT_TRUE(ReadDownloadPrefix(downloaded.string(), uid, number));
    const fs::path hold = fs::path(folder) / ".Receiving";
    fs::create_directories(hold);
    fs::rename(downloaded, hold / "1-1-1.inbox");
    CUidlStore store(JoinPath(folder, "UIDL.DAT"), false);
    for (int at = 0; at < store.GetCount(); ++at)
      if (store.GetAt(at).GetUidl() == StoredUidlForm(uid)) store.GetAt(at).Delete();
    EXPECT_FALSE(store.Contains(uid));
    return hold / "1-1-1.inbox";
  }
  // Downloads the senders' messages, the rules step left out, so that they wait in the
  // inbox folder; their files.
  std::vector<fs::path> Download(const std::vector<int>& senders, const std::string& folder) {
    for (const int number : senders) Ask(number);
    SetPassFunctionsFactory([] { return std::make_unique<DownloadOnly>(); });
    (void)Pass();
    InstallEngine();
    return MessagesIn(folder);
  }

  // What the senders are owed from now on: all that is expected but sender 0's, answered
  // already.
  std::map<std::string, std::vector<std::string>> OwedFromNow() {
    for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
    std::map<std::string, std::vector<std::string>> owed = expected_;
    owed.erase(SenderOf(0));
    return owed;
  }
  // Kills a pass's preparation, or the step given (in the child process of KillRun.h), at
  // each lasting change of it, up to two after the last one to a file whose path begins
  // with watched (or its end, when sooner), each time from the folder as it is now (put back first, and then changed
  // by again when given), and runs then does what follows (given whether the run was
  // killed: a run without a kill comes first, and must make more than atLeast such
  // changes). Each time every sender and prospect must have received owed since, and no
  // message may be left to process. The kill points where that fails.
  // The folder copied whole with the modification times of its files and folders: the
  // start of a pass tells from them who read where, and since when. The copy is walked, not
  // the source: a file the source renamed meanwhile keeps the time it got.
  static void CopyKeepingTimes(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::vector<fs::path> folders;
    const auto keepTime = [&](const fs::path& copy) {
      std::error_code error;
      const fs::file_time_type time = fs::last_write_time(from / fs::relative(copy, to), error);
      if (!error) fs::last_write_time(copy, time, error);
    };
    for (const auto& entry : fs::recursive_directory_iterator(to)) {
      if (entry.is_symlink()) continue;
      if (entry.is_directory())
        folders.push_back(entry.path());
      else
        keepTime(entry.path());
    }
    // A folder's time changes with every file put in it: the deepest last.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) keepTime(*it);
    keepTime(to);
  }
  std::vector<long> KillAtEveryChange(const fs::path& folder, const std::string& watched, long atLeast,
                                      const std::map<std::string, std::vector<std::string>>& owed,
                                      const std::function<void()>& again, const std::function<void(bool)>& then,
                                      ServerStatus step = static_cast<ServerStatus>(0)) {
    const fs::path start = test_home::Root() / "kill-start";
    const fs::path runs = test_home::Root() / "kill-runs";
    fs::create_directories(runs);
    CopyKeepingTimes(folder, start);
    long last = 0, total = 0;
    std::vector<long> losing;
    for (long n = 0; n == 0 || n <= std::min(last + 2, total); ++n) {
      SCOPED_TRACE("killed at the change " + std::to_string(n) + " of step " + std::to_string(static_cast<int>(step)));
      CopyKeepingTimes(start, folder);
      if (again) again();
      const std::vector<fs::path> before = world_->Sink().Dumps();
      const ChildRun first = RunChild(runs, step, n, watched);
      if (n == 0) {
        EXPECT_EQ(first.exitCode, 0) << ReadFile(GetEventLogPath());
        last = first.alsoCounted.at(static_cast<int>(step)).second;
        // The step may end sooner: a kill is aimed only at changes it makes.
        total = first.changes.count(static_cast<int>(step)) != 0 ? first.changes.at(static_cast<int>(step)) : last;
        EXPECT_GT(last, atLeast);
        if (last <= atLeast) break;
      } else {
        EXPECT_TRUE(first.killed);
      }
      then(n != 0);
      const std::map<std::string, std::vector<std::string>> got = Received(before);
      if (got != owed || MessagesLeft() != 0) losing.push_back(n);
      EXPECT_EQ(got, owed) << InboxFolderLines();
      fs::remove(GetEventLogPath());
    }
    return losing;
  }
  // The pass that follows a killed one.
  void PassAfterAKill(bool killed) {
    if (!killed) return;
    EXPECT_EQ(RunChild(test_home::Root() / "kill-runs", ServerStatus::Idle, 0).exitCode, 0)
        << ReadFile(GetEventLogPath());
  }

  std::unique_ptr<PassWorld> world_;
  std::optional<CMailingList> other_, hello_;
  std::string folder_;
  std::optional<private_mounts::SmallDisk> disk_;
  std::vector<std::string> desks_;
  std::map<std::string, std::vector<std::string>> expected_;
};


}  // namespace pass_world
