// Desks away from a mailbox (moved to another login, a login refused, a shared inbox left
// while others read it) keep their share across failing files of the data folder and the
// user's changes between passes: each answers what came while it read the mailbox, once,
// and nothing that came while it read another. Whole passes against dovecot and smtp-sink
// on loopback, judged by what every sender receives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

namespace pass_world {
namespace {

constexpr const char* kOneName = "mail.one.test";
constexpr const char* kTwoName = "mail.two.test";


using DesksAwayTest = AnsweredWorld;

// Sender n's message to the mailbox "second-reader".
void AskSecond(PassWorld& world, int number) {
  world.Pop().DeliverToSecond(std::to_string(number),
                              IncomingMessage(SenderOf(number), "Question " + std::to_string(number), "Tell me.\n"));
}

// O and H read "reader" through folders of their own; O keeps no copies. Both answer
// sender 0. The user moves H to the mailbox "second-reader", and H reads it from that pass
// on. H's former folder is marked kept aside only later (the row's fault: a message waiting
// in it cannot be read, so it is not marked while the login goes on; or in the pass of the
// move it cannot be written, so the login "reader" waits for a pass). Sender 2 writes to
// "reader" after H has read "second-reader": O answers it. H's departure counts from the
// first look that found it away, not from the later mark, so what O downloads meanwhile is
// not listed as missed by H: H never answers sender 2, even once moved back. But when the
// pass of the move took nothing of "reader", what came before the next take cannot be told
// from what came before the move (which H owes): it is kept for H, who answers sender 2.
TEST_F(DesksAwayTest, ADeskWhoseFormerFolderWasMarkedLateIsOwedOnlyWhatMayHaveComeBeforeItLeft) {
  enum class Fault { None, UnwritableFormerFolder, UnreadableWaitingMessage };
  struct Row {
    const char* name;
    Fault fault;
    const char* answerSender2;
  };
  const Row rows[] = {
      {"the pass of the move cannot write H's former folder and takes nothing of reader",
       Fault::UnwritableFormerFolder, "OH"},
      {"a message waiting in H's former folder cannot be read for a while", Fault::UnreadableWaitingMessage, "O"},
      {"control", Fault::None, "O"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true})) return;
    const fs::path former = GetInboxFolder(*hello_);
    fs::path waiting;
    if (row.fault == Fault::UnreadableWaitingMessage) {
      // Sender 0's message is downloaded and waits in both folders; H's copy cannot be read.
      const std::vector<fs::path> files = Download({0}, former.string());
      ASSERT_EQ(files.size(), 1u) << ReadFile(GetEventLogPath());
      waiting = files.front();
      ExpectAnswered(0, "OH");
      ASSERT_TRUE(MakeUnreadable(waiting));
    } else {
      AskAndPass(0);
    }

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    if (row.fault == Fault::UnwritableFormerFolder) {
      ASSERT_EQ(::chmod(former.c_str(), 0555), 0);
      EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
      ASSERT_EQ(::chmod(former.c_str(), 0755), 0);
    } else if (row.fault == Fault::UnreadableWaitingMessage) {
      EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    } else {
      PassesEnd(1, PassOutcome::Finished);
    }
    Ask(2);
    ExpectAnswered(2, row.answerSender2);
    if (row.fault == Fault::UnreadableWaitingMessage) {
      (void)Pass(true);
      ASSERT_TRUE(MakeReadable(FindUnreadable()));
    }
    PassesEnd(2, PassOutcome::Finished);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O reads "reader" on 127.0.0.1 through a folder of its own, H through a folder of its own
// under kOneName, T through a shared inbox under kTwoName; nobody keeps copies. All answer
// sender 0 (and a second pass empties H's store). kOneName stops resolving; sender 1
// writes, O and T answer it, and it stays on the server for H. The user moves H into T's
// shared inbox (kTwoName, which stops resolving too): H is owed sender 1 there, listed in
// that folder's .Owed. Before that folder can download it, the user moves H to the
// mailbox "second-reader" for a while, and back. H read "reader" when sender 1 came: it
// must answer it.
// The shared inbox, which T still reads, cannot keep sender 1's entry for H: what H saw
// and is owed there goes to a folder of its own, kept aside, which O's clean-up waits for.
TEST_F(DesksAwayTest, ADeskThatLeavesASharedInboxForAnotherMailboxKeepsWhatItWasOwedThere) {
  struct Row {
    const char* name;
    bool leaves;
  };
  const Row rows[] = {{"H leaves for another mailbox and comes back", true}, {"H stays (control)", false}};
  if (!EnterTestHostNames({{kOneName, "127.0.0.1"}, {kTwoName, "127.0.0.1"}})) return;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetHostNames({{kOneName, "127.0.0.1"}, {kTwoName, "127.0.0.1"}});
    if (!NewRowOf({false, false}, {false, false})) return;
    (void)NewDesk(kThird, true, false);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server(kOneName); });
    ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Server(kTwoName); });
    AskAndPass(0, "OHT");
    PassesEnd(1, PassOutcome::Finished);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

    SetHostNames({{kTwoName, "127.0.0.1"}});
    Ask(1);
    ExpectAnswered(1, "OHT");
    (void)Pass();
    ASSERT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetInboxShared(true);
      desk.SetPop3Server(kTwoName);
    });
    SetHostNames({});
    (void)Pass();
    if (row.leaves) {
      ChangeDesks({kHello}, [](CMailingList& desk) {
        desk.SetPop3Server("127.0.0.1");
        desk.SetPop3Login(DovecotPop3::kSecondUser);
      });
      (void)Pass();
      SetHostNames({{kOneName, "127.0.0.1"}, {kTwoName, "127.0.0.1"}});
      PassesEnd(2, PassOutcome::Finished);
      ChangeDesks({kHello}, [](CMailingList& desk) {
        desk.SetPop3Server(kTwoName);
        desk.SetPop3Login(DovecotPop3::kUser);
      });
    }
    SetHostNames({{kOneName, "127.0.0.1"}, {kTwoName, "127.0.0.1"}});
    Judge();
  }
}

