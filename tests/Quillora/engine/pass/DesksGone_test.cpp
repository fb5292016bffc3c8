// When a desk moved to another mailbox stops counting for its former one: only once it
// reads the other mailbox and every reader of the former one has taken what came before
// it left, whatever failed or was killed in the pass of the move or the one that decides
// it, whichever names the mailbox goes by, and whoever is turned off or refused meanwhile.
// Each desk answers what came while it read the mailbox, once, and nothing that came
// while it clearly read another. Whole passes against dovecot and smtp-sink on loopback,
// judged by what every sender receives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/store/MailingList.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

using DesksGoneTest = AnsweredWorld;

// O reads "reader" through a folder of its own and keeps no copies; H reads it through a
// folder of its own (the row: or through the shared inbox S with T), keeping its copies.
// All answer sender 0. Sender 1 writes; before the next pass the user moves H to the
// mailbox "second-reader". In that pass a file of "reader"'s folders fails (the row's): the
// login "reader" waits whole, or O's download stops before sender 1, while H's new folder
// of "second-reader" reads its mailbox all the same. H stays on "second-reader" for two
// passes, then comes back. Sender 1 came while H read "reader", and no folder of "reader"
// had taken it when H first read "second-reader": H owes it, as it does when nothing fails
// (the folders of "reader" download it in the pass of the move).
TEST_F(DesksGoneTest, WhatCameBeforeTheMoveStaysOwedWhenThePassOfTheMoveWaits) {
  // H's own former folder cannot be written, or the known UIDs of the shared inbox that H
  // leaves cannot be read (the login waits); or O's hold cannot be written (its download
  // stops, the login's decision is made).
  enum class Fault { None, FormerFolder, SharedStore, OthersFolder };
  struct Row {
    const char* name;
    bool shared;
    Fault fault;
  };
  const Row rows[] = {
      {"H alone in its folder; the pass of the move waits", false, Fault::FormerFolder},
      {"H shares an inbox with T; the pass of the move waits", true, Fault::SharedStore},
      {"H alone in its folder; O's download stops in the pass of the move", false, Fault::OthersFolder},
      {"H alone in its folder (control)", false, Fault::None},
      {"H shares an inbox with T (control)", true, Fault::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {row.shared, true})) return;
    if (row.shared) (void)NewDesk(kThird, true, true);
    const std::string all = row.shared ? "OHT" : "OH";
    AskAndPass(0, all);
    const fs::path former = GetInboxFolder(*hello_);
    Ask(1);
    ExpectAnswered(1, all);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    fs::remove(GetEventLogPath());
    const fs::path broken = row.fault == Fault::SharedStore    ? former / "UIDL.DAT"
                            : row.fault == Fault::OthersFolder ? fs::path(GetInboxFolder(*other_)) / ".Receiving"
                                                               : former;
    if (row.fault != Fault::None) {
      ASSERT_TRUE(row.fault == Fault::SharedStore ? MakeUnreadable(broken) : ::chmod(broken.c_str(), 0555) == 0);
      EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
      ASSERT_TRUE(row.fault == Fault::SharedStore ? MakeReadable(broken) : ::chmod(broken.c_str(), 0755) == 0);
    } else {
      (void)Pass();
    }
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    fs::remove(GetEventLogPath());
    PassesEnd(2, PassOutcome::Finished);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// H and O read "reader" through folders of their own, both keeping their copies (each kill
// starts from the same mailbox); H comes first in the table, so its account downloads
// first. Both answer sender 0. Sender 1 writes, and the user moves H to the mailbox
// "second-reader". The pass of the move is killed at each lasting change of its download
// step to a file of H's new folder (its first note of the server's reach among them), and
// a pass without a kill follows, with H still on "second-reader"; then H comes back for
// two passes. Sender 1 came while H read "reader": wherever the kill falls, H answers it
// once, and O once.
TEST_F(DesksGoneTest, AKillInThePassOfTheMoveCostsTheLeavingDeskNothingThatCameBefore) {
  if (!NewRow()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  hello_.emplace(NewDesk(kHello, false, true));
  other_.emplace(NewDesk(kOther, false, true));
  AskAndPass(0);
  Ask(1);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  const std::string newFolder = GetInboxFolder(*hello_);
  const std::map<std::string, std::vector<std::string>> owed = {
      {SenderOf(1), {"Hello Desk answers", "Other Desk answers"}}};
  const std::vector<long> losing = KillAtEveryChange(
      GetAppDataFolder(), newFolder, 0, owed,
      [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); }); },
      [this](bool killed) {
        PassAfterAKill(killed);
        if (!killed) (void)Pass();
        ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
        PassesEnd(2, PassOutcome::Finished);
      },
      ServerStatus::Receiving);
  EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
}

