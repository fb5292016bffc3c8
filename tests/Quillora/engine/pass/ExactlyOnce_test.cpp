// Every message answered exactly once through kills. A child process runs whole passes
// against dovecot and smtp-sink and kills itself with SIGKILL right after a chosen lasting
// change (a change in the mail folders, or bytes sent to a server) of the download, the
// rules, the clean-up or the sending: kill points are counted changes, not moments, so
// they fall where the test aims them however loaded the machine is. Over hundreds of
// messages, every step is killed many times, and passes without a kill finish the work.
// Then every sender has each autoresponder's reply (the sender of a message over the size
// limit the too-large reply alone), each under one Message-ID: a reply made twice (a
// download or a commit done again) would have two. A reply that the relay took in the
// moment before the sender could remove its file goes again under its own Message-ID;
// with one connection, a kill leaves at most one such reply.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/store/ActivityLog.h"
#include "tests/Quillora/engine/actions/ProspectMutexHolder.h"
#include "tests/Quillora/engine/pass/KillRun.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace pass_world {
namespace {

constexpr int kRounds = 10;
constexpr int kMessagesPerRound = 25;
constexpr int kKillsPerStep = 3;  // in each round
// The steps a kill is aimed at, in the order a pass runs them.
constexpr ServerStatus kKilledSteps[] = {ServerStatus::Receiving, ServerStatus::ApplyingRules,
                                         ServerStatus::CleaningUp, ServerStatus::Sending};
// The autoresponders sharing the mailbox, by the address their replies come from; a message
// over the size limit gets the too-large reply alone.
const char* const kRepliers[] = {"first@example.com", "second@example.com"};
constexpr const char* kTooLargeReplier = "toolarge@example.com";
constexpr int kEveryTooLarge = 7;
// Kill points between the first prospect change of a subscriber and its commit, for each
// setting of the opt-in.
constexpr int kOptInKillPoints = 12;

class ExactlyOnceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_home::Root();
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    for (int i = 0; i < 2; ++i) {
      const std::string reply = std::string("From: ") + kRepliers[i] + "\nSubject: Reply " + std::to_string(i + 1) +
                                "\nContent-Type: text/plain\n\nThe end of reply " + std::to_string(i + 1) + ".\n";
      PassWorld::NewSimpleReplier("Replier " + std::to_string(i + 1), reply);
    }
    WriteIntSetting(1, "Service", "LimitPop3MessageSize");
    WriteIntSetting(4096, "Service", "MaxPop3MessageSize");
    WriteIntSetting(1, "Service", "RemoveTooLargePop3Message");
    std::ofstream(JoinPath(GetAppDataFolder(), "toolarge.dat"), std::ios::binary)
        << "From: " << kTooLargeReplier << "\nSubject: Too large\nContent-Type: text/plain\n\n"
        << "The end of reply too large.\n";
  }
  void TearDown() override { world_.reset(); }

  static bool IsTooLarge(int number) { return number % kEveryTooLarge == kEveryTooLarge - 1; }

  void DeliverRound(int round) {
    for (int i = 0; i < kMessagesPerRound; ++i) {
      const int number = round * kMessagesPerRound + i;
      const std::string body = IsTooLarge(number) ? std::string(6000, 'x') + "\n" : "Tell me.\n";
      world_->Pop().Deliver(std::to_string(number),
                            IncomingMessage(SenderOf(number), "Question " + std::to_string(number), body));
    }
  }

  std::unique_ptr<PassWorld> world_;
};