// O reads "reader" through a folder of its own; H reads it through a shared inbox, with T
// (the row) or alone; nobody keeps copies. All answer sender 0. The user mistypes H's
// login (the server refuses it), and sender 1 writes: O (and T) answer it. The login is put
// right. H's login was refused when sender 1 came: it owes it, as it does when its inbox
// is its own.
// With a shared inbox that T still reads, a folder of H's own, kept aside, stands for H
// while its login is refused: O's clean-up waits for it, and H comes back owing sender 1.
TEST_F(DesksAwayTest, ADeskWhoseLoginIsRefusedWhileItSharesAnInboxStillAnswersWhatCame) {
  struct Row {
    const char* name;
    bool shared;
    bool third;
  };
  const Row rows[] = {
      {"H shares an inbox with T", true, true},
      {"H alone in a shared inbox (control)", true, false},
      {"H and T each in a folder of their own (control)", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {row.shared, false})) return;
    if (row.third) (void)NewDesk(kThird, row.shared, false);
    const std::string all = row.third ? "OHT" : "OH";
    AskAndPass(0, all);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login("raeder"); });
    Ask(1);
    ExpectAnswered(1, all);
    (void)Pass();
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

}  // namespace
}  // namespace pass_world

namespace pass_world {
namespace {

// The login ".reader" of dovecot's, with a maildir of its own: its folders' names begin
// with a hyphen, the form a file name gives a login with a dot in front.
constexpr const char* kDotLogin = ".reader";

fs::path DotHome(DovecotPop3& pop) { return pop.MaildirFolder().parent_path() / "dot-reader"; }

bool AddDotLogin(DovecotPop3& pop) {
  const fs::path passwd = pop.MaildirFolder().parent_path() / "passwd";
  std::istringstream lines(ReadFile(passwd));
  std::string line;
  while (std::getline(lines, line) && line.rfind(std::string(DovecotPop3::kUser) + ":", 0) != 0) {
  }
  // reader:<password>:<uid>:<gid>::<home>::
  std::vector<std::string> fields;
  std::stringstream split(line);
  for (std::string field; std::getline(split, field, ':');) fields.push_back(field);
  if (fields.size() < 6) return false;
  const fs::path home = DotHome(pop);
  for (const char* sub : {"Maildir/new", "Maildir/cur", "Maildir/tmp"}) fs::create_directories(home / sub);
  ::chmod(home.c_str(), 0711);
  const unsigned uid = std::stoul(fields[2]), gid = std::stoul(fields[3]);
  for (const auto& entry : fs::recursive_directory_iterator(home / "Maildir")) ::chown(entry.path().c_str(), uid, gid);
  ::chown((home / "Maildir").c_str(), uid, gid);
  std::ofstream(passwd, std::ios::app) << kDotLogin << ":" << fields[1] << ":" << fields[2] << ":" << fields[3]
                                       << "::" << home.string() << "::\n";
  return true;
}

void DeliverToDot(DovecotPop3& pop, int number) {
  const fs::path home = DotHome(pop);
  const fs::path written = home / "Maildir/tmp" / (std::to_string(number) + ".host");
  std::ofstream(written, std::ios::binary)
      << IncomingMessage(SenderOf(number), "Question " + std::to_string(number), "Tell me.\n");
  struct stat owner {};
  ::stat((home / "Maildir").c_str(), &owner);
  ::chown(written.c_str(), owner.st_uid, owner.st_gid);
  fs::rename(written, home / "Maildir/new" / (std::to_string(number) + ".host"));
}

size_t DotMessageCount(DovecotPop3& pop) {
  size_t count = 0;
  for (const char* sub : {"Maildir/new", "Maildir/cur"})
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(DotHome(pop) / sub)) ++count;
  return count;
}

// O reads the row's login on 127.0.0.1 through a folder of its own and keeps no copies; H
// reads it under kOneName through a folder of its own and keeps its copies. Both answer
// sender 0. kOneName stops resolving; sender 1 writes, O answers it and its clean-up keeps
// it for H. The user gives H the name "localhost" (a new folder of the same login); in the
// pass of the change the record of H's former folder cannot be read: who read that folder
// cannot be told, so the login must wait, and H answer sender 1 once it is put right.
// A folder known by its name alone belongs to every login of the name's form: "-reader"
// is the folder name of ".reader", whose decision waits for it.
TEST_F(DesksAwayTest, AFormerFolderWhoseRecordCannotBeReadHoldsItsLoginWhateverTheLoginsCharacters) {
  struct Row {
    const char* name;
    const char* login;
  };
  const Row rows[] = {{"the login \".reader\"", kDotLogin}, {"the login \"reader\" (control)", DovecotPop3::kUser}};
  if (!EnterTestHostNames({{kOneName, "127.0.0.1"}})) return;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetHostNames({{kOneName, "127.0.0.1"}});
    if (!NewRowOfOAndH(false, kOneName)) return;
    ASSERT_TRUE(AddDotLogin(world_->Pop()));
    const std::string login = row.login;
    const bool dot = login == kDotLogin;
    ChangeDesks({kOther, kHello}, [&login](CMailingList& desk) { desk.SetPop3Login(login); });
    const auto ask = [&](int number) {
      if (dot)
        DeliverToDot(world_->Pop(), number);
      else
        Ask(number);
      ExpectAnswered(number, "OH");
    };
    const auto onTheServer = [&] { return dot ? DotMessageCount(world_->Pop()) : world_->Pop().MessageCount(); };
    ask(0);
    PassesEnd(1, PassOutcome::Finished);
    ASSERT_EQ(onTheServer(), 0u) << ReadFile(GetEventLogPath());

    SetHostNames({});
    ask(1);
    (void)Pass();
    ASSERT_EQ(onTheServer(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    const fs::path former = GetInboxFolder(*hello_);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
    ASSERT_TRUE(MakeUnreadable(former / kInboxFolderRecordName));
    fs::remove(GetEventLogPath());
    EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    EXPECT_EQ(onTheServer(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    ASSERT_TRUE(MakeReadable(former / kInboxFolderRecordName));
    SetHostNames({{kOneName, "127.0.0.1"}});
    Judge();
  }
}

}  // namespace
}  // namespace pass_world

namespace pass_world {
namespace {

// O reads "reader" through a folder of its own and keeps no copies; H reads it alone
// through the shared inbox of "reader" on 127.0.0.1 and keeps its copies. Both answer
// sender 0. H is turned off and sender 1 writes: O answers it, and it stays on the server
// for H. The user moves H (turned on) to the mailbox "second-reader": after two passes
// the shared inbox, kept aside, lists sender 1 as missed by H. Then (the row) a new desk N
// is made with the shared inbox of "reader", which brings that folder back; and the user
// moves H back to "reader". H missed sender 1 before it left: it must answer it.
// N's account brings the folder back into use, and its download would drop the entry
// kept for H: the entry goes first to a folder of H's own, kept aside.
TEST_F(DesksAwayTest, WhatAFolderKeepsForADeskAwayOutlivesANewDeskInThatFolder) {
  struct Row {
    const char* name;
    bool newDesk;
  };
  const Row rows[] = {{"a new desk takes the shared inbox meanwhile", true}, {"nobody takes it (control)", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {true, true})) return;
    AskAndPass(0);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass();
    ASSERT_EQ(world_->Pop().MessageCount(), 1u) << ReadFile(GetEventLogPath());
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetEnabled(true);
      desk.SetPop3Login(DovecotPop3::kSecondUser);
    });
    (void)Pass();
    (void)Pass();
    if (row.newDesk) {
      (void)NewDesk(kThird, true, true);  // N: answers what comes from now on
      (void)Pass();
      (void)Pass();
    }
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

}  // namespace
}  // namespace pass_world

namespace pass_world {
namespace {

// O and H read "reader" through folders of their own; O keeps no copies, H keeps its
// copies. Both answer sender 0. H misses sender 1 (the row: its server name kOneName stops
// resolving, or its login is mistyped), O answers it, and the user then changes H (a new
// folder under "localhost", or its login put right). In one pass between, "Mail/Inbox" can
// be entered and written but not listed (mode 0311, the pass without root's override):
// every folder an account reads can still be reached by its path, but the folders no
// account reads cannot be seen. H owes sender 1 and must answer it once the mode is put
// right.
// While the inbox folders cannot be listed, every account waits with an ERROR: an unused
// folder that cannot be seen may hold anyone's share.
TEST_F(DesksAwayTest, AnInboxThatCannotBeListedHoldsItsLogins) {
  struct Row {
    const char* name;
    bool mistyped;
    bool unlistable;
  };
  const Row rows[] = {
      {"H moved to \"localhost\" in the pass that cannot list Mail/Inbox", false, true},
      {"H's login mistyped in the pass that cannot list Mail/Inbox", true, true},
      {"H moved to \"localhost\" (control)", false, false},
      {"H's login mistyped (control)", true, false},
  };
  if (!EnterTestHostNames({{kOneName, "127.0.0.1"}})) return;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetHostNames({{kOneName, "127.0.0.1"}});
    if (!NewRowOfOAndH(false, kOneName)) return;
    AskAndPass(0);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
    const fs::path inbox = fs::path(GetAppDataFolder()) / "Mail" / "Inbox";
    if (row.mistyped) {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login("raeder"); });
    } else {
      SetHostNames({});
    }
    Ask(1);
    ExpectAnswered(1, "OH");
    if (row.mistyped) {
      if (row.unlistable) {
        ASSERT_EQ(::chmod(inbox.c_str(), 0311), 0);
      }
      (void)Pass(row.unlistable);
      ASSERT_EQ(::chmod(inbox.c_str(), 0755), 0);
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    } else {
      (void)Pass();
      ASSERT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
      if (row.unlistable) {
        ASSERT_EQ(::chmod(inbox.c_str(), 0311), 0);
      }
      (void)Pass(row.unlistable);
      ASSERT_EQ(::chmod(inbox.c_str(), 0755), 0);
    }
    SetHostNames({{kOneName, "127.0.0.1"}});
    Judge();
  }
}

