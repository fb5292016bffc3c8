// Each received message answered once by each autoresponder that owes it, and by no other,
// as one table of whole passes against dovecot and smtp-sink on loopback: each row a way
// that a user's changes, a name that stops resolving, or a slip of the program could lead
// to an answer twice or never. Judged, as the hand-on's table is, by what every sender
// receives over the passes, and by what is left to process; a row may ask more of the
// log or of the server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "tests/Quillora/engine/pass/HandOnWorld.h"

namespace pass_world {
namespace {

constexpr const char* kOldName = "mail.old.test";
constexpr const char* kOneName = "mail.one.test";
constexpr const char* kTwoName = "mail.two.test";

class AnsweredOnceTest;

struct OnceRow {
  const char* name;
  void (AnsweredOnceTest::*script)();
  bool ownHostNames;  // the row names hosts of its own (EnterTestHostNames)
};

void PrintTo(const OnceRow& row, std::ostream* out) { *out << row.name; }

class AnsweredOnceTest : public HandOnWorld, public ::testing::WithParamInterface<OnceRow> {
 public:
  // O reads "reader" through a shared inbox, H through an inbox of its own; both download
  // sender 2's message. O is turned off and a pass runs: H answers its own copy, O's waits.
  // O is turned on again, and H is set to share the inbox.
  void OneDeskAnswersEachOfItsCopiesOnce() {
    other_.emplace(NewDesk(kOther, true));
    hello_.emplace(NewDesk(kHello, false));
    ASSERT_EQ(Download({2}, GetInboxFolder(*other_)).size(), 1u) << ReadFile(GetEventLogPath());
    ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    PassesEnd(1, PassOutcome::Finished);
    ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); });
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(true); });
    PassesEnd(2, PassOutcome::Finished);
    ExpectAnswered(2, "OH");
  }

  // O reads "reader" (sender 2's download waits), H "second-reader"; in one sitting both
  // move to one new shared inbox. Only O read the message.
  void TwoDesksMovedToOneSharedInboxAnswerWhatEachRead() {
    other_.emplace(NewDesk(kOther, true));
    hello_.emplace(NewDesk(kHello, true));
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    ASSERT_EQ(Download({2}, GetInboxFolder(*other_)).size(), 1u) << ReadFile(GetEventLogPath());
    ChangeDesks({kOther, kHello}, [](CMailingList& desk) {
      desk.SetPop3Server("localhost");
      desk.SetPop3Login(DovecotPop3::kUser);
    });
    PassesEnd(2, PassOutcome::Finished);
    ExpectAnswered(2, "O");
  }

  // O moves into H's shared inbox of "second-reader" while a desk is made new there, with
  // sender 2's download of "reader" waiting in O's folder: it is O's alone.
  void ADeskJoinsASharedInboxWhereANewDeskIsMade() {
    other_.emplace(NewDesk(kOther, true));
    hello_.emplace(NewDesk(kHello, true));
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    ASSERT_EQ(Download({2}, GetInboxFolder(*other_)).size(), 1u) << ReadFile(GetEventLogPath());
    NewDesk(kThird, true);
    ChangeDesks({kOther, kThird}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    PassesEnd(2, PassOutcome::Finished);
    ExpectAnswered(2, "O");
  }

  // A desk made new on a shared inbox where sender 2's download waits answers only what
  // comes after it: sender 3.
  void ANewDeskOnASharedInboxAnswersOnlyWhatComesAfterIt() {
    other_.emplace(NewDesk(kOther, true));
    ASSERT_EQ(Download({2}, GetInboxFolder(*other_)).size(), 1u) << ReadFile(GetEventLogPath());
    NewDesk(kThird, true);
    Ask(3);
    PassesEnd(2, PassOutcome::Finished);
    ExpectAnswered(2, "O");
    ExpectAnswered(3, "OT");
  }

  // H reads "reader" on kOldName, copies kept; the provider retires the name, and the user
  // puts the server's address in. No desk waits for the name: the new mail is answered,
  // no kept copy a second time, no pass ends with errors, and the old folder goes once the
  // server's listing shows whose it was.
  void ARetiredServerNameHoldsNobodyBack() {
    hello_.emplace(NewDesk(kHello, false));
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server(kOldName); });
    const std::string oldFolder = GetInboxFolder(*hello_);
    for (int sender = 0; sender < 3; ++sender) Ask(sender);
    PassesEnd(1, PassOutcome::Finished);
    for (int sender = 0; sender < 3; ++sender) ExpectAnswered(sender, "H");
    SetHostNames({});
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.1"); });
    for (int sender = 3; sender < 6; ++sender) {
      Ask(sender);
      ExpectAnswered(sender, "H");
    }
    fs::remove(GetEventLogPath());
    PassesEnd(3, PassOutcome::Finished);
    EXPECT_EQ(CountInLog("[ERROR]"), 0) << ReadFile(GetEventLogPath());
    EXPECT_EQ(CountInLog("Receiving message"), 3) << "kept copies downloaded again\n" << ReadFile(GetEventLogPath());
    EXPECT_FALSE(fs::exists(oldFolder)) << InboxFolderLines();
  }

  // The same desk moved from kOneName to kTwoName, another name of the same service whose
  // addresses are other than the first's: no kept copy is downloaded or answered again.
  void AnotherNameOfTheMailboxWithOtherAddresses() {
    hello_.emplace(NewDesk(kHello, false));
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server(kOneName); });
    for (int sender = 0; sender < 3; ++sender) {
      Ask(sender);
      ExpectAnswered(sender, "H");
    }
    PassesEnd(1, PassOutcome::Finished);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server(kTwoName); });
    Ask(3);
    ExpectAnswered(3, "H");
    fs::remove(GetEventLogPath());
    PassesEnd(2, PassOutcome::Finished);
    EXPECT_EQ(CountInLog("Receiving message"), 1) << "kept copies downloaded again\n" << ReadFile(GetEventLogPath());
  }

  // O and H read "reader" through folders of their own, copies not kept, H under kOneName.
  // While kOneName does not resolve, O answers the new mail, but its clean-up leaves each
  // message on the server until H, whose outage is short, has downloaded it; once the name
  // resolves again H answers it too, and the server is emptied.
  void CopiesNotKeptWaitForAnotherReaderOfTheMailbox() {
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, false, false));
    hello_.emplace(NewDesk(kHello, false, false));
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server(kOneName); });
    Ask(0);
    ExpectAnswered(0, "OH");
    PassesEnd(1, PassOutcome::Finished);
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
    SetHostNames({});
    Ask(1);
    ExpectAnswered(1, "OH");
    PassesEnd(2, PassOutcome::FinishedWithErrors);
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before the other reader had it\n"
                                               << ReadFile(GetEventLogPath());
    SetHostNames({{kOneName, "127.0.0.1"}});
    PassesEnd(2, PassOutcome::Finished);
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
  }

  // O and H share the inbox of "reader"; H's record of answered messages cannot be read
  // (another user's file) when sender 2 writes: O answers, and H's share of the message
  // waits in the inbox, named in an ERROR. Once the record can be read, H answers sender 2
  // once, and sender 0, whom both answered before, nobody again.
  void AnUnreadableRecordHoldsBackOnlyItsDesk() {
    other_.emplace(NewDesk(kOther, true));
    hello_.emplace(NewDesk(kHello, true));
    Ask(0);
    ExpectAnswered(0, "OH");
    PassesEnd(1, PassOutcome::Finished);
    const fs::path record = fs::path(GetAppDataFolder()) / "Mail" / "Answered" / ToLowerAscii(hello_->GetGuid());
    ASSERT_TRUE(fs::exists(record));
    ASSERT_TRUE(MakeUnreadable(record));
    {
      WithoutPermissionOverride ordinaryUser;
      if (!CannotRead(record)) GTEST_SKIP() << "the record stays readable to this process";
    }
    Ask(2);
    ExpectAnswered(2, "OH");
    EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    EXPECT_EQ(CountInLog("Whether autoresponder \"Hello Desk\" answered a message before cannot be told"), 1)
        << ReadFile(GetEventLogPath());
    EXPECT_EQ(MessagesLeft(), 1u) << InboxFolderLines();
    ASSERT_TRUE(MakeReadable(record));
    PassesEnd(2, PassOutcome::Finished);
  }

  // A copy of a message that O answered comes back into O's folder, as any slip of a
  // hand-on would put it there: O does not answer it again, and it leaves the folder.
  void ACopyOfAnAnsweredMessagePutBackIsNotAnsweredAgain() {
    other_.emplace(NewDesk(kOther, true));
    const std::string folder = GetInboxFolder(*other_);
    const std::vector<fs::path> downloaded = Download({2}, folder);
    ASSERT_EQ(downloaded.size(), 1u) << ReadFile(GetEventLogPath());
    const fs::path aside = test_home::Root() / "aside.eml";
    fs::copy_file(downloaded[0], aside, fs::copy_options::overwrite_existing);
    PassesEnd(1, PassOutcome::Finished);
    fs::create_directories(fs::path(folder) / "put-back");
    fs::copy_file(aside, fs::path(folder) / "put-back" / "again.eml");
    PassesEnd(1, PassOutcome::Finished);
    ExpectAnswered(2, "O");
    EXPECT_EQ(CountInLog("was answered before by autoresponder(s) Other Desk"), 1) << ReadFile(GetEventLogPath());
  }

 protected:
  // Runs count passes, each ending as said.
  void PassesEnd(int count, PassOutcome outcome) {
    for (int pass = 0; pass < count; ++pass)
      EXPECT_EQ(Pass(), outcome) << "pass " << pass << "\n" << ReadFile(GetEventLogPath());
  }
};