// H reads "reader" through a folder of its own, keeping its copies; O (the row) reads it
// too through a folder of its own without copies, or comes to it only later. Everyone who
// reads it answers sender 0. The user moves H to the mailbox "second-reader", which H reads
// for four passes; meanwhile O's login is mistyped when H moves and put right
// later, or O is made only after sender 1 came, or O reads "reader" all along, or O is
// turned off when H moves and on again later. Sender 1 writes to "reader" after H's first
// pass on "second-reader"; O answers it, once it downloads again. The user moves H back.
// Sender 1 came while H clearly read another mailbox, and a folder of O's downloaded it
// before H came back: H does not answer it. But while O was off or its login mistyped,
// nothing of "reader" was taken: what came before H left (which H owes) cannot be told from
// what came after, and the former folder keeps H's share whole; H answers sender 1 too.
TEST_F(DesksGoneTest, MailThatCameWhileADeskClearlyReadAnotherMailboxIsNotItsWhoeverReadsTheFormerOne) {
  enum class Other { Reads, MadeLater, Mistyped, TurnedOff };
  struct Row {
    const char* name;
    Other other;
    const char* answerSender1;
  };
  const Row rows[] = {
      {"O's login is mistyped while H moves, put right later: nothing taken meanwhile", Other::Mistyped, "OH"},
      {"O is made only after sender 1 came", Other::MadeLater, "O"},
      {"O reads reader all along", Other::Reads, "O"},
      {"O is turned off while H moves, on again later: nothing taken meanwhile", Other::TurnedOff, "OH"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    hello_.emplace(NewDesk(kHello, false, true));
    if (row.other != Other::MadeLater) other_.emplace(NewDesk(kOther, false, false));
    AskAndPass(0, row.other == Other::MadeLater ? "H" : "OH");

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    if (row.other == Other::Mistyped) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Login("raeder"); });
    if (row.other == Other::TurnedOff) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    (void)Pass();
    Ask(1);
    ExpectAnswered(1, row.answerSender1);
    (void)Pass();
    if (row.other == Other::MadeLater) other_.emplace(NewDesk(kOther, false, false));
    if (row.other == Other::Mistyped)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    if (row.other == Other::TurnedOff) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); });
    (void)Pass();
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// Sender n's message in the maildir of "reader" as dovecot's own user cannot read it: its
// sizes are in its name, so the server lists it, but fetching it fails every time until
// it is made readable again. Its path.
fs::path DeliverUnretrievable(PassWorld& world, int number) {
  const std::string text = IncomingMessage(SenderOf(number), "Question " + std::to_string(number), "Tell me.\n");
  world.Pop().Deliver(std::to_string(number), text);
  const fs::path delivered = world.Pop().MaildirFolder() / "new" / (std::to_string(number) + ".host");
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  const fs::path named = delivered.parent_path() / (delivered.filename().string() + ",S=" + std::to_string(text.size()) +
                                                     ",W=" + std::to_string(text.size() + lines));
  fs::rename(delivered, named);
  ::chmod(named.c_str(), 0);
  return named;
}

// Sender n's message made readable again, wherever dovecot moved it (from "new" to "cur",
// its flags added to its name).
bool MakeRetrievable(PassWorld& world, int number) {
  const std::string prefix = std::to_string(number) + ".host";
  for (const char* sub : {"new", "cur"})
    for (const auto& entry : fs::directory_iterator(world.Pop().MaildirFolder() / sub))
      if (entry.path().filename().string().starts_with(prefix)) return ::chmod(entry.path().c_str(), 0600) == 0;
  return false;
}

