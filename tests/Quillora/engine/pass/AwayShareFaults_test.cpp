// A desk that leaves a shared inbox for another mailbox takes its share along in a folder
// made for it ("... away ..."), and gets it back when it returns: a full disk or a folder
// that cannot be removed while that folder is made, kept or replaced holds the login's mail
// on the server, with an ERROR that names what failed, and once it is put right the desk
// answers what it missed there, once. Whole passes against
// dovecot and smtp-sink on loopback, judged by what every sender receives; each row that
// fails a file has its control, the same changes with nothing failing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"
#include "tests/Quillora/engine/pass/OwnFileFaults.h"

namespace pass_world {
namespace {

// The folders made to keep the share of a desk away.
std::vector<fs::path> AwayFolders() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::path(GetAppDataFolder()) / "Mail" / "Inbox"))
    if (entry.is_directory() && entry.path().filename().string().find(" away ") != std::string::npos)
      found.push_back(entry.path());
  return found;
}

class AwayShareFaultsTest : public AnsweredWorld {
 protected:
  // A pass while a file fails. A pass that needs the file ends with errors, an ERROR names
  // it, and the messages still owed (at least owedOnTheServer of them) wait on the server;
  // one that can do without it may finish (what every sender gets is judged after).
  void PassWhileFailing(const fs::path& failing, size_t owedOnTheServer) {
    fs::remove(GetEventLogPath());
    if (Pass(true) == PassOutcome::Finished) return;
    EXPECT_TRUE(AnErrorNames(failing)) << "no ERROR names " << failing << "\n" << ReadFile(GetEventLogPath());
    EXPECT_GE(world_->Pop().MessageCount(), owedOnTheServer)
        << "deleted before its desk had it\n" << InboxFolderStates() << ReadFile(GetEventLogPath());
  }
};

// O and H share the inbox of "reader" on a small disk (the data folder's inbox folders); O
// keeps no copies, H keeps its copies. Both answer sender 0. Sender 1 writes and, before a
// pass takes it, the user moves H to "second-reader": O downloads it in the pass of the
// move (before H left, so H owes it), and H's share goes to a folder of its own, where it
// waits while H reads the other mailbox for three passes; then H comes back. In the pass
// of the move the disk is full (the folder for H's share cannot be filled) or a folder
// left half made by a stopped pass cannot be removed (the row), or the disk is full in the
// pass of H's return. A pass that cannot do its work ends with errors, an ERROR naming
// what failed, and sender 1 waits on the server; once it is put right H answers it once.
TEST_F(AwayShareFaultsTest, AShareKeptOrHandedBackOnAFullDiskStillReachesItsDesk) {
  enum class Full { Never, AtTheMove, AtTheReturn, HalfMadeStuck };
  struct Row {
    const char* name;
    Full full;
  };
  const Row rows[] = {
      {"full in the pass of the move", Full::AtTheMove},
      {"full in the pass of the return", Full::AtTheReturn},
      {"a half made folder cannot be removed in the pass of the move", Full::HalfMadeStuck},
      {"never full (control)", Full::Never},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world_.reset();
    disk_.reset();
    expected_.clear();
    NewWorld(true);
    if (HasFatalFailure()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, true, false));
    hello_.emplace(NewDesk(kHello, true, true));
    AskAndPass(0);
    Ask(1);
    ExpectAnswered(1, "OH");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    const fs::path inbox = fs::path(GetAppDataFolder()) / "Mail" / "Inbox";
    if (row.full == Full::AtTheMove) {
      disk_->Fill();
      PassWhileFailing(inbox, 1u);
      disk_->Free();
    } else if (row.full == Full::HalfMadeStuck) {
      const fs::path halfMade = inbox / ".Leaving";
      ASSERT_TRUE(fs::create_directories(halfMade / "UIDL.DAT-part"));
      ASSERT_TRUE(Break(Fault::UnwritableFolder, halfMade));
      PassWhileFailing(halfMade, 1u);
      // H has left "reader" in this pass: the share its folders keep for it waits as well.
      EXPECT_TRUE(AnErrorSays("What its folders keep for autoresponder(s) " + hello_->GetName() +
                              ", away from it now, waits too."))
          << ReadFile(GetEventLogPath());
      ASSERT_TRUE(Mend(Fault::UnwritableFolder, halfMade));
    }
    PassesEnd(3, PassOutcome::Finished);
    ASSERT_GE(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    if (row.full == Full::AtTheReturn) {
      disk_->Fill();
      PassWhileFailing(inbox, 1u);
      disk_->Free();
    }
    Judge();
  }
}

// The start of the test above, the disk not small. Then the user's changes of the row while
// H's share is kept in its folder of its own: H is turned off, moved back while off, and
// turned on two passes later; or H comes back and answers sender 1 (the folder of its
// share cannot be written from the pass of its return on, the row: for three passes, or on
// through its leaving again, when a new folder for its share must take that one's place),
// and H leaves again the same way with sender 2 and comes back. H answers each sender it
// owes once; a pass that cannot do its work names what failed.
TEST_F(AwayShareFaultsTest, ChangesWhileAShareIsKeptCostNoAnswerAndDoubleNone) {
  enum class Change { BackOnce, OffBackOn, TwiceAway };
  enum class Stuck { Never, ThreePassesAfterTheReturn, UntilAfterTheSecondMove };
  struct Row {
    const char* name;
    Change change;
    Stuck stuck;
  };
  const Row rows[] = {
      {"H off, back while off, then on", Change::OffBackOn, Stuck::Never},
      {"H back; its share's folder cannot be written for three passes", Change::BackOnce,
       Stuck::ThreePassesAfterTheReturn},
      {"H away twice; its share's folder cannot be written until after the second move", Change::TwiceAway,
       Stuck::UntilAfterTheSecondMove},
      {"H away twice (control)", Change::TwiceAway, Stuck::Never},
      {"H away once (control)", Change::BackOnce, Stuck::Never},
  };
  const auto away = [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); }); };
  const auto back = [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); }); };
  const auto enable = [](bool on) { ChangeDesks({kHello}, [on](CMailingList& desk) { desk.SetEnabled(on); }); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({true, false}, {true, true})) return;
    AskAndPass(0);
    Ask(1);
    ExpectAnswered(1, "OH");
    away();
    PassesEnd(3, PassOutcome::Finished);
    const std::vector<fs::path> first = AwayFolders();
    ASSERT_EQ(first.size(), 1u) << InboxFolderStates();
    if (row.change == Change::OffBackOn) {
      enable(false);
      PassesEnd(2, PassOutcome::Finished);
      back();
      PassesEnd(2, PassOutcome::Finished);
      enable(true);
      Judge();
      continue;
    }
    back();
    if (row.stuck != Stuck::Never) {
      ASSERT_TRUE(Break(Fault::UnwritableFolder, first[0]));
      for (int pass = 0; pass < 3; ++pass) PassWhileFailing(first[0], 0u);
    } else {
      PassesEnd(3, PassOutcome::Finished);
    }
    if (row.change == Change::TwiceAway) {
      Ask(2);
      ExpectAnswered(2, "OH");
      away();
      if (row.stuck == Stuck::UntilAfterTheSecondMove) PassWhileFailing(first[0], 1u);
    }
    if (row.stuck != Stuck::Never) {
      ASSERT_TRUE(Mend(Fault::UnwritableFolder, first[0]));
    }
    if (row.change == Change::TwiceAway) {
      PassesEnd(3, PassOutcome::Finished);
      ASSERT_GE(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
      back();
    }
    Judge();
  }
}

}  // namespace
}  // namespace pass_world
