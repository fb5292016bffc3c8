// Each received message is answered once by each autoresponder that read its mailbox when
// it came, and by no other, while the user adds autoresponders, moves them to another
// mailbox and back, or turns them off and on; and no autoresponder waits because of the
// files of another. Whole passes against dovecot and smtp-sink on loopback, judged by what
// every sender receives and by what is left on the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/store/MailingList.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

using AnsweredWhileMovingTest = AnsweredWorld;

// How O comes to leave sender 1's message undownloaded for a while, and how it is back.
struct AbsentReaderRow {
  const char* name;
  bool shared;                // O's inbox is shared, and H, made later, shares it
  std::function<void()> away;
  std::function<void()> back;
};

// O reads "reader" and keeps its copies on the server, answering on weekdays; it answers
// sender 0. Then O cannot take its mail for a while (turned off, or out of its hours), and
// sender 1 writes. Only after that does the user make H, which reads the same mailbox
// (through a folder of its own, or sharing O's inbox). Sender 2 writes, and O can take its
// mail again. H, made after sender 1's message came, must answer sender 2 alone; O answers
// senders 1 and 2 once each.
TEST_F(AnsweredWhileMovingTest, ADeskMadeWhileTheMailboxsReaderWasAwayAnswersOnlyWhatComesAfterIt) {
  const auto turnOff = [] { ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); }); };
  const auto turnOn = [] { ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); }); };
  const auto saturday = [] { SetSendWindowClock([] { return kSaturdayNoon; }); };
  const auto monday = [] { SetSendWindowClock([] { return kMondayNoon; }); };
  const AbsentReaderRow rows[] = {
      {"O turned off, H with a folder of its own", false, turnOff, turnOn},
      {"O out of its hours, H with a folder of its own", false, saturday, monday},
      {"O turned off, H sharing O's inbox", true, turnOff, turnOn},
  };
  for (const AbsentReaderRow& row : rows) {
    SCOPED_TRACE(row.name);
    world_.reset();
    expected_.clear();
    NewWorld(false);
    if (HasFatalFailure()) return;
    SetSendWindowClock([] { return kMondayNoon; });
    other_.emplace(NewDesk(kOther, row.shared, true));
    ChangeDesks({kOther}, [](CMailingList& desk) {
      desk.SetSendWindow(true);
      desk.SetSendWindowDays(kWeekdays);
    });
    Ask(0);
    ExpectAnswered(0, "O");
    PassesEnd(1, PassOutcome::Finished);

    row.away();
    Ask(1);
    ExpectAnswered(1, "O");
    PassesEnd(1, PassOutcome::Finished);

    hello_.emplace(NewDesk(kHello, row.shared, true));
    Ask(2);
    ExpectAnswered(2, "OH");
    row.back();
    FinishAndJudge();
  }
}

// O reads "reader" through a folder of its own and keeps no copies on the server; H reads
// it through a folder of its own and keeps its copies. Both answer sender 0. H is turned
// off and sender 1 writes: O answers, and its clean-up keeps the message for H. The user
// gives H another login for one pass (the mailbox "second-reader", H on there or still
// off; or a mistyped login that the server refuses), then puts "reader" back, H on. H, which read "reader" when sender 1's message came and never had it,
// still owes it: the message must wait on the server for H's return, and H answer it once;
// only then may it leave the server.
TEST_F(AnsweredWhileMovingTest, ADeskBackFromAnotherMailboxAnswersWhatItMissedBeforeItLeft) {
  struct Row {
    const char* name;
    const char* awayLogin;
    bool onWhileAway;
  };
  const Row rows[] = {{"H off while on the other mailbox", DovecotPop3::kSecondUser, false},
                      {"H on while on the other mailbox", DovecotPop3::kSecondUser, true},
                      {"H's login mistyped for a pass", "raeder", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world_.reset();
    expected_.clear();
    NewWorld(false);
    if (HasFatalFailure()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, false, false));
    hello_.emplace(NewDesk(kHello, false, true));
    Ask(0);
    ExpectAnswered(0, "OH");
    PassesEnd(1, PassOutcome::Finished);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    Ask(1);
    ExpectAnswered(1, "OH");
    PassesEnd(1, PassOutcome::Finished);
    ASSERT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    const bool on = row.onWhileAway;
    const std::string awayLogin = row.awayLogin;
    ChangeDesks({kHello}, [on, &awayLogin](CMailingList& desk) {
      desk.SetPop3Login(awayLogin);
      desk.SetEnabled(on);
    });
    (void)Pass();
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted while H was away\n" << ReadFile(GetEventLogPath());

    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kUser);
      desk.SetEnabled(true);
    });
    FinishAndJudge();
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered, no copies kept, and left on the server\n"
                                                << ReadFile(GetEventLogPath());
  }
}

