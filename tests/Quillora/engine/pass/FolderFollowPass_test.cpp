// Whole passes against dovecot and smtp-sink on loopback in which the mailbox's server
// name changes between passes as the Mail Servers page changes it ("localhost" for
// "127.0.0.1": the same server): the inbox folder follows its autoresponders with its
// known UIDs, its trash and its records, so no sender is answered twice, and a prospect
// change that an interrupted pass left is taken back before the folder moves. And the
// sending side: replies queued while the sending server failed go out once it changes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/pass/InboxFolderFollow.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/engine/actions/ProspectMutexHolder.h"
#include "tests/Quillora/engine/pass/KillRun.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"

namespace pass_world {
namespace {

// Every autoresponder's mailbox server, written as the Mail Servers page writes it.
void ChangeMailboxServer(const std::string& server) {
  CMailingLists& lists = GetMailingLists();
  Platform::NamedMutexLock lock(lists.GetMutex());
  InvalidateAll();
  for (int row = 0; row < lists.GetCount(); ++row) {
    CMailingList list = lists.GetAt(row);
    if (!list.IsDeleted()) list.SetPop3Server(server);
  }
}

// Every autoresponder's mailbox login, as the Mail Servers page writes it.
void ChangeMailboxLogin(const std::string& login) {
  CMailingLists& lists = GetMailingLists();
  Platform::NamedMutexLock lock(lists.GetMutex());
  InvalidateAll();
  for (int row = 0; row < lists.GetCount(); ++row) {
    CMailingList list = lists.GetAt(row);
    if (!list.IsDeleted()) list.SetPop3Login(login);
  }
}

// Every autoresponder's sending server, as the Mail Servers page writes it.
void ChangeSendingServer(const std::string& server) {
  CMailingLists& lists = GetMailingLists();
  Platform::NamedMutexLock lock(lists.GetMutex());
  InvalidateAll();
  for (int row = 0; row < lists.GetCount(); ++row) {
    CMailingList list = lists.GetAt(row);
    if (!list.IsDeleted()) list.SetSmtpServer(server);
  }
}

// Each recipient's replies: the Message-IDs they came under (one, however often it went).
std::map<std::string, std::multiset<std::string>> RepliesByRecipient(PassWorld& world) {
  std::map<std::string, std::multiset<std::string>> replies;
  for (const fs::path& dump : world.Sink().Dumps()) {
    const std::string message = ReadFile(dump);
    if (message.find("The end of the reply") == std::string::npos) continue;  // a transfer cut short
    const std::string to = HeaderOf(message, "To");
    replies[to.substr(to.find('<') + 1, to.find('>') - to.find('<') - 1)].insert(HeaderOf(message, "Message-ID"));
  }
  return replies;
}

constexpr const char* kReply = "From: replier@example.com\nSubject: Thanks\nContent-Type: text/plain\n\nThe end of the reply.\n";

class FolderFollowPassTest : public PassWorldTest {
 protected:
  void Ask(int number) {
    world_->Pop().Deliver(std::to_string(number),
                          IncomingMessage(SenderOf(number), "Question " + std::to_string(number), "Tell me.\n"));
  }
  // Every sender up to count answered exactly once (one Message-ID, sent once).
  void ExpectEachAnsweredOnce(int count) {
    std::map<std::string, std::multiset<std::string>> replies = RepliesByRecipient(*world_);
    for (int number = 0; number < count; ++number) {
      SCOPED_TRACE(SenderOf(number));
      EXPECT_EQ(replies[SenderOf(number)].size(), 1u);
    }
    EXPECT_EQ(replies.size(), static_cast<size_t>(count));
  }
};

// "Leave copies on the server" on: the messages stay in the maildrop and only the known
// UIDs keep them from being answered again. Also with the folder as an older version left
// it, without its record of the autoresponders.
TEST_F(FolderFollowPassTest, KeptCopiesAreNotAnsweredAgainAfterTheServerNameChanges) {
  for (const bool olderFolder : {false, true}) {
    SCOPED_TRACE(olderFolder ? "a folder without its record" : "a folder with its record");
    world_.reset();  // its servers' folders go before the next ones take their names
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    CMailingList list = PassWorld::NewSimpleReplier("Replier", kReply);
    ASSERT_TRUE(ApplyServerCopySettingsToRules(true, false, list));
    for (int number = 0; number < 5; ++number) Ask(number);
    ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    ASSERT_EQ(world_->Sink().Dumps().size(), 5u);
    const std::string before = PassWorld::InAccount().AccountFolder;
    ASSERT_TRUE(fs::exists(JoinPath(before, kInboxFolderRecordName)));
    if (olderFolder) fs::remove(JoinPath(before, kInboxFolderRecordName));

    ChangeMailboxServer("localhost");
    ASSERT_NE(PassWorld::InAccount().AccountFolder, before);
    Ask(5);
    ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    // And back: the folder follows again.
    ChangeMailboxServer("127.0.0.1");
    Ask(6);
    ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());

    ExpectEachAnsweredOnce(7);
    EXPECT_EQ(world_->Pop().MessageCount(), 7u);
    // The folder of the name given up is kept aside until a download shows that its mailbox
    // is the one read now; the look of the pass after that removes it.
    ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    EXPECT_FALSE(fs::exists(JoinPath(GetAppDataFolder(), "Mail/Inbox/reader@localhost")));
  }
}

// A kill in the rules step leaves commits half done and every message of the round still
// on the server (the clean-up has not run); then the server name changes, and passes
// without a kill finish the work. Each round kills at another point of the step and
// changes the name back and forth.
TEST_F(FolderFollowPassTest, AKillInTheRulesStepThenAServerChangeAnswersNobodyTwice) {
  PassWorld::NewSimpleReplier("Replier", kReply);
  const fs::path folder = test_home::Root() / "follow-kill-test";
  fs::create_directories(folder);
  constexpr int kPerRound = 12;
  constexpr int kRounds = 3;
  for (int number = 0; number < kPerRound; ++number) Ask(number);
  const ChildRun measured = RunChild(folder, ServerStatus::Idle, 0);
  ASSERT_EQ(measured.exitCode, 0) << ReadFile(GetEventLogPath());
  const long changes = measured.changes.at(static_cast<int>(ServerStatus::ApplyingRules));
  ASSERT_GT(changes, kRounds);
  int killed = 0;
  for (int round = 1; round <= kRounds; ++round) {
    for (int i = 0; i < kPerRound; ++i) Ask(round * kPerRound + i);
    // Spread over the step: early, in the middle and late among a round's commits.
    const long n = 1 + static_cast<long>(changes * (round - 0.5) / (kRounds + 1));
    if (RunChild(folder, ServerStatus::ApplyingRules, n).killed) ++killed;
    ChangeMailboxServer(round % 2 == 1 ? "localhost" : "127.0.0.1");
    ASSERT_EQ(RunChild(folder, ServerStatus::Idle, 0).exitCode, 0) << ReadFile(GetEventLogPath());
  }
  ASSERT_EQ(RunChild(folder, ServerStatus::Idle, 0).exitCode, 0) << ReadFile(GetEventLogPath());
  EXPECT_EQ(killed, kRounds);
  ExpectEachAnsweredOnce((kRounds + 1) * kPerRound);
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

// A kill right after a subscriber's addition, before the opt-in made the prospect
// inactive: the addition waits in its undo record in the inbox folder. Then the server
// name changes. While the window holds the prospects the record cannot be taken back: the
// former folder stays and the mailbox waits; afterwards the record is taken back, the
// message follows, runs again, and the subscriber is inactive and has one confirmation;
// the former folder goes once the download of the new name has taken what it held.
TEST_F(FolderFollowPassTest, AnUndoRecordLeftByAKillIsTakenBackBeforeTheFolderFollows) {
  CMailingList list = PassWorld::NewConfirmedOptIn("Course");
  ASSERT_TRUE(KillRightAfterAnAddition(*world_, list, test_home::Root() / "follow-opt-in-test"));
  const std::string former = PassWorld::InAccount().AccountFolder;

  ChangeMailboxServer("localhost");
  {
    actions_test::ProspectMutexHolder window;
    (void)RunProcessingPass(false);
  }
  EXPECT_TRUE(HasProspectUndoRecords(former)) << "the former folder stays with its record";
  EXPECT_EQ(world_->Sink().Dumps().size(), 2u) << "the confirmations of the first two subscribers only";
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  // Kept aside for its known UIDs and trash until that pass's download took them.
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());

  EXPECT_FALSE(fs::exists(former));
  EXPECT_FALSE(HasProspectUndoRecords(PassWorld::InAccount().AccountFolder));
  std::map<std::string, std::vector<std::string>> received = SubjectsByRecipient(*world_);
  std::map<std::string, std::string> prospects = ProspectStates(list);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(SenderOf(n));
    EXPECT_EQ(received[SenderOf(n)], std::vector<std::string>{"confirmation"});
    EXPECT_EQ(prospects[SenderOf(n)], "inactive ");
  }
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

// A broadcast waits in Hello Desk's inbox folder (submitted, the pass not run yet) when
// its mailbox changes: to another mailbox (another login, which this server refuses, so
// those passes end with errors) or to the same one under another server name. The
// broadcast goes along as what it is, and the three prospects get it once; Hello Desk,
// which answers whatever mail it takes, never answers its own broadcast.
TEST_F(FolderFollowPassTest, AWaitingBroadcastFollowsItsAutoresponderAndReachesItsProspectsOnce) {
  for (const bool otherMailbox : {true, false}) {
    SCOPED_TRACE(otherMailbox ? "another mailbox" : "the same mailbox");
    world_.reset();
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    CMailingList desk = PassWorld::NewSimpleReplier("Hello Desk", kReply);
    {
      std::unique_ptr<CMembers> members = desk.GetMembers();
      for (int number = 0; number < 3; ++number) members->Add(SenderOf(number), "Prospect");
    }
    CMessage news;
    news.Parse("From: \"Hello Desk\" <desk@example.com>\nSubject: News R1\nContent-Type: text/plain\n\n"
               "The end of the reply.\n");
    SubmitMessageToList(desk, news);
    const std::string before = PassWorld::InAccount().AccountFolder;
    if (otherMailbox)
      ChangeMailboxLogin("another-reader");
    else
      ChangeMailboxServer("localhost");
    ASSERT_NE(PassWorld::InAccount().AccountFolder, before);

    for (int pass = 0; pass < 2; ++pass) {
      const PassOutcome outcome = RunProcessingPass(false);
      if (!otherMailbox) {
        EXPECT_EQ(outcome, PassOutcome::Finished) << ReadFile(GetEventLogPath());
      }
    }
    const std::vector<std::string> once{"News R1"};
    const std::map<std::string, std::vector<std::string>> expected{
        {SenderOf(0), once}, {SenderOf(1), once}, {SenderOf(2), once}};
    EXPECT_EQ(SubjectsByRecipient(*world_), expected) << ReadFile(GetEventLogPath());
  }
}

// The outgoing side: an autoresponder's queue is named by the autoresponder alone, so
// replies that wait because the sending server could not be reached go out once the server
// is put right, each once, whatever the name it is given.
TEST_F(FolderFollowPassTest, QueuedRepliesGoOnceWhenTheSendingServerChanges) {
  PassWorld::NewSimpleReplier("Replier", kReply);
  ChangeSendingServer("smtp.invalid");
  for (int number = 0; number < 3; ++number) Ask(number);
  (void)RunProcessingPass(false);
  ASSERT_TRUE(world_->Sink().Dumps().empty());
  ChangeSendingServer("localhost");
  ChangeMailboxServer("localhost");
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectEachAnsweredOnce(3);
}

}  // namespace
}  // namespace pass_world