// O reads "reader" through a folder of its own, H and T through the shared inbox S of
// "reader"; nobody keeps copies. All answer sender 0. The user moves H to the mailbox
// "second-reader" (the row: or not): H's share of S goes to a folder of its own, kept
// aside ("S - {H} away"), which drops H once H has read "second-reader". H is moved back
// into S, and one pass later its login is mistyped ("raeder", refused). Sender 1 writes
// while the login is refused: O and T answer it. The login is put right. H's login was
// refused when sender 1 came: H owes it. The folder made for H's first absence (which
// knows a UID the server no longer lists, so no download takes it in) gives way to the
// one made for the second.
TEST_F(DesksAwayTest, ADeskThatLeavesASharedInboxASecondTimeKeepsItsShare) {
  struct Row {
    const char* name;
    bool firstExcursion;
  };
  const Row rows[] = {
      {"H read another mailbox for a while before", true},
      {"H never left before (control)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {true, false})) return;
    (void)NewDesk(kThird, true, false);
    AskAndPass(0, "OHT");
    // O is off while sender 9 writes: S downloads it (H and T answer) and keeps it on the
    // server for O, which answers it in the pass that H leaves: the folder made for H knows
    // a UID that the server lists no more from then on, and is never taken in.
    ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    AskAndPass(9, "HT");
    ExpectAnswered(9, "O");
    ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); });
    if (row.firstExcursion) {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      PassesEnd(2, PassOutcome::Finished);
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
      PassesEnd(1, PassOutcome::Finished);
    }
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login("raeder"); });
    fs::remove(GetEventLogPath());
    (void)Pass();
    Ask(1);
    ExpectAnswered(1, "OHT");
    fs::remove(GetEventLogPath());
    (void)Pass();
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O and H read "reader" through folders of their own; nobody keeps copies. Both answer
// sender 0. The user mistypes H's login ("raeder", refused); sender 1 writes and O answers
// it, and O's clean-up keeps it on the server for H's former folder. Then (the row) the
// user gives H the mailbox "second-reader", which H reads for two passes, before moving H
// back to "reader"; or moves H straight back (control). H's login was refused when sender
// 1 came: it owes it, whichever mailbox it read afterwards. What H missed is listed again
// when it turns out to read another mailbox, with what came while its login was refused.
TEST_F(DesksAwayTest, WhatCameWhileALoginWasRefusedStaysOwedWhenTheDeskMovesOn) {
  struct Row {
    const char* name;
    bool movesOn;
  };
  const Row rows[] = {
      {"H reads second-reader after its login was refused", true},
      {"H's login put right (control)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, false})) return;
    AskAndPass(0, "OH");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login("raeder"); });
    (void)Pass();
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass();
    (void)Pass();
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    if (row.movesOn) {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      fs::remove(GetEventLogPath());
      (void)Pass();
      (void)Pass();
    }
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O and H read "reader" through folders of their own; nobody keeps copies. Both answer
// sender 0. The user moves H to the mailbox "second-reader", where its new folder's notes
// of the server's reach cannot be written (the row: a folder stands where each note goes,
// older than the move); H reads that mailbox for three passes all the same, its downloads
// whole. Sender 1 writes to "reader", and O answers it; the user moves H back. Whether H
// read another mailbox when sender 1 came cannot be told: each pass ends with errors, an
// ERROR names the note, and, rather than lose an answer H may owe, H's former folder keeps
// sender 1 on the server for it and H answers it on its return. With the notes written
// (control), H does not answer it.
TEST_F(DesksAwayTest, ADeskWhoseNewFolderCannotNoteItsReachSaysSoAndLosesNoAnswer) {
  for (const bool notesFail : {true, false}) {
    SCOPED_TRACE(notesFail ? "the notes of the reach of H's new folder cannot be written" : "control");
    if (!NewRowOf({false, false}, {false, false})) return;
    AskAndPass(0, "OH");
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    const fs::path newFolder = GetInboxFolder(*hello_);
    if (notesFail) {
      fs::create_directories(newFolder / ".LastListed");
      fs::create_directories(newFolder / ".LastReached");
    }
    fs::remove(GetEventLogPath());
    PassesEnd(3, notesFail ? PassOutcome::FinishedWithErrors : PassOutcome::Finished);
    EXPECT_EQ(ReadFile(GetEventLogPath()).find((newFolder / ".LastListed").string()) != std::string::npos, notesFail)
        << ReadFile(GetEventLogPath());
    if (notesFail) {
      fs::remove(newFolder / ".LastListed");
      fs::remove(newFolder / ".LastReached");
    }
    Ask(1);
    ExpectAnswered(1, notesFail ? "OH" : "O");
    (void)Pass();
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    Judge();
  }
}

// O and H read "reader" through folders of their own; O keeps no copies, H keeps its
// copies. Both answer sender 0. (Row) H reads "second-reader" for two passes (answering
// sender 20 there) and comes back to "reader" for two passes: its folder of
// "second-reader" stays, kept aside, with its note of the server's reach. Then the user
// moves H to "second-reader" again, with a password the server refuses. Sender 1 writes to
// "reader" while H's login is refused: O answers it. H is moved back to "reader" with its
// password put right. H never read another mailbox while sender 1 came: it owes it.
TEST_F(DesksAwayTest, AStaleReachOfAFolderFromAnEarlierStintIsNoReadingOfAnotherMailbox) {
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "H read second-reader before" : "control: H never read second-reader before");
    if (!NewRowOfOAndH(false)) return;
    AskAndPass(0);
    if (earlier) {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      AskSecond(*world_, 20);
      ExpectAnswered(20, "H");
      PassesEnd(2, PassOutcome::Finished);
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
      PassesEnd(2, PassOutcome::Finished);
    }
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kSecondUser);
      desk.SetPop3Password("wrong");
    });
    (void)Pass();
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass();
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kUser);
      desk.SetPop3Password(DovecotPop3::kPassword);
    });
    Judge();
  }
}

