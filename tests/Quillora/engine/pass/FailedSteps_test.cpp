// A pass in which a step failed ends with errors (FinishedWithErrors, which the status bar
// shows), whichever step it was, and what the failure held back goes at the next good
// pass, exactly once: against dovecot and smtp-sink on loopback, one step broken at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "Quillora/Shared/SendDaemon/VekMessageLogger.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/engine/worker/WorkerThread.h"
#include "Platform/NamedMutex.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/StopRequest.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"
#include "tests/Quillora/engine/pass/WithoutPermissionOverride.h"

namespace pass_world {
namespace {

constexpr const char* kReply =
    "From: \"Price Desk\" <info@example.com>\nSubject: Our prices\nContent-Type: text/plain\n\nPrices inside.\n";

// The one message file waiting in the inbox folder.
fs::path WaitingMessageFile() {
  for (const auto& entry : fs::recursive_directory_iterator(PassWorld::InAccount().AccountFolder)) {
    const std::string relative = fs::relative(entry.path(), PassWorld::InAccount().AccountFolder).string();
    if (entry.path().extension() == ".eml" && !relative.starts_with(".")) return entry.path();
  }
  return {};
}

class FailedStepTest : public PassWorldTest {
 protected:
  void SetUp() override {
    PassWorldTest::SetUp();
    // As the program does: the send daemon's lines go to the event log.
    SendDaemon::CMessageLogger::SetInstance(new CVekMessageLogger);
  }
  void TearDown() override {
    // A worker a test started ends here also when the test failed half-way.
    EndWorkerThread();
    SetWorkerTimings({});
    SetExitRequested(false);
    SendDaemon::CMessageLogger::SetInstance(new SendDaemon::CMessageLogger);
    PassWorldTest::TearDown();
  }
  // The messages that reached the relay for the address.
  int RepliesTo(const std::string& address) {
    int count = 0;
    for (const fs::path& dump : world_->Sink().Dumps())
      if (ReadFile(dump).find(address) != std::string::npos) ++count;
    return count;
  }
  // The code of the last post that ended a pass: 6 finished, 8 with errors.
  int LastPassEnd() {
    int last = 0;
    for (const auto& post : world_->Status().TakeAll())
      if (post.code == static_cast<int>(ServerStatus::Finished) ||
          post.code == static_cast<int>(ServerStatus::FinishedWithErrors))
        last = post.code;
    return last;
  }
};

TEST_F(FailedStepTest, AnyStepThatFailsEndsThePassWithErrorsAndItsWorkGoesAtTheNextGoodPass) {
  // The order matters once: the blocked-senders store, opened once, stays known to the
  // process, so its row comes before any reply was made.
  const struct {
    const char* step;
    std::function<void(PassWorld&)> breakIt, mendIt;
    const char* logged;  // what the log says of the failure
  } cases[] = {
      {"rules: the blocked-senders store cannot be opened",
       [](PassWorld&) { fs::create_directories(Engine::GetBlockedDatabasePath()); },
       [](PassWorld&) { fs::remove_all(Engine::GetBlockedDatabasePath()); }, "The message stays in the inbox"},
      {"download: the POP3 server cannot be reached",
       [](PassWorld&) { WriteIntSetting(static_cast<int32_t>(mail_peers::FreePort()), "Service", "Pop3Port"); },
       [](PassWorld& world) { WriteIntSetting(static_cast<int32_t>(world.Pop().Port()), "Service", "Pop3Port"); },
       "Connection refused"},
      {"sending: the relay cannot be reached",
       [](PassWorld&) { WriteIntSetting(static_cast<int32_t>(mail_peers::FreePort()), "Service", "SmtpPort"); },
       [](PassWorld& world) { WriteIntSetting(static_cast<int32_t>(world.Sink().Port()), "Service", "SmtpPort"); },
       "cannot be reached (Unable to connect to the server \"127.0.0.1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    world_.reset();
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    PassWorld::NewSimpleReplier("Prices", kReply);
    world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Price list please", "Send it.\n"));
    c.breakIt(*world_);

    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    EXPECT_EQ(LastPassEnd(), static_cast<int>(ServerStatus::FinishedWithErrors));
    EXPECT_GE(CountInLog(c.logged), 1) << ReadFile(GetEventLogPath());
    EXPECT_TRUE(world_->Sink().Dumps().empty());

    c.mendIt(*world_);
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    EXPECT_EQ(LastPassEnd(), static_cast<int>(ServerStatus::Finished));
    ASSERT_EQ(world_->Sink().Dumps().size(), 1u) << world_->ServerLogs();
    EXPECT_NE(ReadFile(world_->Sink().Dumps().front()).find("joe@example.org"), std::string::npos);
    EXPECT_EQ(world_->Pop().MessageCount(), 0u);
  }
}

// A downloaded message whose file the program cannot read (another user's, mode 0600)
// when the rules step comes to it, beside one it can read: the pass ends with errors and
// an error line that names the file and the reason; the message stays in the inbox
// folder and on the server, unanswered, and the other is answered. Once the file can be
// read again, the next pass answers it, once.
TEST_F(FailedStepTest, AMessageTheProgramCannotReadWaitsAndIsAnsweredOnceItCanBeRead) {
  PassWorld::NewSimpleReplier("Prices", kReply);
  // The first pass downloads the message and keeps it: the rules cannot run.
  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Price list please", "Send it.\n"));
  fs::create_directories(Engine::GetBlockedDatabasePath());
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
  fs::remove_all(Engine::GetBlockedDatabasePath());
  const fs::path file = WaitingMessageFile();
  ASSERT_FALSE(file.empty()) << ReadFile(GetEventLogPath());
  world_->Pop().Deliver("2", IncomingMessage("ann@example.org", "Price list please", "Send it.\n"));

  ASSERT_TRUE(MakeUnreadable(file));
  {
    WithoutPermissionOverride ordinaryUser;
    if (!CannotRead(file)) GTEST_SKIP() << "the file stays readable to this process";
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  }
  EXPECT_EQ(LastPassEnd(), static_cast<int>(ServerStatus::FinishedWithErrors));
  EXPECT_GE(CountInLog("An error has occurred while processing message"), 1) << ReadFile(GetEventLogPath());
  EXPECT_GE(CountInLog(file.filename().string() + "\" stays in the inbox until the program can read it"), 1)
      << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("because it has no sender address"), 0) << ReadFile(GetEventLogPath());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(RepliesTo("ann@example.org"), 1) << ReadFile(GetEventLogPath());
  EXPECT_EQ(RepliesTo("joe@example.org"), 0);
  EXPECT_EQ(world_->Pop().MessageCount(), 1u);

  ASSERT_TRUE(MakeReadable(file));
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(RepliesTo("joe@example.org"), 1) << ReadFile(GetEventLogPath());
  EXPECT_EQ(RepliesTo("ann@example.org"), 1);
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

// The mailbox's server name changes, and the inbox folder of the new name cannot be made
// (a file stands where the folder belongs): the pass ends with errors, as any failed step,
// pass after pass, and the mail waits. Once the way is clear, the next pass gives the new
// folder the known UIDs of the former one and answers the waiting sender once, the first
// sender no second time.
TEST_F(FailedStepTest, AHandOnThatFailsEndsThePassWithErrorsAndItsMailGoesOnceItSucceeds) {
  PassWorld::NewSimpleReplier("Prices", kReply);
  WriteIntSetting(1, "MailServers", "LeaveCopies");
  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Price list please", "Send it.\n"));
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ASSERT_EQ(world_->Sink().Dumps().size(), 1u);
  {
    CMailingLists& lists = GetMailingLists();
    Platform::NamedMutexLock lock(lists.GetMutex());
    InvalidateAll();
    for (int row = 0; row < lists.GetCount(); ++row) {
      CMailingList list = lists.GetAt(row);
      if (!list.IsDeleted()) list.SetPop3Server("localhost");
    }
  }
  const fs::path blocker = PassWorld::InAccount().AccountFolder;
  std::ofstream(blocker) << "a file where the inbox folder belongs";
  world_->Pop().Deliver("2", IncomingMessage("ann@example.org", "Price list please", "Send it.\n"));

  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    EXPECT_EQ(LastPassEnd(), static_cast<int>(ServerStatus::FinishedWithErrors));
  }
  EXPECT_EQ(CountInLog("Who owes what in the mailbox of the login \"reader\" cannot be decided at the start of this "
                       "pass: "),
            2)
      << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("The mail of autoresponder(s) Prices waits."), 2);
  EXPECT_EQ(world_->Sink().Dumps().size(), 1u);