// Where the program's own files fail when H comes back to "reader" under another folder.
struct FailingFolderRow {
  const char* name;
  bool joinsOthersFolder;  // H joins O's shared inbox, else moves to the name "localhost"
  bool othersKnownUids;    // O's known UIDs cannot be read, else the list of owed messages
                           // of H's new folder cannot be written
  const char* soundDesks;  // the desks whose own folders stay sound meanwhile
};

// O reads "reader" on "127.0.0.1" through a shared inbox, H and T through folders of their
// own; all keep their copies on the server and answer sender 0. H is turned off and sender
// 1 writes: O and T answer. The user turns H on and moves it (to the name "localhost", or
// into O's inbox), and from then on a file of another folder fails (H's new folder cannot
// take its list of owed messages, or O's known UIDs cannot be read): an ERROR each pass.
// Sender 2 writes. The desks whose own folders are sound (T always, O too when the failing
// file is H's new folder's) must answer sender 2 while the failure lasts: another desk's
// failing file must not hold them back. Once the file is mended everyone answers what it
// owes, once.
TEST_F(AnsweredWhileMovingTest, ADesksFailingFolderHoldsBackNoOtherDesk) {
  const FailingFolderRow rows[] = {
      {"H moves to a new folder whose list of owed messages cannot be written", false, false, "OT"},
      {"H joins O's inbox, whose list of owed messages cannot be written", true, false, "T"},
      {"H moves to a new folder while O's known UIDs cannot be read", false, true, "T"},
  };
  for (const FailingFolderRow& row : rows) {
    SCOPED_TRACE(row.name);
    world_.reset();
    expected_.clear();
    NewWorld(false);
    if (HasFatalFailure()) return;
    other_.emplace(NewDesk(kOther, true, true));
    hello_.emplace(NewDesk(kHello, false, true));
    NewDesk(kThird, false, true);
    Ask(0);
    ExpectAnswered(0, "OHT");
    PassesEnd(1, PassOutcome::Finished);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    Ask(1);
    ExpectAnswered(1, "OHT");
    PassesEnd(1, PassOutcome::Finished);

    const bool joins = row.joinsOthersFolder;
    ChangeDesks({kHello}, [joins](CMailingList& desk) {
      desk.SetEnabled(true);
      if (joins)
        desk.SetInboxShared(true);
      else
        desk.SetPop3Server("localhost");
    });
    const fs::path owedList = fs::path(GetInboxFolder(joins ? *other_ : *hello_)) / ".Owed";
    const fs::path othersUids = fs::path(GetInboxFolder(*other_)) / "UIDL.DAT";
    if (row.othersKnownUids)
      ASSERT_EQ(::chmod(othersUids.c_str(), 0), 0);
    else
      fs::create_directories(owedList / "in-the-way");  // a folder stands where the list belongs
    Ask(2);
    ExpectAnswered(2, "OHT");
    for (int pass = 0; pass < 2; ++pass)
      EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    const auto got = Received();
    for (const char* letter = row.soundDesks; *letter != '\0'; ++letter) {
      const std::string answer = std::string(*letter == 'O' ? kOther : kThird) + " answers";
      const auto sender2 = got.find(SenderOf(2));
      EXPECT_TRUE(sender2 != got.end() && std::count(sender2->second.begin(), sender2->second.end(), answer) == 1)
          << answer << " held back by another folder's failing file\n"
          << ReadFile(GetEventLogPath());
    }
    if (row.othersKnownUids)
      ASSERT_EQ(::chmod(othersUids.c_str(), 0600), 0);
    else
      fs::remove_all(owedList);
    FinishAndJudge();
  }
}