// O and H read "reader" through folders of their own; O keeps no copies, H keeps its
// copies. Both answer sender 0. Sender 5's message (the row) waits on the server and
// cannot be fetched by anyone for a while; both read the mailbox when it came. The user
// moves H to "second-reader" and H reads it for three passes; sender 2 writes to "reader"
// after H's first pass there, and O answers it: every download of O's takes everything but
// sender 5. Sender 5's message is put right, and the user moves H back: both answer sender
// 5, which H owes. Until O has taken everything that came before H left, the former folder
// keeps H's share whole: H answers sender 2 as well (and only O does when nothing fails).
TEST_F(DesksGoneTest, AMessageThatKeepsFailingForTheOtherReaderKeepsTheShareOfADeskAway) {
  for (const bool failing : {true, false}) {
    SCOPED_TRACE(failing ? "sender 5's message cannot be fetched for a while" : "control: nothing fails");
    if (!NewRowOf({false, false}, {false, true})) return;
    AskAndPass(0);
    if (failing) {
      (void)DeliverUnretrievable(*world_, 5);
      ExpectAnswered(5, "OH");
    }
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    (void)Pass();
    Ask(2);
    ExpectAnswered(2, failing ? "OH" : "O");
    (void)Pass();
    (void)Pass();
    if (failing) {
      ASSERT_TRUE(MakeRetrievable(*world_, 5));
    }
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O reads "reader" on "127.0.0.1" through a folder of its own without copies; H reads the
// same mailbox under the name "localhost" (the row: or "127.0.0.1"), keeping its copies.
// T reads "reader" on "127.0.0.2", another provider's mailbox of the same login (the row).
// O and H answer sender 0. Sender 1 writes; the user moves H to "second-reader". In that
// pass O's hold cannot be written (the row): O's download stops before sender 1. H stays
// two passes and comes back. Sender 1 came while H read "reader" and no folder of that
// mailbox had taken it when H left: H owes it, whatever name H read the mailbox by.
TEST_F(DesksGoneTest, AnotherNameOfTheSameMailboxKeepsTheShareOfADeskThatLeft) {
  struct Row {
    const char* name;
    const char* helloServer;
    bool otherProvider;
    bool holdFails;
  };
  const Row rows[] = {
      {"H read it as localhost; T reads the other provider; O's download stops", "localhost", true, true},
      {"H read it as LOCALHOST; T reads the other provider; O's download stops", "LOCALHOST", true, true},
      {"H read it as localhost; nobody reads the other provider (control)", "localhost", false, true},
      {"H read it as 127.0.0.1; T reads the other provider (control)", "127.0.0.1", true, true},
      {"H read it as localhost; nothing fails (control)", "localhost", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true}, row.helloServer)) return;
    if (row.otherProvider) {
      ASSERT_TRUE(world_->Pop().SplitSecondAddress());
      (void)NewDesk(kThird, false, true);
      ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.2"); });
    }
    AskAndPass(0);
    Ask(1);
    ExpectAnswered(1, "OH");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    fs::remove(GetEventLogPath());
    const fs::path hold = fs::path(GetInboxFolder(*other_)) / ".Receiving";
    if (row.holdFails) {
      ASSERT_EQ(::chmod(hold.c_str(), 0555), 0);
      EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
      ASSERT_EQ(::chmod(hold.c_str(), 0755), 0);
    } else {
      (void)Pass();
    }
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    fs::remove(GetEventLogPath());
    (void)Pass();
    (void)Pass();
    // O, which keeps no copies, has answered sender 1 by now: the message must wait for H.
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O and H read "reader" on "127.0.0.1" through folders of their own, T reads it as
// "localhost"; nobody but H keeps copies. All answer sender 0. The user moves H to
// "second-reader" and (the row) gives O a password the server refuses. Sender 2 writes to
// "reader" after H's first pass on "second-reader"; T takes it and answers it. O's
// password is put right later, and O answers sender 2. Then H comes back. When O read
// "reader" all along, sender 2 came after every reader had taken what came before H left:
// H never answers it. While O took nothing, what came before H left was not all known, and
// the former folder kept H's share whole: H answers sender 2 too (never twice).
TEST_F(DesksGoneTest, AReaderThatTakesNothingKeepsTheShareOfADeskThatLeftWhole) {
  enum class Other { Reads, Refused };
  struct Row {
    const char* name;
    Other other;
    const char* answerSender2;
  };
  const Row rows[] = {
      {"O's password is refused while H moves", Other::Refused, "OHT"},
      {"O reads all along (control)", Other::Reads, "OT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true})) return;
    (void)NewDesk(kThird, false, false);
    ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
    AskAndPass(0, "OHT");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    if (row.other == Other::Refused) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password("wrong"); });
    (void)Pass();
    Ask(2);
    ExpectAnswered(2, row.answerSender2);
    (void)Pass();
    (void)Pass();
    if (row.other == Other::Refused)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password(DovecotPop3::kPassword); });
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O reads "reader" through a folder of its own; H reads it through a folder of its own (the
// row: or through a shared inbox with T). Everyone keeps copies (each kill starts from the
// same mailbox) and answers sender 0. Sender 1 writes; the user moves H to
// "second-reader". The row's pass is killed at each lasting change of its preparation (the
// start-of-pass look): the pass of the move, or the next one, which finds H reading another
// mailbox (sender 2 writes to "reader" before it). A whole pass follows, then H comes back
// for two passes. Sender 1 came while H read "reader" (O downloads it in the pass of the
// move, which counts as before): H answers it once. Sender 2 came while H clearly read
// another mailbox: H never answers it.
TEST_F(DesksGoneTest, AKillInTheStartOfAPassAfterAMoveCostsTheLeavingDeskNothingAndGivesItNothing) {
  struct Row {
    const char* name;
    bool shared;
    bool killMove;  // the pass of the move is killed, not the next one
  };
  const Row rows[] = {
      {"own folder; the pass that finds H gone is killed", false, false},
      {"shared inbox; the pass that finds H gone is killed", true, false},
      {"own folder; the pass of the move is killed", false, true},
      {"shared inbox; the pass of the move is killed", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, false, true));
    hello_.emplace(NewDesk(kHello, row.shared, true));
    if (row.shared) (void)NewDesk(kThird, true, true);
    const std::string all = row.shared ? "OHT" : "OH";
    AskAndPass(0, all);
    Ask(1);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    std::map<std::string, std::vector<std::string>> owed = {{SenderOf(1), {"Hello Desk answers"}}};
    if (row.killMove) {
      owed[SenderOf(1)] = {"Hello Desk answers", "Other Desk answers"};
      if (row.shared) owed[SenderOf(1)].push_back("Third Desk answers");
    } else {
      PassesEnd(1, PassOutcome::Finished);
      Ask(2);
      owed[SenderOf(2)] = {"Other Desk answers"};
      if (row.shared) owed[SenderOf(2)].push_back("Third Desk answers");
    }
    const std::string inbox = (fs::path(GetAppDataFolder()) / "Mail" / "Inbox").string();
    const std::vector<long> losing = KillAtEveryChange(GetAppDataFolder(), inbox, 0, owed, nullptr, [&](bool killed) {
      PassAfterAKill(killed);
      if (!killed) (void)Pass();
      if (row.killMove) (void)Pass();
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
      PassesEnd(2, PassOutcome::Finished);
    });
    EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
  }
}

// O and H read "reader" through folders of their own; O keeps no copies, H keeps its
// copies. Both answer sender 0. Sender 1 writes; the user moves H to "second-reader", and
// a pass downloads sender 1 into O's folder (it counts as before H left: H owes it).
// Sender 2 writes to "reader". In the next pass, which finds H reading another mailbox,
// H's former folder's record cannot be replaced (the row: a directory where its new text
// is written first); the fault is mended, a pass follows, and H comes back. H answers
// sender 1 once and never sender 2, as when nothing fails.
TEST_F(DesksGoneTest, ARecordThatCannotBeReplacedWhenTheDeskIsFoundGoneGivesItNothingThatCameAfter) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "a directory where the record's new text goes" : "control: nothing fails");
    if (!NewRowOf({false, false}, {false, true})) return;
    const fs::path former = GetInboxFolder(*hello_);
    AskAndPass(0);
    Ask(1);
    ExpectAnswered(1, "OH");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    PassesEnd(1, PassOutcome::Finished);
    Ask(2);
    ExpectAnswered(2, "O");
    const fs::path blocked = former / ".Autoresponders.tmp";
    if (fails) {
      fs::create_directories(blocked / "in-the-way");
      EXPECT_EQ(Pass(), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
      // The record still names H: its note of departure must still tell since when.
      EXPECT_TRUE(fs::exists(former / ".Left")) << ReadFile(GetEventLogPath()) << InboxFolderStates();
      fs::remove_all(blocked);
    } else {
      (void)Pass();
    }
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O reads "reader" through a folder of its own without copies; H reads it through a folder
// of its own, keeping its copies. Both answer sender 0. Sender 1 writes; before any pass
// downloads it the user moves H to "second-reader". O is turned off (the row): with the
// move, or after a pass of the move that took nothing of "reader" (H's former folder could
// not be written, so the login waited whole; or O's hold could not be written, so its
// download stopped before sender 1). Two passes later O is on again, and then H comes
// back. Sender 1 came while H read "reader" and nobody had taken it when H first read
// "second-reader": H owes it, as it does when O stays on.
TEST_F(DesksGoneTest, MailWaitingBeforeTheMoveStaysOwedWhenTheOnlyOtherReaderIsTurnedOff) {
  enum class Fault { None, FormerFolder, OthersHold };
  struct Row {
    const char* name;
    bool offWithTheMove;
    Fault moveFault;  // what the pass of the move cannot write
    bool offAfterTheMove;
  };
  const Row rows[] = {
      {"O is turned off with the move", true, Fault::None, false},
      {"the pass of the move waits, then O is turned off", false, Fault::FormerFolder, true},
      {"O's download stops in the pass of the move, then O is turned off", false, Fault::OthersHold, true},
      {"the pass of the move waits, O stays on (control)", false, Fault::FormerFolder, false},
      {"O's download stops in the pass of the move, O stays on (control)", false, Fault::OthersHold, false},
      {"O stays on (control)", false, Fault::None, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true})) return;
    const fs::path broken = row.moveFault == Fault::OthersHold ? fs::path(GetInboxFolder(*other_)) / ".Receiving"
                                                               : fs::path(GetInboxFolder(*hello_));
    AskAndPass(0);
    Ask(1);
    ExpectAnswered(1, "OH");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    if (row.offWithTheMove) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    if (row.moveFault != Fault::None) {
      ASSERT_EQ(::chmod(broken.c_str(), 0555), 0);
      EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
      ASSERT_EQ(::chmod(broken.c_str(), 0755), 0);
    } else {
      (void)Pass();
    }
    if (row.offAfterTheMove) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    (void)Pass();
    (void)Pass();
    ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); });
    (void)Pass();
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n"
                                                << ReadFile(GetEventLogPath());
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O reads "reader" through a folder of its own without copies; H reads it through a folder
// of its own, keeping its copies. Both answer sender 0. Sender 1 writes and O answers it;
// the user moves H to "second-reader" before H downloads it (H's hold cannot be written in
// that pass), so H's former folder keeps it for H. Then (the row) the user deletes H: once
// its former folder has stopped naming it, or while O's password is refused so that H is
// not yet found reading another mailbox; or (control) H comes back. A deleted desk answers
// nothing: the mailbox is emptied all the same.
TEST_F(DesksGoneTest, WhatAFormerFolderKeepsForADeskDeletedWhileAwayLeavesTheServer) {
  enum class End { DeletedOnceGone, DeletedWhileHeld, ComesBack };
  struct Row {
    const char* name;
    End end;
  };
  const Row rows[] = {
      {"H is deleted once its former folder stopped naming it", End::DeletedOnceGone},
      {"H is deleted while O is refused", End::DeletedWhileHeld},
      {"H comes back (control)", End::ComesBack},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true})) return;
    AskAndPass(0);
    const fs::path hold = fs::path(GetInboxFolder(*hello_)) / ".Receiving";
    fs::create_directories(hold);
    ASSERT_EQ(::chmod(hold.c_str(), 0555), 0);
    Ask(1);
    EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    ASSERT_EQ(::chmod(hold.c_str(), 0755), 0);
    ExpectAnswered(1, row.end == End::ComesBack ? "OH" : "O");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    if (row.end == End::DeletedWhileHeld)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password("wrong"); });
    for (int pass = 0; pass < 3; ++pass) (void)Pass(true);
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    if (row.end == End::ComesBack) {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    } else {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.Delete(); });
      hello_.reset();
    }
    if (row.end == End::DeletedWhileHeld)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password(DovecotPop3::kPassword); });
    Judge();
  }
}