TEST_F(ExactlyOnceTest, KillsInEveryStepNeitherLoseNorRepeatAReply) {
  const fs::path folder = test_home::Root() / "kill-test";
  fs::create_directories(folder);

  // One round without a kill measures how many lasting changes each step makes for a
  // round's messages; the kills of the later rounds are spread over that range.
  DeliverRound(0);
  const ChildRun measured = RunChild(folder, ServerStatus::Idle, 0);
  ASSERT_EQ(measured.exitCode, 0) << ReadFile(GetEventLogPath());
  std::map<ServerStatus, int> killed;
  for (int round = 1; round <= kRounds; ++round) {
    DeliverRound(round);
    for (size_t s = 0; s < std::size(kKilledSteps); ++s) {
      const ServerStatus step = kKilledSteps[s];
      for (int k = 0; k < kKillsPerStep; ++k) {
        // Golden-ratio steps place the kills evenly over the changes of one message, round
        // after round; each falls within the first share of the step's work, so what the
        // kills before it left is enough to meet it.
        const int serial =
            (round * static_cast<int>(std::size(kKilledSteps)) + static_cast<int>(s)) * kKillsPerStep + k;
        const double where = std::fmod(serial * 0.6180339887, 1.0);
        const double share = 0.9 * static_cast<double>(measured.changes.at(static_cast<int>(step))) / kKillsPerStep;
        const long n = 1 + static_cast<long>(where * share);
        if (RunChild(folder, step, n).killed) ++killed[step];
      }
    }
  }
  // Passes without a kill finish what the last kills left.
  for (int pass = 0; pass < 3; ++pass) {
    const ChildRun run = RunChild(folder, ServerStatus::Idle, 0);
    ASSERT_EQ(run.exitCode, 0) << ReadFile(GetEventLogPath());
  }

  // Each reply by its recipient and its autoresponder; the Message-IDs it went out under
  // and how often.
  std::map<std::pair<std::string, std::string>, std::multiset<std::string>> replies;
  int cut = 0;
  for (const fs::path& dump : world_->Sink().Dumps()) {
    const std::string message = ReadFile(dump);
    // A transfer that a kill cut short never got the relay's 250.
    if (message.find("The end of reply") == std::string::npos) {
      ++cut;
      continue;
    }
    const std::string to = HeaderOf(message, "To");
    const std::string recipient = to.substr(to.find('<') + 1, to.find('>') - to.find('<') - 1);
    replies[{recipient, HeaderOf(message, "From")}].insert(HeaderOf(message, "Message-ID"));
  }
  int resent = 0;
  size_t expected = 0;
  for (int number = 0; number < (kRounds + 1) * kMessagesPerRound; ++number) {
    const std::vector<const char*> repliers =
        IsTooLarge(number) ? std::vector<const char*>{kTooLargeReplier} : std::vector<const char*>(kRepliers, kRepliers + 2);
    expected += repliers.size();
    for (const char* replier : repliers) {
      const auto found = replies.find({SenderOf(number), replier});
      if (found == replies.end()) {
        ADD_FAILURE() << "no reply from " << replier << " to " << SenderOf(number);
        continue;
      }
      const std::multiset<std::string>& ids = found->second;
      EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u)
          << replier << " answered " << SenderOf(number) << " with more than one reply";
      EXPECT_FALSE(ids.begin()->empty()) << "a reply without a Message-ID";
      resent += static_cast<int>(ids.size()) - 1;
    }
  }
  EXPECT_EQ(replies.size(), expected);
  EXPECT_LE(resent, killed[ServerStatus::Sending]);
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);

  // The kills met every step in most rounds; what a run that was not killed did instead is
  // a whole pass, which the check above covers as well.
  for (const ServerStatus step : kKilledSteps)
    EXPECT_GE(killed[step], kRounds * kKillsPerStep / 2) << "step " << static_cast<int>(step);
  std::printf("[ kills ] download %d, rules %d, clean-up %d, sending %d of %d each, among %ld, %ld, %ld and %ld "
              "lasting changes a round; %d replies sent again, %d transfers cut\n",
              killed[ServerStatus::Receiving], killed[ServerStatus::ApplyingRules],
              killed[ServerStatus::CleaningUp], killed[ServerStatus::Sending], kRounds * kKillsPerStep,
              measured.changes.at(static_cast<int>(ServerStatus::Receiving)),
              measured.changes.at(static_cast<int>(ServerStatus::ApplyingRules)),
              measured.changes.at(static_cast<int>(ServerStatus::CleaningUp)),
              measured.changes.at(static_cast<int>(ServerStatus::Sending)), resent, cut);
}

