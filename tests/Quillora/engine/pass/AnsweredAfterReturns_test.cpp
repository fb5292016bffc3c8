// Each received message is answered once by each autoresponder that read its mailbox when
// it came, and by no other: one that missed it while it could not take its mail answers it
// when it comes back, after whatever moves through other inbox folders, failures of the
// program's own files or long mailboxes; one that came to the mailbox later does not.
// Whole passes against dovecot and smtp-sink on loopback, judged by what every sender
// receives and by what is left on the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/store/MailingList.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

using AnsweredAfterReturnsTest = AnsweredWorld;

constexpr const char* kOneName = "mail.one.test";
constexpr const char* kTwoName = "mail.two.test";  // never resolves

// How H, which reads "reader" under kOneName through a folder of its own, comes to miss
// sender 1's message, where the user sends it while it still cannot take its mail, and how
// the user brings it back to kOneName.
struct ReturnRow {
  const char* name;
  std::function<void()> miss;  // H cannot take its mail from now on
  std::function<void()> away;  // the user moves H elsewhere (a pass follows)
  std::function<void()> back;  // the user brings H back to its first folder, able again
};

// O reads "reader" on "127.0.0.1" through a folder of its own; H reads the same mailbox
// under kOneName through a folder of its own and keeps its copies. Both answer sender 0.
// Then H cannot take its mail (turned off, its name no longer resolving) and sender 1
// writes: O answers it, and H, which read the mailbox when the message came, still owes
// it. The user moves H elsewhere while it still cannot take its mail, then back to its
// first folder (kept aside meanwhile). H must answer sender 1 once, and only then may the
// message, which O does not keep, leave the server.
TEST_F(AnsweredAfterReturnsTest, ADeskMovedTwiceWhileAwayStillAnswersWhatItMissed) {
  if (!EnterTestHostNames({{kOneName, "127.0.0.1"}})) return;
  const auto turnOff = [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); }); };
  const auto backOnTheFirstName = [] {
    SetHostNames({{kOneName, "127.0.0.1"}});
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetEnabled(true);
      desk.SetPop3Server(kOneName);
      desk.SetPop3Login(DovecotPop3::kUser);
    });
  };
  const ReturnRow rows[] = {
      {"turned off, moved to \"localhost\" while off, then back and on", turnOff,
       [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); }); },
       backOnTheFirstName},
      {"its name stops resolving, moved to another name that does not resolve, then back",
       [] { SetHostNames({}); },
       [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server(kTwoName); }); },
       backOnTheFirstName},
      {"turned off, moved to a shared inbox of \"localhost\" while off, then back and on",
       turnOff,
       [] {
         ChangeDesks({kHello}, [](CMailingList& desk) {
           desk.SetPop3Server("localhost");
           desk.SetInboxShared(true);
         });
       },
       [] {
         ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(false); });
         SetHostNames({{kOneName, "127.0.0.1"}});
         ChangeDesks({kHello}, [](CMailingList& desk) {
           desk.SetEnabled(true);
           desk.SetPop3Server(kOneName);
         });
       }},
  };
  for (const ReturnRow& row : rows) {
    SCOPED_TRACE(row.name);
    SetHostNames({{kOneName, "127.0.0.1"}});
    if (!NewRowOfOAndH(false, kOneName)) return;
    AskAndPass(0);

    row.miss();
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass();
    ASSERT_GE(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    row.away();
    (void)Pass();
    row.back();
    FinishAndJudge();
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered, no copies kept, and left on the server\n"
                                                << ReadFile(GetEventLogPath());
  }
}

// How the start of H's new folder fails in the pass H comes to it (the program's own files
// failing), and how that is put right; given the folders of O and of H's new name.
struct FailedStartRow {
  const char* name;
  PassOutcome outcome;  // of the pass in which the failure shows
  std::function<void(const fs::path& otherFolder, const fs::path& newFolder)> fail;
  std::function<void(const fs::path& otherFolder, const fs::path& newFolder)> mend;
};