// O and H read "reader" through folders of their own; O keeps no copies, H keeps its
// copies. Both answer sender 0. H reads "second-reader" for two passes, its folder there
// noting the server's reach, and sender 20's message to "second-reader" waits in that
// folder for H. H comes back to "reader", and that folder is not marked kept aside (the
// row: it cannot be written, so its login waits; or the waiting message cannot be read, so
// the folder stays unmarked); the fault lasts. Then the user moves H to "second-reader"
// again with a password the server refuses. Sender 1 writes to "reader" while H's login is
// refused; O answers it. Once the fault is mended and H is moved back with its password put
// right, H answers sender 1: it never read another mailbox while sender 1 came. (H answers
// sender 20 once, wherever.)
TEST_F(DesksAwayTest, AStaleReachOfAFolderThatCouldNotBeMarkedIsNoReadingOfAnotherMailbox) {
  enum class Fault { None, UnwritableFolder, UnreadableWaitingMessage };
  struct Row {
    const char* name;
    Fault fault;
  };
  const Row rows[] = {
      {"H's folder of second-reader cannot be written when H leaves it", Fault::UnwritableFolder},
      {"a message waiting in H's folder of second-reader cannot be read when H leaves it",
       Fault::UnreadableWaitingMessage},
      {"control", Fault::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOfOAndH(false)) return;
    AskAndPass(0);
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    const fs::path second = GetInboxFolder(*hello_);
    PassesEnd(2, PassOutcome::Finished);
    // Sender 20's message downloaded, the rules step left out: it waits for H.
    AskSecond(*world_, 20);
    ExpectAnswered(20, "H");
    SetPassFunctionsFactory([] { return std::make_unique<DownloadOnly>(); });
    (void)Pass();
    InstallEngine();
    const std::vector<fs::path> waiting = MessagesIn(second);
    ASSERT_EQ(waiting.size(), 1u);

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    if (row.fault == Fault::UnwritableFolder) {
      ASSERT_EQ(::chmod(second.c_str(), 0555), 0);
    } else if (row.fault == Fault::UnreadableWaitingMessage) {
      ASSERT_TRUE(MakeUnreadable(waiting.front()));
    }
    for (int pass = 0; pass < 2; ++pass)
      EXPECT_EQ(Pass(true), row.fault != Fault::None ? PassOutcome::FinishedWithErrors : PassOutcome::Finished);
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kSecondUser);
      desk.SetPop3Password("wrong");
    });
    (void)Pass(true);
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass(true);
    (void)Pass(true);
    // H's login was refused: H reads "reader" still, and O's clean-up must keep sender 1.
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());
    if (row.fault == Fault::UnwritableFolder) {
      ASSERT_EQ(::chmod(second.c_str(), 0755), 0);
    } else if (row.fault == Fault::UnreadableWaitingMessage) {
      const fs::path unreadable = FindUnreadable();
      ASSERT_FALSE(unreadable.empty());
      ASSERT_TRUE(MakeReadable(unreadable));
    }
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kUser);
      desk.SetPop3Password(DovecotPop3::kPassword);
    });
    Judge();
  }
}