// Kills between a prospect change and the commit of its message, with confirmed opt-in on
// and off. The writes to the autoresponder's prospect and activity tables count as lasting
// changes too; a pass without a kill finds where, among the rules step's changes for one
// subscriber, the first and the last of those fall (the last comes as the step lets its
// tables go, after the commit), and the kill points are spread between them. One subscriber per kill point, each
// killed at its own point and then served by a pass without a kill. Afterwards each
// subscriber is a prospect once, in the state of the opt-in (inactive and asked to confirm,
// or active and sent the first lesson), with one activity row of its addition, and has
// had exactly one message: the confirmation, or the first lesson.
TEST(ExactlyOnceOptInTest, KillsBetweenAProspectChangeAndTheCommitNeitherSkipNorRepeatTheOptIn) {
  test_home::Root();
  for (const bool optIn : {true, false}) {
    SCOPED_TRACE(optIn ? "confirmed opt-in" : "no confirmation");
    auto world = std::make_unique<PassWorld>();
    ASSERT_TRUE(world->Ready()) << world->ServerLogs();
    CMailingList list = PassWorld::NewAutoresponder(true, "Course");
    ASSERT_TRUE(SetAddLeadEnabled(true, list));
    ASSERT_TRUE(SetConfirmedOptInEnabled(optIn, list));
    {
      CRule add;
      CRule finalize;
      ASSERT_TRUE(LoadAddLeadSettings(list, add, finalize));
      add.GetReplyMessage().SetFrom("\"Course Desk\" <course@example.com>");
      ASSERT_TRUE(SaveAddLeadSettings(add, finalize, list));
    }
    PassWorld::AddTwoLessons(list);
    // The autoresponder's prospects ("<row>.MBR", its index and memo files) and activity.
    const std::string memberTable = list.GetMembers()->GetTable().GetFilePath();
    const std::string tables = memberTable + ":" + memberTable.substr(0, memberTable.size() - 3) + "ACL";
    const fs::path folder = test_home::Root() / "opt-in-kill-test";
    fs::create_directories(folder);

    const auto [from, until] = MeasureOneSubscriber(*world, folder, tables);
    ASSERT_GT(from, 0);
    ASSERT_GT(until, from + kOptInKillPoints);
    int killed = 0;
    std::string missed;
    for (int k = 0; k < kOptInKillPoints; ++k) {
      const long n = from + (until - from) * k / (kOptInKillPoints - 1);
      Subscribe(*world, k + 2);
      if (RunChild(folder, ServerStatus::ApplyingRules, n, tables).killed)
        ++killed;
      else
        missed += " " + std::to_string(n);
      ASSERT_EQ(RunChild(folder, ServerStatus::Idle, 0).exitCode, 0) << ReadFile(GetEventLogPath());
    }
    ASSERT_EQ(RunChild(folder, ServerStatus::Idle, 0).exitCode, 0) << ReadFile(GetEventLogPath());
    EXPECT_EQ(killed, kOptInKillPoints) << "not killed at" << missed;

    std::map<std::string, std::vector<std::string>> received = SubjectsByRecipient(*world);
    std::map<std::string, std::string> prospects = ProspectStates(list);
    std::map<std::string, int> additions;
    {
      std::unique_ptr<CActivityLog> log = list.GetActivityLog();
      for (int row = 0; row < log->GetCount(); ++row) {
        CActivityRecord record = log->GetAt(row);
        if (!record.IsDeleted() && record.GetKind() == ACTIVITY_RULE_ADDED) ++additions[record.GetAddress()];
      }
    }
    for (int n = 0; n < kOptInKillPoints + 2; ++n) {
      const std::string sender = SenderOf(n);
      SCOPED_TRACE(sender);
      EXPECT_EQ(prospects[sender], optIn ? "inactive " : "active ");
      EXPECT_EQ(additions[sender], 1);
      EXPECT_EQ(received[sender], std::vector<std::string>{optIn ? "confirmation" : "Lesson 1"});
    }
    EXPECT_EQ(world->Pop().MessageCount(), 0u);
    std::printf("[ kills ] opt-in %s: %d kills from change %ld to %ld of the rules step for one subscriber\n",
                optIn ? "on" : "off", killed, from, until);
  }
}

// A kill in the rules step right after a subscriber was added, before the opt-in made the
// prospect inactive: the addition waits in its undo record. A pass while the window holds
// the prospects cannot take it back, so the subscriber stands in the table as an active
// prospect whose addition was never committed; the follow-up step must leave it alone.
// Once the window lets go, the addition is taken back, the message runs again, and the
// subscriber gets the confirmation, once, and nothing else.
TEST(ExactlyOnceOptInTest, AnAdditionThatAKillLeftGetsNoFollowUpWhileTheWindowHoldsTheProspects) {
  test_home::Root();
  auto world = std::make_unique<PassWorld>();
  ASSERT_TRUE(world->Ready()) << world->ServerLogs();
  CMailingList list = PassWorld::NewConfirmedOptIn("Course");
  ASSERT_TRUE(KillRightAfterAnAddition(*world, list, test_home::Root() / "held-opt-in-test"));

  {
    actions_test::ProspectMutexHolder window;
    ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  }
  EXPECT_EQ(world->Sink().Dumps().size(), 2u) << "the confirmations of the first two subscribers only";
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());

  std::map<std::string, std::vector<std::string>> received = SubjectsByRecipient(*world);
  std::map<std::string, std::string> prospects = ProspectStates(list);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(SenderOf(n));
    EXPECT_EQ(received[SenderOf(n)], std::vector<std::string>{"confirmation"});
    EXPECT_EQ(prospects[SenderOf(n)], "inactive ");
  }
  EXPECT_FALSE(HasProspectUndoRecords(PassWorld::InAccount().AccountFolder));
  EXPECT_EQ(world->Pop().MessageCount(), 0u);
}

}  // namespace
}  // namespace pass_world