// O and H read "reader" on "127.0.0.1", each through a folder of its own; O keeps no
// copies on the server, H keeps its copies. Both answer sender 0. H is turned off and
// sender 1 writes: O answers, and its clean-up keeps the message for H. The user moves H
// to "localhost" and turns it on, and in that pass H's new folder cannot be given the
// known UIDs of its login (each row's failure): the login's mail waits, with an ERROR. The
// failure is put right. H, which read the mailbox when sender 1's message came, must then
// answer it once, and only then may the message leave the server.
TEST_F(AnsweredAfterReturnsTest, ADeskWhoseNewFolderFailsToStartStillAnswersWhatItMissed) {
  const FailedStartRow rows[] = {
      {"the known UIDs of O's folder cannot be read", PassOutcome::FinishedWithErrors,
       [](const fs::path& otherFolder, const fs::path&) {
         ASSERT_EQ(::chmod((otherFolder / "UIDL.DAT").c_str(), 0), 0);
       },
       [](const fs::path& otherFolder, const fs::path&) {
         ASSERT_EQ(::chmod((otherFolder / "UIDL.DAT").c_str(), 0600), 0);
       }},
      {"what a killed start left in the new folder cannot be removed", PassOutcome::FinishedWithErrors,
       [](const fs::path&, const fs::path& newFolder) {
         fs::create_directories(newFolder / ".Seeding");
         std::ofstream(newFolder / ".Seeding" / "UIDL.DAT") << "";
         ASSERT_EQ(::chmod((newFolder / ".Seeding").c_str(), 0555), 0);
       },
       [](const fs::path&, const fs::path& newFolder) {
         ASSERT_EQ(::chmod((newFolder / ".Seeding").c_str(), 0755), 0);
       }},
      {"the new folder's list of owed messages cannot be written", PassOutcome::FinishedWithErrors,
       [](const fs::path&, const fs::path& newFolder) {
         // A folder stands where the list belongs.
         fs::create_directories(newFolder / ".Owed" / "in-the-way");
       },
       [](const fs::path&, const fs::path& newFolder) { fs::remove_all(newFolder / ".Owed"); }},
  };
  for (const FailedStartRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOfOAndH(false)) return;
    AskAndPass(0);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    AskAndPass(1);
    ASSERT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetEnabled(true);
      desk.SetPop3Server("localhost");
    });
    const fs::path otherFolder = GetInboxFolder(*other_);
    const fs::path newFolder = GetInboxFolder(*hello_);
    ASSERT_FALSE(fs::exists(newFolder));
    row.fail(otherFolder, newFolder);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Pass(true), row.outcome) << ReadFile(GetEventLogPath());
    row.mend(otherFolder, newFolder);
    FinishAndJudge();
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered, no copies kept, and left on the server\n"
                                                << ReadFile(GetEventLogPath());
  }
}

// The bound of one POP3 listing, lowered for the test and put back after it.
struct LowListingBound {
  explicit LowListingBound(size_t entries) { CPopClient::SetListingBoundForTests(entries); }
  ~LowListingBound() { CPopClient::SetListingBoundForTests(0); }
  LowListingBound(const LowListingBound&) = delete;
  LowListingBound& operator=(const LowListingBound&) = delete;
};

// O and H read "reader" on "127.0.0.1", each through a folder of its own, and both keep
// their copies on the server, whose mailbox holds more messages than one listing keeps
// (the bound lowered to two for the test): each pass downloads only what its folder does
// not know yet. Both answer sender 0. H is turned off and sender 1 writes: O answers. The
// user moves H to "localhost" and turns it on; sender 2 writes. H's new folder starts with
// the UIDs of O's, and sender 1's message is noted as owed to H there. H must answer
// senders 1 and 2 once each, however many messages the mailbox holds.
TEST_F(AnsweredAfterReturnsTest, AnOwedMessageIsAnsweredFromAMailboxOverTheListingBound) {
  const LowListingBound bound(2);
  NewWorld(false);
  if (HasFatalFailure()) return;
  other_.emplace(NewDesk(kOther, false, true));
  hello_.emplace(NewDesk(kHello, false, true));
  AskAndPass(0);

  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
  AskAndPass(1);

  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetEnabled(true);
    desk.SetPop3Server("localhost");
  });
  Ask(2);
  ExpectAnswered(2, "OH");
  ASSERT_GT(world_->Pop().MessageCount(), 2u);
  FinishAndJudge(3);
}

// O reads "reader" on "127.0.0.1" and H on "localhost", each through a shared inbox, and
// neither keeps copies on the server. Both answer sender 0. H is turned off and sender 1
// writes: O answers, and its clean-up keeps the message for H. Then the user makes a new
// desk T on "localhost" with a shared inbox, which puts it in H's folder, and turns H on
// again (in the second row, O and H also swap their server names, so that O comes to H's
// folder and H to O's). Sender 2 writes. H answers sender 1 once, as does O; T, made after
// sender 1's message came, answers sender 2 only.
TEST_F(AnsweredAfterReturnsTest, ADeskThatJoinsAFolderWhoseDesksWereOffAnswersOnlyWhatComesAfterIt) {
  struct Row {
    const char* name;
    bool swap;
  };
  const Row rows[] = {
      {"H is turned on again in its folder", false},
      {"H is turned on again, and O and H swap their server names", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, true, false));
    hello_.emplace(NewDesk(kHello, true, false));
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
    AskAndPass(0);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    AskAndPass(1);
    ASSERT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    NewDesk(kThird, true, false);
    ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
    const bool swap = row.swap;
    ChangeDesks({kHello}, [swap](CMailingList& desk) {
      desk.SetEnabled(true);
      if (swap) desk.SetPop3Server("127.0.0.1");
    });
    if (swap) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
    Ask(2);
    ExpectAnswered(2, "OHT");
    FinishAndJudge(3);
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered, no copies kept, and left on the server\n"
                                                << ReadFile(GetEventLogPath());
  }
}

}  // namespace
}  // namespace pass_world