// O and H read "reader" through folders of their own; nobody keeps copies. Both answer
// sender 0. O cannot take its mail for a while (the row: its login mistyped, its password
// refused, or nothing wrong), and sender 1 writes; before the next pass the user moves H to
// "second-reader", which H reads for three passes. O's login is put right, a pass follows
// (O answers sender 1), and H comes back. Both read "reader" when sender 1 came (a desk
// with a mistyped login still reads its former mailbox as far as its answers go, and takes
// its mail when it comes back): each answers it once.
TEST_F(DesksGoneTest, ADeskThatLeavesWhileTheOnlyOtherReadersLoginIsWrongKeepsWhatCameBefore) {
  enum class Other { LoginMistyped, PasswordRefused, Fine };
  struct Row {
    const char* name;
    Other other;
  };
  const Row rows[] = {
      {"O's login mistyped", Other::LoginMistyped},
      {"O's password refused", Other::PasswordRefused},
      {"O fine (control)", Other::Fine},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, false})) return;
    AskAndPass(0, "OH");
    if (row.other == Other::LoginMistyped) MoveTo({kOther}, "raeder");
    if (row.other == Other::PasswordRefused)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password("wrong"); });
    (void)Pass();
    Ask(1);
    ExpectAnswered(1, "OH");
    MoveTo({kHello}, DovecotPop3::kSecondUser);
    for (int pass = 0; pass < 3; ++pass) (void)Pass();
    MoveTo({kOther}, DovecotPop3::kUser);
    ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password(DovecotPop3::kPassword); });
    (void)Pass();
    MoveTo({kHello}, DovecotPop3::kUser);
    Judge();
  }
}

