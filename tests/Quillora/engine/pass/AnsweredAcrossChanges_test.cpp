// Paths on which a user's changes in the windows, or the program's own files failing,
// could break the rule that every received message is answered once by each
// autoresponder that owes it, and by no other: each keeps it. Whole passes against dovecot and smtp-sink on loopback, judged
// by what every sender receives and by what is left on the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/store/MailingList.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

using AnsweredAcrossChangesTest = AnsweredWorld;

// O and H read "reader" through inbox folders of their own. O keeps no copies on the
// server; H keeps them, and answers on weekdays only (its send window). Sender 1 writes on
// a Saturday: O answers, and its clean-up leaves the message on the server, which H, out of
// its hours, has not downloaded. On Monday H answers sender 1, the message goes, and
// nothing of it is a warning.
TEST_F(AnsweredAcrossChangesTest, ADeskOutOfItsSendWindowKeepsItsShareOnTheServer) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  SetSendWindowClock([] { return kMondayNoon; });
  other_.emplace(NewDesk(kOther, false, false));
  hello_.emplace(NewDesk(kHello, false, true));
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetSendWindow(true);
    desk.SetSendWindowDays(kWeekdays);
  });
  AskAndPass(0);

  SetSendWindowClock([] { return kSaturdayNoon; });
  AskAndPass(1);
  SetSendWindowClock([] { return kMondayNoon; });
  FinishAndJudge();
  EXPECT_EQ(CountInLog("[WARNING]"), 0) << ReadFile(GetEventLogPath());
}

// The same with O keeping its copies on the server: on Monday H answers sender 1.
TEST_F(AnsweredAcrossChangesTest, WithCopiesKeptADeskOutOfItsSendWindowAnswersLater) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  SetSendWindowClock([] { return kMondayNoon; });
  other_.emplace(NewDesk(kOther, false, true));
  hello_.emplace(NewDesk(kHello, false, true));
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetSendWindow(true);
    desk.SetSendWindowDays(kWeekdays);
  });
  AskAndPass(0);
  SetSendWindowClock([] { return kSaturdayNoon; });
  AskAndPass(1);
  SetSendWindowClock([] { return kMondayNoon; });
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
}

// The same with H turned off (in the window) instead of out of its hours, and on again: H
// answers sender 1.
TEST_F(AnsweredAcrossChangesTest, ADeskTurnedOffForAWhileKeepsItsShareOnTheServer) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, false, false));
  hello_.emplace(NewDesk(kHello, false, true));
  AskAndPass(0);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
  AskAndPass(1);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(true); });
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
}

// O reads "reader", H "second-reader", each through a shared inbox, and neither keeps
// copies on the server. Sender 2's message waits downloaded in O's folder. The user swaps
// the two desks' logins. O answers sender 2 (its copy handed on to the folder it reads
// now, marked with the mailbox it came from), and H reads "reader" through the folder that
// knows the message's UID. The answered copy goes to H's trash, and the message leaves
// "reader".
TEST_F(AnsweredAcrossChangesTest, TwoDesksThatSwapMailboxesLeaveNoAnsweredMessageOnTheServer) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, true, false));
  hello_.emplace(NewDesk(kHello, true, false));
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  ASSERT_EQ(Download({2}, GetInboxFolder(*other_)).size(), 1u) << ReadFile(GetEventLogPath());
  ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
  PassesEnd(3, PassOutcome::Finished);
  ExpectAnswered(2, "O");
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered, no copies kept, and left on the server\n"
                                              << ReadFile(GetEventLogPath());
}

// H reads "reader" through an inbox of its own, copies not kept; messages over 4 KB get
// the too-large reply (and stay on the server). H moves to the name "localhost" of the
// same server; sender 1's large message comes while H's record of answered messages
// cannot be written: the too-large reply waits in the hold, in an ERROR, until the record
// takes it. H is put back on "127.0.0.1", and sender 1 has one too-large reply.
TEST_F(AnsweredAcrossChangesTest, ATooLargeReplyWaitsForItsRecord) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  LimitTheSize();
  hello_.emplace(NewDesk(kHello, false, false));
  AskAndPass(0, "H");
  ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });

  const fs::path answered = fs::path(GetAppDataFolder()) / "Mail" / "Answered";
  ASSERT_TRUE(fs::is_directory(answered));
  for (const auto& record : fs::directory_iterator(answered)) ::chmod(record.path().c_str(), 0400);
  AskLarge(1);
  expected_[SenderOf(1)].push_back(kTooLargeSubject);
  fs::remove(GetEventLogPath());
  (void)Pass(true);
  const std::string whileUnwritable = ReadFile(GetEventLogPath());
  for (const auto& record : fs::directory_iterator(answered)) ::chmod(record.path().c_str(), 0600);

  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.1"); });
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_NE(whileUnwritable.find("[ERROR]"), std::string::npos) << whileUnwritable;
}