  fs::remove(blocker);
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(LastPassEnd(), static_cast<int>(ServerStatus::Finished));
  EXPECT_EQ(RepliesTo("joe@example.org"), 1) << ReadFile(GetEventLogPath());
  EXPECT_EQ(RepliesTo("ann@example.org"), 1);
}

// The worker after a pass whose sending failed: it waits its pause for failed passes, not
// the schedule's next time, and its next full pass sends the reply that waited, once,
// when the relay is back. Neither the pause nor the failure holds the reply back for good.
TEST_F(FailedStepTest, TheWorkerSendsAWaitingReplyAtItsNextPassOnceTheRelayIsBack) {
  SetWorkerTimings({std::chrono::milliseconds(5), 10, std::chrono::milliseconds(300)});
  PassWorld::NewSimpleReplier("Prices", kReply);
  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Price list please", "Send it.\n"));
  WriteIntSetting(static_cast<int32_t>(mail_peers::FreePort()), "Service", "SmtpPort");
  WriteIntSetting(0, "Service", "LastCompleted");
  const auto sawPassEnd = [&](ServerStatus end) {
    // Every post is looked at, however late this thread runs; bounded generously.
    for (int i = 0; i < 12000; ++i) {
      for (const auto& post : world_->Status().TakeAll())
        if (post.code == static_cast<int>(end)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(StartWorkerThread());
  EXPECT_TRUE(sawPassEnd(ServerStatus::FinishedWithErrors));
  WriteIntSetting(static_cast<int32_t>(world_->Sink().Port()), "Service", "SmtpPort");
  EXPECT_TRUE(sawPassEnd(ServerStatus::Finished)) << ReadFile(GetEventLogPath());
  EndWorkerThread();
  ASSERT_EQ(world_->Sink().Dumps().size(), 1u) << ReadFile(GetEventLogPath());
  EXPECT_NE(ReadFile(world_->Sink().Dumps().front()).find("joe@example.org"), std::string::npos);
  EXPECT_GE(CountInLog("of autoresponder \"Prices\" cannot be reached"), 1);
}

// A sign-up's commit is decided once the message has left the inbox for its plan; the
// rest (the confirmation into the outbox) can still fail, here on a file that stands where
// the sending account's folder belongs. The pass ends with errors, and the prospect the
// sign-up added stays: the next pass finishes the commit and sends the confirmation, once,
// to a prospect who is there to confirm.
TEST_F(FailedStepTest, ACommitThatFailsAfterItWasDecidedKeepsTheProspectItAdded) {
  CMailingList list = PassWorld::NewConfirmedOptIn("Course");
  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Sign me up", "Please.\n"));
  const fs::path outbox = GetOutboxFolder(list);
  fs::create_directories(outbox.parent_path());
  std::ofstream(outbox) << "not a folder";

  EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
  EXPECT_TRUE(world_->Sink().Dumps().empty());

  fs::remove(outbox);
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  std::vector<std::string> prospects;
  std::unique_ptr<CMembers> members = list.GetMembers();
  for (int row = 0; row < members->GetCount(); ++row) {
    CMember member = members->GetAt(row);
    if (!member.IsDeleted()) prospects.push_back(member.GetEmail() + (member.IsInactive() ? " (inactive)" : ""));
  }
  EXPECT_EQ(prospects, std::vector<std::string>{"joe@example.org (inactive)"}) << ReadFile(GetEventLogPath());
  ASSERT_EQ(world_->Sink().Dumps().size(), 1u) << world_->ServerLogs();
  EXPECT_NE(ReadFile(world_->Sink().Dumps().front()).find("Please confirm your subscription"), std::string::npos);
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

}  // namespace
}  // namespace pass_world