// O reads "reader" on "127.0.0.1" through a folder of its own without copies; H reads it
// through a folder of its own, keeping its copies; T (the row) reads "reader" too, keeping
// its copies: on "127.0.0.2", another provider's mailbox of the same login, or on
// "127.0.0.1", the same mailbox. O and H answer sender 0. O is turned off (the row: or its
// login mistyped); sender 1 writes to "reader" on "127.0.0.1", and before the next pass the
// user moves H to "second-reader", which H reads for three passes (T takes everything its
// server lists each time). O is put right (it answers sender 1 unless T did), and H comes
// back. Sender 1 came while H read "reader": H owes it. Another provider's mailbox taken
// tells nothing of this one, so H's former folder keeps waiting until O takes it; a reader
// of the very same mailbox downloads it in the pass of the move, and H is owed it from
// that folder.
TEST_F(DesksGoneTest, AReaderOfAnotherProviderDoesNotTellWhatCameBeforeADeskLeft) {
  enum class Third { None, OtherProvider, SameMailbox };
  struct Row {
    const char* name;
    Third third;
    bool mistyped;  // O's login mistyped rather than O off
  };
  const Row rows[] = {
      {"O off, T reads the other provider's mailbox", Third::OtherProvider, false},
      {"O's login mistyped, T reads the other provider's mailbox", Third::OtherProvider, true},
      {"O off, T reads the same mailbox", Third::SameMailbox, false},
      {"O off, nobody else reads the login (control)", Third::None, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true})) return;
    if (row.third != Third::None) {
      (void)NewDesk(kThird, false, true);
      if (row.third == Third::OtherProvider) {
        ASSERT_TRUE(world_->Pop().SplitSecondAddress());
        ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.2"); });
      }
    }
    const bool thirdReadsIt = row.third == Third::SameMailbox;
    AskAndPass(0, thirdReadsIt ? "OHT" : "OH");
    if (row.mistyped)
      MoveTo({kOther}, "raeder");
    else
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    Ask(1);
    ExpectAnswered(1, thirdReadsIt ? "OHT" : "OH");
    MoveTo({kHello}, DovecotPop3::kSecondUser);
    for (int pass = 0; pass < 3; ++pass) (void)Pass();
    MoveTo({kOther}, DovecotPop3::kUser);
    ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); });
    (void)Pass();
    MoveTo({kHello}, DovecotPop3::kUser);
    Judge();
  }
}