// The same path with the record written, and the size limit lifted before H comes back:
// sender 1 has its too-large reply and nothing more.
TEST_F(AnsweredAcrossChangesTest, ALiftedSizeLimitLetsNoSecondAnswerFollowTheTooLargeReply) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  LimitTheSize();
  hello_.emplace(NewDesk(kHello, false, false));
  AskAndPass(0, "H");
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  AskLarge(1);
  expected_[SenderOf(1)].push_back(kTooLargeSubject);
  PassesEnd(1, PassOutcome::Finished);
  WriteIntSetting(0, "Service", "LimitPop3MessageSize");
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.1"); });
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
}

// H reads "reader", copies kept: sender 0 is answered, and sender 1's large message gets
// the too-large reply. The size limit is lifted and H's folder loses its known UIDs: both
// messages are downloaded whole. Neither is answered again, sender 1's known by the header
// block that its too-large reply was recorded by.
TEST_F(AnsweredAcrossChangesTest, AMessageThatHadItsTooLargeReplyIsNotAnsweredWhenDownloadedWhole) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  LimitTheSize();
  hello_.emplace(NewDesk(kHello, false));
  Ask(0);
  ExpectAnswered(0, "H");
  AskLarge(1, "Message-ID: <large-1@example.org>\n");
  expected_[SenderOf(1)].push_back(kTooLargeSubject);
  PassesEnd(1, PassOutcome::Finished);
  ASSERT_EQ(world_->Pop().MessageCount(), 2u) << ReadFile(GetEventLogPath());

  WriteIntSetting(0, "Service", "LimitPop3MessageSize");
  const fs::path folder = GetInboxFolder(*hello_);
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("UIDL.DAT", 0) == 0) fs::remove(entry.path());
  fs::remove(GetEventLogPath());
  PassesEnd(1, PassOutcome::Finished);
  EXPECT_EQ(CountInLog("was answered before by autoresponder(s) Hello Desk"), 2) << ReadFile(GetEventLogPath());
  for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
}

// O and H share the inbox of "reader" on "127.0.0.1", copies not kept; sender 0 is
// answered and deleted on the server, so the folder knows a UID the server no longer
// lists. Both move to the name "localhost": the old folder is kept aside (no listing ever
// shows one of its UIDs, so no download adopts it) and keeps its store and its mark of a
// started store. Sender 1 writes; O and H answer in the new folder, and the pass ends
// before its clean-up (killed, or the server not reached for it), so the message is still
// on the server. Now a desk T is made, sharing the inbox of "reader" on "127.0.0.1": it
// takes the old folder, which starts again with the known UIDs of its login, so nobody
// answers sender 1 again; sender 2, who writes after T was made, has all three answers.
TEST_F(AnsweredAcrossChangesTest, ANewDeskOnAFolderKeptAsideAnswersOnlyWhatComesAfterIt) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, true, false));
  hello_.emplace(NewDesk(kHello, true, false));
  const std::string oldFolder = GetInboxFolder(*other_);
  AskAndPass(0);
  ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

  ChangeDesks({kOther, kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  Ask(1);
  ExpectAnswered(1, "OH");
  SetPassFunctionsFactory([] { return std::make_unique<WithoutCleanUp>(); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  InstallEngine();
  ASSERT_TRUE(fs::exists(oldFolder)) << InboxFolderLines();

  CMailingList third = NewDesk(kThird, true, false);
  ASSERT_EQ(GetInboxFolder(third), oldFolder);
  Ask(2);
  ExpectAnswered(2, "OHT");
  FinishAndJudge();
}

// O reads "reader" through an inbox folder of its own and keeps no copies on the server. H
// is made to read the same mailbox through a folder of its own, under the name
// "localhost", but its password is mistyped, so it has never reached the server. Sender 1
// writes: O answers, and its clean-up leaves the message for H, which never took a
// listing. The password is put right: H answers sender 1, and the message goes.
TEST_F(AnsweredAcrossChangesTest, ADeskThatHasNotReachedItsServerYetKeepsItsShareOnTheServer) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, false, false));
  hello_.emplace(NewDesk(kHello, false, true));
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Server("localhost");
    desk.SetPop3Password("mistyped");
  });
  Ask(1);
  ExpectAnswered(1, "OH");
  PassesEnd(1, PassOutcome::FinishedWithErrors);
  const std::string firstPass = ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Password(DovecotPop3::kPassword); });
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << firstPass;
}

