// Each received message is answered once by each autoresponder that read its mailbox when
// it came, while the user moves autoresponders to another mailbox and back, or turns them
// off and on, and while the lists that say who is owed what fail for a while. Whole passes
// against dovecot and smtp-sink on loopback, judged by what every sender receives and by
// what is left on the server.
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

// O reads "reader" through a folder of its own and keeps no copies on the server; H reads
// it through a folder of its own and keeps its copies. Both answer sender 0. H is turned
// off and sender 1 writes: O answers, and its clean-up keeps the message for H. The user
// gives H another login for one pass (the mailbox "second-reader", H on there or still
// off; or a mistyped login that the server refuses), then puts "reader" back, H on. H,
// which read "reader" when sender 1's message came and never had it, still owes it: the
// message must wait on the server for H's return, and H answer it once; only then may it
// leave the server.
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
    if (!NewRowOfOAndH(false)) return;
    AskAndPass(0);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    AskAndPass(1);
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
    if (!NewRow()) return;
    other_.emplace(NewDesk(kOther, true, true));
    hello_.emplace(NewDesk(kHello, false, true));
    AskAndPass(0);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    AskAndPass(1);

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
    if (!NewRow()) return;
    WriteIntSetting(row.otherKeepsCopies ? 1 : 0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, false, row.otherKeepsCopies));
    hello_.emplace(NewDesk(kHello, false, true));
    AskAndPass(0);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    AskAndPass(1);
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

// O reads "reader" through a folder of its own and keeps no copies on the server; H reads
// it through a folder of its own and keeps its copies. H is turned off, senders 1 and 2
// write, and O answers them. The user moves H to "localhost": its new folder lists both
// messages as owed to H. Then the list can no longer be rewritten (something stands where
// its new version is written first), and H is turned on. H answers both once; the list
// that could not be rewritten after the first of them is the program's own file failing,
// and the pass ends with errors, not as a success.
TEST_F(AnsweredWhileMovingTest, AnOwedListThatCannotBeRewrittenIsAnErrorAndCostsNoAnswer) {
  if (!NewRowOfOAndH(false)) return;
  AskAndPass(0);

  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
  Ask(1);
  ExpectAnswered(1, "OH");
  AskAndPass(2);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  PassesEnd(1, PassOutcome::Finished);
  const fs::path folder = GetInboxFolder(*hello_);
  ASSERT_TRUE(fs::exists(folder / ".Owed")) << ReadFile(GetEventLogPath());
  fs::create_directories(folder / ".Owed.tmp" / "in-the-way");

  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(true); });
  fs::remove(GetEventLogPath());
  EXPECT_EQ(Pass(), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  EXPECT_GE(CountInLog("[ERROR]"), 1) << ReadFile(GetEventLogPath());
  fs::remove_all(folder / ".Owed.tmp");
  FinishAndJudge();
}

}  // namespace
}  // namespace pass_world