// O reads "reader" through a folder of its own without copies; H reads it through a folder
// of its own, keeping its copies. Both answer sender 0. The user mistypes H's login
// ("raeder"); a pass follows, in which O takes everything. Then O stops taking (the row:
// turned off, its password refused, its hold cannot be written, or its login is mistyped
// too, so that it is away as well and takes its former mail when it comes back), and
// sender 1 writes to "reader" while H's login is still mistyped: H still reads "reader" as
// far as its answers go, so it owes sender 1. The user corrects H's login to
// "second-reader", which H reads for three passes. O is put right (it answers sender 1), and H comes back. O's last take
// was after H left but before sender 1 came: what came before H read another mailbox is
// not all known when O's takes stop, so H answers sender 1 too, as it does when O keeps
// taking (control).
TEST_F(DesksGoneTest, MailThatCameWhileTheNewLoginWasMistypedStaysOwedWhenTheOtherReaderStopsTaking) {
  enum class Stop { TurnedOff, PasswordRefused, HoldUnwritable, LoginMistyped, None };
  struct Row {
    const char* name;
    Stop stop;
  };
  const Row rows[] = {
      {"O is turned off after its first take since H left", Stop::TurnedOff},
      {"O's password is refused after its first take since H left", Stop::PasswordRefused},
      {"O's hold cannot be written after its first take since H left", Stop::HoldUnwritable},
      {"O's login is mistyped too after its first take since H left", Stop::LoginMistyped},
      {"O keeps taking (control)", Stop::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true})) return;
    AskAndPass(0);
    MoveTo({kHello}, "raeder");
    (void)Pass();
    const fs::path hold = fs::path(GetInboxFolder(*other_)) / ".Receiving";
    if (row.stop == Stop::TurnedOff) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    if (row.stop == Stop::PasswordRefused)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password("wrong"); });
    if (row.stop == Stop::LoginMistyped) MoveTo({kOther}, "raeder");
    if (row.stop == Stop::HoldUnwritable) {
      fs::create_directories(hold);
      ASSERT_EQ(::chmod(hold.c_str(), 0555), 0);
    }
    const bool unreadable = row.stop == Stop::HoldUnwritable;
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass(unreadable);
    MoveTo({kHello}, DovecotPop3::kSecondUser);
    for (int pass = 0; pass < 3; ++pass) (void)Pass(unreadable);
    if (row.stop == Stop::TurnedOff) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); });
    if (row.stop == Stop::PasswordRefused)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password(DovecotPop3::kPassword); });
    if (row.stop == Stop::LoginMistyped) MoveTo({kOther}, DovecotPop3::kUser);
    if (row.stop == Stop::HoldUnwritable) {
      ASSERT_EQ(::chmod(hold.c_str(), 0755), 0);
    }
    (void)Pass();
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n"
                                                << ReadFile(GetEventLogPath()) << InboxFolderStates();
    MoveTo({kHello}, DovecotPop3::kUser);
    Judge();
  }
}

}  // namespace
}  // namespace pass_world