// O and H read "reader" through folders of their own; nobody keeps copies. T reads
// "second-reader" through its shared inbox (the row), or nobody does (control). All answer
// sender 0 (T answers sender 20 on "second-reader"). Sender 1 writes to "reader"; then,
// before the next pass, the user moves H into the shared inbox of "second-reader". In that
// pass O downloads and answers sender 1. H read "reader" when sender 1 came (and the pass
// is the finest grain: what "reader"'s folders download in the pass in which H first reads
// the other mailbox counts as before): once H is moved back, it answers sender 1.
TEST_F(DesksAwayTest, ADeskThatJoinsAnInboxAlreadyReadElsewhereKeepsWhatCameBeforeItMoved) {
  for (const bool third : {true, false}) {
    SCOPED_TRACE(third ? "T reads second-reader's shared inbox" : "control: H alone on second-reader");
    if (!NewRowOf({false, false}, {false, false})) return;
    if (third) {
      (void)NewDesk(kThird, true, false);
      ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      AskSecond(*world_, 20);
      ExpectAnswered(20, "T");
    }
    AskAndPass(0, "OH");
    Ask(1);
    ExpectAnswered(1, "OH");
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kSecondUser);
      desk.SetInboxShared(true);
    });
    (void)Pass();
    (void)Pass();
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kUser);
      desk.SetInboxShared(false);
    });
    Judge();
  }
}

}  // namespace
}  // namespace pass_world