// O reads "reader" on "127.0.0.1" through a shared inbox and keeps its copies on the
// server; H reads it through a folder of its own. Both answer sender 0. H is turned off
// and sender 1 writes: O answers. The record of autoresponders of H's folder can no longer
// be read (an ERROR each pass), and the user turns H on and moves it (to the name
// "localhost", or into O's inbox). The record is mended a pass later. H, which read the
// mailbox when sender 1's message came, must answer it once: a record that fails for a
// while must not make H count as new to the mailbox.
TEST_F(AnsweredWhileMovingTest, ADeskWhoseFormerFoldersRecordFailsStillAnswersWhatItMissed) {
  struct Row {
    const char* name;
    bool joinsOthersFolder;
  };
  const Row rows[] = {{"H moves to a new folder", false}, {"H joins O's inbox", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world_.reset();
    expected_.clear();
    NewWorld(false);
    if (HasFatalFailure()) return;
    other_.emplace(NewDesk(kOther, true, true));
    hello_.emplace(NewDesk(kHello, false, true));
    Ask(0);
    ExpectAnswered(0, "OH");
    PassesEnd(1, PassOutcome::Finished);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    Ask(1);
    ExpectAnswered(1, "OH");
    PassesEnd(1, PassOutcome::Finished);

    const fs::path record = fs::path(GetInboxFolder(*hello_)) / ".Autoresponders";
    ASSERT_TRUE(fs::exists(record));
    ASSERT_EQ(::chmod(record.c_str(), 0), 0);
    const bool joins = row.joinsOthersFolder;
    ChangeDesks({kHello}, [joins](CMailingList& desk) {
      desk.SetEnabled(true);
      if (joins)
        desk.SetInboxShared(true);
      else
        desk.SetPop3Server("localhost");
    });
    (void)Pass(true);
    ASSERT_EQ(::chmod(record.c_str(), 0600), 0);
    FinishAndJudge();
  }
}

// O reads "reader" on "127.0.0.1" through a folder of its own; H reads it through a folder
// of its own and keeps its copies. Both answer sender 0. H is turned off and sender 1
// writes: O answers (and, keeping no copies, its clean-up keeps the message for H). The
// user moves H, still off, to the name "localhost": its new folder knows sender 1's UID and
// lists it as owed to H. Then that list cannot be read for a pass (the program's own file
// failing): in that pass nothing else changes, or the user moves H on once more, into a
// shared inbox of "localhost". The list is mended and H turned on. H must still answer
// sender 1 once, and the message must wait on the server until it has: a list that cannot
// be read must not count as "nothing owed", neither for the clean-up nor for a move.
TEST_F(AnsweredWhileMovingTest, AnOwedListThatCannotBeReadForAPassCostsNoAnswer) {
  struct Row {
    const char* name;
    bool otherKeepsCopies;
    bool movesOn;  // H moves on while the list cannot be read
  };
  const Row rows[] = {{"O keeps no copies, nothing else changes", false, false},
                      {"O keeps its copies, H moves on", true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world_.reset();
    expected_.clear();
    NewWorld(false);
    if (HasFatalFailure()) return;
    WriteIntSetting(row.otherKeepsCopies ? 1 : 0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, false, row.otherKeepsCopies));
    hello_.emplace(NewDesk(kHello, false, true));
    Ask(0);
    ExpectAnswered(0, "OH");
    PassesEnd(1, PassOutcome::Finished);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    Ask(1);
    ExpectAnswered(1, "OH");
    PassesEnd(1, PassOutcome::Finished);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
    PassesEnd(1, PassOutcome::Finished);
    const fs::path owedList = fs::path(GetInboxFolder(*hello_)) / ".Owed";
    ASSERT_TRUE(fs::exists(owedList)) << ReadFile(GetEventLogPath());
    // Sender 1's message, and sender 0's too where O keeps its copies.
    const size_t onTheServer = row.otherKeepsCopies ? 2u : 1u;
    ASSERT_EQ(world_->Pop().MessageCount(), onTheServer) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    ASSERT_EQ(::chmod(owedList.c_str(), 0), 0);
    if (row.movesOn) ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(true); });
    (void)Pass(true);
    ASSERT_EQ(::chmod(owedList.c_str(), 0600), 0);
    EXPECT_EQ(world_->Pop().MessageCount(), onTheServer) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(true); });
    FinishAndJudge();
    if (!row.otherKeepsCopies) {
      EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered, no copies kept, and left on the server\n"
                                                  << ReadFile(GetEventLogPath());
    }
  }
}

}  // namespace
}  // namespace pass_world
