// A record of the program's own that cannot be read or written while the start of a pass
// decides who owes what never costs an owed answer: while it fails, the pass ends with
// errors, an ERROR names the file, and the mail still owed waits on the server; once it is
// put right, every desk answers what it owes, once. And a desk that comes back from another
// mailbox answers only what came while it read this one. Whole passes against dovecot and
// smtp-sink on loopback, judged by what every sender receives and by what is left on the
// server; each row that fails a file has a control row, the same changes with nothing
// failing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/UidlStore.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"
#include "tests/Quillora/engine/pass/OwnFileFaults.h"

namespace pass_world {
namespace {

constexpr const char* kOneName = "mail.one.test";

class OwnRecordsFailingTest : public AnsweredWorld {
 protected:
  // A pass while a file fails: it ends with errors, an ERROR names the file, and the
  // messages still owed (at least owedOnTheServer of them) wait on the server.
  void ExpectHeldWhileFailing(const fs::path& failing, size_t owedOnTheServer) {
    fs::remove(GetEventLogPath());
    EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    EXPECT_TRUE(AnErrorNames(failing)) << "no ERROR names " << failing << "\n" << ReadFile(GetEventLogPath());
    EXPECT_GE(world_->Pop().MessageCount(), owedOnTheServer)
        << "deleted before its desk had it\n" << InboxFolderStates() << ReadFile(GetEventLogPath());
  }
};

// O reads "reader" on "127.0.0.1" through a shared inbox and keeps no copies; H and T share
// the inbox of the same mailbox under kOneName and keep their copies. All answer sender 0.
// kOneName stops resolving and sender 1 writes: O answers, and its clean-up keeps the
// message for H and T. The user moves H to a new shared folder of "localhost", or into
// O's shared inbox, and in the first pass after the move a file fails (the row's): the
// login's mail must wait, and the record of H's former folder must not drop H meanwhile,
// or H counts as new to the mailbox once the file is put right and never answers sender 1.
TEST_F(OwnRecordsFailingTest, ADeskMovedWhileAFileFailsStillAnswersWhatItMissed) {
  enum class Where { Nowhere, TheInbox, OthersRecord };
  struct Row {
    const char* name;
    bool intoOthersInbox;
    Where where;
  };
  const Row rows[] = {
      {"H to a new folder of \"localhost\" while \"Mail/Inbox\" cannot be written", false, Where::TheInbox},
      {"H to a new folder of \"localhost\" while O's record cannot be read", false, Where::OthersRecord},
      {"H into O's inbox while O's record cannot be read", true, Where::OthersRecord},
      {"H to a new folder of \"localhost\" (control)", false, Where::Nowhere},
      {"H into O's inbox (control)", true, Where::Nowhere},
  };
  if (!EnterTestHostNames({{kOneName, "127.0.0.1"}})) return;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetHostNames({{kOneName, "127.0.0.1"}});
    if (!NewRowOfOAndH(true)) return;
    (void)NewDesk(kThird, true, true);
    ChangeDesks({kHello, kThird}, [](CMailingList& desk) { desk.SetPop3Server(kOneName); });
    AskAndPass(0, "OHT");
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

    SetHostNames({});
    Ask(1);
    ExpectAnswered(1, "OHT");
    (void)Pass();
    ASSERT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H and T had it\n" << ReadFile(GetEventLogPath());

    const bool into = row.intoOthersInbox;
    ChangeDesks({kHello}, [into](CMailingList& desk) { desk.SetPop3Server(into ? "127.0.0.1" : "localhost"); });
    const fs::path inbox = fs::path(GetAppDataFolder()) / "Mail" / "Inbox";
    const fs::path othersRecord = fs::path(GetInboxFolder(*other_)) / kInboxFolderRecordName;
    const Fault fault = row.where == Where::TheInbox       ? Fault::UnwritableFolder
                        : row.where == Where::OthersRecord ? Fault::UnreadableFile
                                                           : Fault::None;
    const fs::path broken = row.where == Where::TheInbox ? inbox : othersRecord;
    ASSERT_TRUE(Break(fault, broken));
    if (fault == Fault::None) {
      (void)Pass();
    } else {
      // The folder that cannot be made, or the record that cannot be read.
      ExpectHeldWhileFailing(row.where == Where::TheInbox ? fs::path(GetInboxFolder(*hello_)) : othersRecord, 1u);
      ASSERT_TRUE(Mend(fault, broken));
    }
    SetHostNames({{kOneName, "127.0.0.1"}});
    Judge();
  }
}

// O reads "reader" on "127.0.0.1" through a shared inbox and keeps no copies; H reads it
// under kOneName through a shared inbox of its own and keeps its copies. The record of
// autoresponders of H's folder cannot be written (a folder stands where its new version is
// written first): from the first pass on, or from the second, when T joins H's folder.
// Sender 1 writes during a pass in which kOneName does not resolve, and O answers it. H
// (and T) read the mailbox when it came: a record that keeps failing must not make them
// count as new to the mailbox at every pass, their mail marked known without a download
// and deleted by O's clean-up.
TEST_F(OwnRecordsFailingTest, AFolderWhoseRecordCannotBeWrittenStillGivesItsDesksTheirMail) {
  enum class When { Never, FromTheFirstPass, FromTheSecondPass };
  struct Row {
    const char* name;
    bool thirdJoins;
    When when;
  };
  const Row rows[] = {
      {"H's record cannot be written from the first pass on", false, When::FromTheFirstPass},
      {"H's record cannot be written from the second pass on, when T joins", true, When::FromTheSecondPass},
      {"H alone (control)", false, When::Never},
      {"T joins H (control)", true, When::Never},
  };
  if (!EnterTestHostNames({{kOneName, "127.0.0.1"}})) return;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetHostNames({{kOneName, "127.0.0.1"}});
    if (!NewRowOfOAndH(true, kOneName)) return;
    const fs::path folder = GetInboxFolder(*hello_);
    const fs::path inTheWay = folder / (std::string(kInboxFolderRecordName) + ".tmp");
    const Fault fault = row.when == When::Never ? Fault::None : Fault::FolderInTheWay;
    if (row.when == When::FromTheFirstPass) {
      ASSERT_TRUE(Break(fault, inTheWay));
    }
    Ask(0);
    ExpectAnswered(0, "OH");
    (void)Pass();
    // Held while the record fails from the first pass on, sender 0's message may still wait.
    if (row.when != When::FromTheFirstPass) {
      ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
    }

    if (row.when == When::FromTheSecondPass) {
      ASSERT_TRUE(Break(fault, inTheWay));
    }
    if (row.thirdJoins) NewDesk(kThird, true, true).SetPop3Server(kOneName);
    SetHostNames({});
    Ask(1);
    ExpectAnswered(1, row.thirdJoins ? "OHT" : "OH");
    (void)Pass();
    SetHostNames({{kOneName, "127.0.0.1"}});
    if (fault == Fault::None) {
      (void)Pass();
    } else {
      ExpectHeldWhileFailing(folder / kInboxFolderRecordName, 1u);
      ASSERT_TRUE(Mend(fault, inTheWay));
    }
    Judge();
  }
}

