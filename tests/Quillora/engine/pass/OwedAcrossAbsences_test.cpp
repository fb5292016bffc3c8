// An autoresponder that is away for a while (its server name down, turned off, out of its
// hours, its own files failing) still answers what came meanwhile, once, whatever the user
// changes on its way back, and never holds back another that reads the same mailbox: whole
// passes against dovecot and smtp-sink on loopback, judged by what every sender receives
// and by what is left on the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/MailingList.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

using OwedAcrossAbsencesTest = AnsweredWorld;

constexpr const char* kOneName = "mail.one.test";

// How H, which reads "reader" through an inbox folder of its own, comes to miss a message
// for a while, and what the user then changes in the Mail Servers page or on H's
// properties.
struct MissedRow {
  const char* name;
  std::function<void()> miss;    // H cannot take the mail from now on
  std::function<void()> change;  // the user's change, after which H takes it again
};

// O reads "reader" on "127.0.0.1" through a shared inbox and keeps no copies on the
// server; H reads the same mailbox through a folder of its own, under the name kOneName,
// and keeps its copies. Both answer sender 0. Then H cannot take its mail for a while (as
// each row says) and sender 1 writes: O answers, and its clean-up leaves the message on
// the server for H. The user then gives H another name of the same server ("localhost"),
// makes its inbox shared, or moves it into O's shared inbox: H's mail now goes to a folder
// that already knows sender 1's UID (a new folder starts with its login's known UIDs; O's
// downloaded it for O alone). H is still owed that message there: it is downloaded again
// for H, H answers it, and only then does it leave the server.
TEST_F(OwedAcrossAbsencesTest, ADeskThatMissedMailWhileAwayAnswersItAfterItsInboxFolderChanges) {
  if (!EnterTestHostNames({{kOneName, "127.0.0.1"}})) return;
  const auto renameH = [] {
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetEnabled(true);
      desk.SetPop3Server("localhost");
    });
  };
  const MissedRow rows[] = {
      {"its server name stops resolving, and the user gives it another name of the server",
       [] { SetHostNames({}); }, renameH},
      {"it is turned off, and turned on again under another name of the server",
       [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); }); }, renameH},
      {"it is out of its hours, and its inbox is then made shared",
       [] {
         ChangeDesks({kHello}, [](CMailingList& desk) {
           desk.SetSendWindow(true);
           desk.SetSendWindowDays(kWeekdays);
         });
         SetSendWindowClock([] { return kSaturdayNoon; });
       },
       [] {
         SetSendWindowClock([] { return kMondayNoon; });
         ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(true); });
       }},
      {"it is turned off, and turned on again in O's shared inbox",
       [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); }); },
       [] {
         ChangeDesks({kHello}, [](CMailingList& desk) {
           desk.SetEnabled(true);
           desk.SetInboxShared(true);
           desk.SetPop3Server("127.0.0.1");
         });
       }},
  };
  for (const MissedRow& row : rows) {
    SCOPED_TRACE(row.name);
    SetHostNames({{kOneName, "127.0.0.1"}});
    SetSendWindowClock({});
    if (!NewRow()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, true, false));
    hello_.emplace(NewDesk(kHello, false, true));
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server(kOneName); });
    AskAndPass(0);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

    row.miss();
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass();
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    row.change();
    FinishAndJudge();
  }
}

// O reads "reader" on "127.0.0.1" through an inbox folder of its own and keeps no copies on
// the server; H reads it through a folder of its own too, keeps its copies, and answers on
// weekdays only. Both answer sender 0. The user moves H to the name "localhost", and H
// reads its mail there for four days: its former folder, kept aside, last reached the
// server four days ago. On a Saturday the user moves H back to "127.0.0.1", and sender 1
// writes: O answers, and its clean-up keeps the message for H, whose folder counts from
// its return, not from the reading that stopped four days ago. On Monday H answers it.
TEST_F(OwedAcrossAbsencesTest, ADeskBackOnItsFormerFolderKeepsItsShareOnTheServer) {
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
  const fs::path former = GetInboxFolder(*hello_);
  AskAndPass(0);
  ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  PassesEnd(1, PassOutcome::Finished);
  ASSERT_TRUE(fs::exists(former / ".LastReached")) << InboxFolderLines();
  // Four days of reading through "localhost".
  for (const char* note : {".LastReached", ".LastListed"})
    fs::last_write_time(former / note,
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - std::chrono::hours(96)));

  SetSendWindowClock([] { return kSaturdayNoon; });
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.1"); });
  Ask(1);
  ExpectAnswered(1, "OH");
  fs::remove(GetEventLogPath());
  PassesEnd(1, PassOutcome::Finished);
  EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
  SetSendWindowClock([] { return kMondayNoon; });
  PassesEnd(2, PassOutcome::Finished);
  ExpectEveryoneGotWhatIsOwedOnce();
}