// The same with H's server name not resolving from the moment H is made (the provider's
// name is set up a day later): once it resolves, H answers sender 1.
TEST_F(AnsweredAcrossChangesTest, ADeskWhoseNameResolvesOnlyLaterKeepsItsShareOnTheServer) {
  if (!EnterTestHostNames({})) return;
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, false, false));
  hello_.emplace(NewDesk(kHello, false, true));
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("mail.later.test"); });
  Ask(1);
  ExpectAnswered(1, "OH");
  PassesEnd(1, PassOutcome::FinishedWithErrors);
  SetHostNames({{"mail.later.test", "127.0.0.1"}});
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
}

// O reads "reader" on "127.0.0.1" through an inbox folder of its own, copies not kept; H
// reads the same mailbox as "localhost" through a folder of its own. Both answer sender 0.
// Then H's folder refuses the download (its hold cannot be written: the program's own
// files fail, an ERROR each pass) for two passes while sender 1 writes. H lists the
// server each time and cannot take the message; O's clean-up waits, for a listing counts
// only when a download took every message it showed. Once H's folder can be written
// again, H answers sender 1, and the message goes.
TEST_F(AnsweredAcrossChangesTest, ADeskWhoseFolderFailsKeepsItsShareOnTheServer) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, false, false));
  hello_.emplace(NewDesk(kHello, false, true));
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  AskAndPass(0);
  ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

  const fs::path hold = fs::path(GetInboxFolder(*hello_)) / ".Receiving";
  fs::create_directories(hold);
  ::chmod(hold.c_str(), 0555);
  Ask(1);
  ExpectAnswered(1, "OH");
  EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  EXPECT_EQ(world_->Pop().MessageCount(), 1u) << ReadFile(GetEventLogPath());
  EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  const std::string whileFailing = ReadFile(GetEventLogPath());
  ::chmod(hold.c_str(), 0755);
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << whileFailing;
}

// O and H share the inbox of "reader" on "127.0.0.1", copies not kept; H reads
// "second-reader" later. Sender 0 is answered and deleted, so the folder knows a UID the
// server no longer lists. O moves to "localhost": the folder is kept aside, with its
// store. Sender 1 writes; O answers, and the pass ends before its clean-up. H, which never
// read "reader" while sender 1's message was there, moves to the inbox of "reader" on
// "127.0.0.1": it takes the folder kept aside, which starts again with the known UIDs of
// its login, and does not answer sender 1.
TEST_F(AnsweredAcrossChangesTest, ADeskFromAnotherMailboxDoesNotAnswerMailOfAFolderKeptAside) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, true, false));
  hello_.emplace(NewDesk(kHello, true, false));
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  AskAndPass(0, "O");
  ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

  ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  Ask(1);
  ExpectAnswered(1, "O");
  SetPassFunctionsFactory([] { return std::make_unique<WithoutCleanUp>(); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  InstallEngine();

  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
}

// One login, two providers: "reader" on "127.0.0.2" is another mailbox. H reads "reader"
// on "127.0.0.1" and O the other one, each through an inbox of its own, copies kept. H
// answers sender 0 and moves to "second-reader": its folder, which knows sender 0's UID,
// is kept aside, and O's download, whose listing shows none of its UIDs, leaves it be. A
// desk T made afterwards on "reader" at "127.0.0.1" starts with the UIDs its login's
// folders know, the one kept aside among them, and answers only sender 2, who writes
// after it was made.
TEST_F(AnsweredAcrossChangesTest, AFolderKeptAsideGoesOnlyToAMailboxWhoseListingShowsItsUids) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(world_->Pop().SplitSecondAddress());
  hello_.emplace(NewDesk(kHello, false));
  other_.emplace(NewDesk(kOther, false));
  ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.2"); });
  AskAndPass(0, "H");

  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  world_->Pop().DeliverToOtherProvider("1", IncomingMessage(SenderOf(1), "Question 1", "Tell me.\n"));
  ExpectAnswered(1, "O");
  PassesEnd(1, PassOutcome::Finished);

  CMailingList third = NewDesk(kThird, false);
  Ask(2);
  ExpectAnswered(2, "T");
  PassesEnd(2, PassOutcome::Finished);
  for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
}

}  // namespace
}  // namespace pass_world