// O and H read "reader" through folders of their own; O keeps no copies, H keeps its
// copies. Both answer sender 0. The user mistypes H's login (the server refuses it), and
// sender 1 writes; or H is off while sender 1 writes, and the user then moves it to the
// mailbox "second-reader" (a message that comes while H reads another mailbox is not H's).
// In the pass of the change H's former folder cannot be written, so it cannot be marked
// as kept aside: its desk's share must still wait on the server, and H answer sender 1 once
// its login is put right. The same holds with nothing failing, however many passes H's
// folder had before the change: after a second one its store no longer knows sender 0's
// UID (deleted from the server, pruned at that download), which must not make the folder
// one that nobody waits for.
TEST_F(OwnRecordsFailingTest, AFormerFolderThatCannotBeMarkedKeptAsideKeepsItsDesksShare) {
  struct Row {
    const char* name;
    const char* awayLogin;
    bool offWhenSender1Writes;
    bool fails;
    int passesBeforeTheChange;
  };
  const Row rows[] = {
      {"H's login mistyped; its former folder cannot be written", "raeder", false, true, 1},
      {"H moved to another mailbox; its former folder cannot be written", DovecotPop3::kSecondUser, true, true, 1},
      {"H's login mistyped (control)", "raeder", false, false, 1},
      {"H moved to another mailbox (control)", DovecotPop3::kSecondUser, true, false, 1},
      {"H's login mistyped after two passes (control)", "raeder", false, false, 2},
      {"H moved to another mailbox after two passes (control)", DovecotPop3::kSecondUser, true, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOfOAndH(false)) return;
    AskAndPass(0);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
    PassesEnd(row.passesBeforeTheChange - 1, PassOutcome::Finished);
    const fs::path former = GetInboxFolder(*hello_);

    if (row.offWhenSender1Writes) {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
      AskAndPass(1);
      ASSERT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    }
    const std::string login = row.awayLogin;
    ChangeDesks({kHello}, [&login](CMailingList& desk) {
      desk.SetEnabled(true);
      desk.SetPop3Login(login);
    });
    if (!row.offWhenSender1Writes) {
      Ask(1);
      ExpectAnswered(1, "OH");
    }
    if (row.fails) {
      ASSERT_TRUE(Break(Fault::UnwritableFolder, former));
      ExpectHeldWhileFailing(former / ".KeptAside", 1u);
      ASSERT_TRUE(Mend(Fault::UnwritableFolder, former));
    } else {
      (void)Pass();
    }
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O and H read "reader" through folders of their own, and neither keeps copies;
// H comes first in the table, so its clean-up is the one that deletes sender 0's message,
// and its store still knows that UID after the pass (its session listed the message before
// deleting it; only the next download's listing drops it). Both answer sender 0; H's
// folder has one pass (or two) before the user moves H to the mailbox "second-reader",
// where it reads for a pass: after one pass its former folder is kept aside, after two it
// knows nothing and goes. Then sender 1 writes to "reader" and O answers; the user moves H
// back. Sender 1 came while H read another mailbox: O answers it, H never does, however
// few passes H's folder had before it left.
TEST_F(OwnRecordsFailingTest, ADeskBackFromAnotherMailboxAnswersNothingThatCameWhileAway) {
  struct Row {
    const char* name;
    int passesBeforeLeaving;
  };
  const Row rows[] = {{"H's folder had one pass", 1}, {"H's folder had two passes (control)", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    hello_.emplace(NewDesk(kHello, false, false));
    other_.emplace(NewDesk(kOther, false, false));
    AskAndPass(0);
    PassesEnd(row.passesBeforeLeaving - 1, PassOutcome::Finished);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    PassesEnd(1, PassOutcome::Finished);
    Ask(1);
    ExpectAnswered(1, "O");
    PassesEnd(1, PassOutcome::Finished);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
    EXPECT_EQ(Received()[SenderOf(1)], std::vector<std::string>{"Other Desk answers"})
        << "sender 1 came while H read another mailbox\n" << InboxFolderStates();
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered, no copies kept, and left on the server\n"
                                                << InboxFolderStates();
  }
}

}  // namespace
}  // namespace pass_world

namespace pass_world {
namespace {

// O reads "reader" through a shared inbox, H through a folder of its own; both keep their
// copies on the server (each kill starts from the same mailbox). Both answer sender 0; H is off while sender 1 writes, and O
// answers it. Then the user moves O into a folder of its own and H into the shared inbox,
// and sender 2 writes. The shared inbox gains H and loses O, O's new folder starts, H's
// former folder is left: the next pass, in the child process of KillRun.h, is killed at
// each lasting change of its preparation, and a pass without a kill follows. Wherever the
// kill falls, H answers sender 1 once (it missed it), O not again, and both answer sender
// 2 once.
TEST_F(OwnRecordsFailingTest, AKillAnywhereInALoginsDecisionCostsNoAnswerAndDoublesNone) {
  if (!NewRow()) return;
  other_.emplace(NewDesk(kOther, true, true));
  hello_.emplace(NewDesk(kHello, false, true));
  AskAndPass(0);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
  AskAndPass(1, "O");

  ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetInboxShared(false); });
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetEnabled(true);
    desk.SetInboxShared(true);
  });
  Ask(2);
  const std::map<std::string, std::vector<std::string>> owed = {
      {SenderOf(1), {"Hello Desk answers"}}, {SenderOf(2), {"Hello Desk answers", "Other Desk answers"}}};
  const std::string inbox = (fs::path(GetAppDataFolder()) / "Mail" / "Inbox").string();
  const std::vector<long> losing = KillAtEveryChange(GetAppDataFolder(), inbox, 5, owed, nullptr,
                                                     [this](bool killed) { PassAfterAKill(killed); });
  EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
}

}  // namespace
}  // namespace pass_world

namespace pass_world {
namespace {

// O reads "reader" through a folder of its own and answers sender 0, keeping its copy on
// the server. Then H is made, with a folder of its own, and its login is mistyped at once:
// H's folder, which started with O's known UIDs (sender 0 came before H), is kept aside as
// H's place, and O's next download lists sender 0's UID, which that folder knows, so O
// takes over its trash. The folder must keep what it knows, or H, once its login is put
// right, counts as having missed sender 0 there and answers mail that came before it.
TEST_F(OwnRecordsFailingTest, AFormerFolderTakenOverWhileItsDeskIsAwayKeepsWhatItsDeskSaw) {
  if (!NewRow()) return;
  other_.emplace(NewDesk(kOther, false, true));
  AskAndPass(0, "O");
  hello_.emplace(NewDesk(kHello, false, true));
  PassesEnd(1, PassOutcome::Finished);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login("raeder"); });
  PassesEnd(2, PassOutcome::FinishedWithErrors);  // the server refuses H's login
  Ask(1);
  ExpectAnswered(1, "OH");
  (void)Pass();
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
  Judge();
}

}  // namespace
}  // namespace pass_world