// How an answered copy of sender 1's message comes into the trash of H's folder from
// elsewhere, while H's folder cannot take the message from the server.
struct ForeignCopyRow {
  const char* name;
  const char* helloServer;      // the name H reads "reader" under
  std::function<void()> bring;  // the user's changes and the passes meanwhile
};

// O reads "reader" on "127.0.0.1" through an inbox folder of its own and keeps no copies on
// the server; H reads the same mailbox through a folder of its own and keeps its copies.
// Both answer sender 0. Then H's folder refuses the download (its hold cannot be written:
// the program's own files fail), and sender 1 writes. An answered copy of sender 1's
// message then comes into H's trash from elsewhere, as each row says: O moves to the name
// "localhost" and answers there, and its copy, marked with the mailbox "reader" on
// "127.0.0.1", goes to the trash of H, which reads that mailbox under those very names; or
// O answers, its clean-up keeps the message for H, O is deleted, and H's next download
// adopts O's former folder, kept aside, with its trash. The copy in H's trash does not
// stand for H's own download: the message stays on the server until H has it, and H
// answers it once its folder can be written again.
TEST_F(OwedAcrossAbsencesTest, ACopyThatComesIntoADesksTrashWaitsForThatDesksOwnDownload) {
  const ForeignCopyRow rows[] = {
      {"a marked copy goes home to H's trash", "127.0.0.1",
       [this] {
         SetPassFunctionsFactory([] { return std::make_unique<DownloadOnly>(); });
         (void)Pass(true);
         InstallEngine();
         ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
         ExpectAnswered(1, "O");
       }},
      {"H adopts the folder that O, deleted, left aside", "localhost",
       [this] {
         EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
         EXPECT_EQ(world_->Pop().MessageCount(), 1u) << ReadFile(GetEventLogPath());
         ExpectAnswered(1, "O");
         ChangeDesks({kOther}, [](CMailingList& desk) { desk.Delete(); });
       }},
  };
  for (const ForeignCopyRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, false, false));
    hello_.emplace(NewDesk(kHello, false, true));
    const std::string server = row.helloServer;
    ChangeDesks({kHello}, [&server](CMailingList& desk) { desk.SetPop3Server(server); });
    AskAndPass(0);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

    const fs::path hold = fs::path(GetInboxFolder(*hello_)) / ".Receiving";
    fs::create_directories(hold);
    ::chmod(hold.c_str(), 0555);
    Ask(1);
    ExpectAnswered(1, "H");
    row.bring();
    fs::remove(GetEventLogPath());
    EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    const std::string whileFailing = ReadFile(GetEventLogPath());
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << whileFailing;
    ::chmod(hold.c_str(), 0755);
    PassesEnd(2, PassOutcome::Finished);
    ExpectEveryoneGotWhatIsOwedOnce();
  }
}

// O and H share the inbox of "reader"; both answer sender 0. Then H's record of answered
// messages can still be read but no longer written (another program made it read-only).
// Senders 1 and 2 write (in the second row, sender 1's message is over the size limit and
// gets the too-large reply, which is an answer of both). O, whose own record is sound,
// goes on answering, and the download goes on past the too-large message; H answers, and
// the too-large reply goes out, once H's record can be written again.
TEST_F(OwedAcrossAbsencesTest, ARecordThatCannotBeWrittenHoldsBackOnlyItsDesk) {
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "sender 1's message is too large" : "plain messages");
    if (!NewRow()) return;
    other_.emplace(NewDesk(kOther, true));
    hello_.emplace(NewDesk(kHello, true));
    AskAndPass(0);
    const fs::path record = fs::path(GetAppDataFolder()) / "Mail" / "Answered" / ToLowerAscii(hello_->GetGuid());
    ASSERT_TRUE(fs::exists(record));
    ASSERT_EQ(::chmod(record.c_str(), 0400), 0);

    if (large) {
      LimitTheSize();
      AskLarge(1);
      expected_[SenderOf(1)].push_back(kTooLargeSubject);
    } else {
      Ask(1);
      ExpectAnswered(1, "OH");
    }
    Ask(2);
    ExpectAnswered(2, "OH");
    fs::remove(GetEventLogPath());
    for (int pass = 0; pass < 2; ++pass) (void)Pass(true);
    const std::string whileUnwritable = ReadFile(GetEventLogPath());
    std::map<std::string, std::vector<std::string>> got = Received();
    EXPECT_EQ(got[SenderOf(2)], std::vector<std::string>{"Other Desk answers"}) << whileUnwritable;
    if (!large) {
      EXPECT_EQ(got[SenderOf(1)], std::vector<std::string>{"Other Desk answers"}) << whileUnwritable;
    }

    ASSERT_EQ(::chmod(record.c_str(), 0600), 0);
    PassesEnd(2, PassOutcome::Finished);
    ExpectEveryoneGotWhatIsOwedOnce();
  }
}

}  // namespace
}  // namespace pass_world