TEST_P(AnsweredOnceTest, EverySenderGetsOneAnswerFromEachDeskThatOwesIt) {
  const OnceRow& row = GetParam();
  if (row.ownHostNames && !EnterTestHostNames({{kOldName, "127.0.0.1"}, {kOneName, "127.0.0.1"},
                                               {kTwoName, "127.0.0.2"}}))
    return;
  NewWorld(false);
  if (HasFatalFailure()) return;
  (this->*row.script)();
  if (HasFatalFailure() || IsSkipped()) return;
  for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
  EXPECT_EQ(MessagesLeft(), 0u) << InboxFolderLines();
}

const OnceRow kOnceRows[] = {
    {"OneDeskAnswersEachOfItsCopiesOnce", &AnsweredOnceTest::OneDeskAnswersEachOfItsCopiesOnce, false},
    {"TwoDesksMovedToOneSharedInbox", &AnsweredOnceTest::TwoDesksMovedToOneSharedInboxAnswerWhatEachRead, false},
    {"ADeskJoinsWhereANewDeskIsMade", &AnsweredOnceTest::ADeskJoinsASharedInboxWhereANewDeskIsMade, false},
    {"ANewDeskOnASharedInbox", &AnsweredOnceTest::ANewDeskOnASharedInboxAnswersOnlyWhatComesAfterIt, false},
    {"ARetiredServerName", &AnsweredOnceTest::ARetiredServerNameHoldsNobodyBack, true},
    {"AnotherNameWithOtherAddresses", &AnsweredOnceTest::AnotherNameOfTheMailboxWithOtherAddresses, true},
    {"CopiesNotKeptOneNameDown", &AnsweredOnceTest::CopiesNotKeptWaitForAnotherReaderOfTheMailbox, true},
    {"ACopyPutBack", &AnsweredOnceTest::ACopyOfAnAnsweredMessagePutBackIsNotAnsweredAgain, false},
    {"AnUnreadableRecord", &AnsweredOnceTest::AnUnreadableRecordHoldsBackOnlyItsDesk, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, AnsweredOnceTest, ::testing::ValuesIn(kOnceRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pass_world
