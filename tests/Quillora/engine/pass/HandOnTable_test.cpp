// The hand-on of an inbox folder (InboxFolderFollow.h) as one table of whole passes
// against dovecot and smtp-sink on loopback, judged by what every sender and prospect
// receives; after it, three ways to break it judged the same way: a kill after any one
// of its changes, each other file it reads made unreadable, and the change made while a pass
// runs. "Leave copies on the server" is on (but for the unreadable files, whose trash
// matters), so an answered message stays in the maildrop and only the known UIDs keep it
// from being answered again.
//
// Two autoresponders, "Other Desk" and "Hello Desk", each answering every message with a
// reply of its own, share the inbox of the mailbox "reader" (H alone, its inbox not
// shared, for a folder without a record). A first pass answers two senders. Then the
// folder gets what the row holds, the change comes, the hand-on meets what the row says,
// one pass runs, the cause is put right, and two more passes run. In the end:
//   - the two first senders have each desk's reply of the first pass, and nothing more
//     (an account that downloaded again into an empty UID store would answer again);
//   - each sender of the mail the folder held has one reply from each desk the row names:
//     those that read the folder when the mail came (its answer-by line; for an older
//     version's download, as far as the folder can tell);
//   - each of the three prospects of the desk that published has "News R1" once;
//   - nobody else gets anything, and no inbox folder holds a message any more.
// Where the hand-on meets a failure, the pass after the change ends with errors; nobody
// waits for it but the messages it could not move.
//
// The dimensions:
//   folder   Recorded (".Autoresponders" written by the passes), NotRecorded (H's own
//            folder as an older version left it: no record, downloads without an answer-by
//            line), OlderShared (the same of a shared folder: it names nobody)
//   change   Renamed ("localhost" for "127.0.0.1" for every desk: the same mailbox),
//            AnotherMailbox (every desk to "second-reader"), SharerMovesAway (H alone to
//            "second-reader"), SharerNotNamedYet (H made after the folder's last record,
//            sharing it, then to "second-reader")
//   holds    Downloaded (two messages downloaded and not processed yet), PublishedByNamed
//            (a broadcast of a desk the folder's record or name names: H, or O where H is
//            not named), PublishedByUnnamed (a broadcast of H made after the last record;
//            in an older shared folder, that names nobody, H's broadcast),
//            Held (a download that a kill left in ".Receiving", its UID not recorded)
//   hand-on  Succeeds, RecordUnreadable, MessageUnreadable (another user's file: one of
//            the downloads, the held one, or beside a broadcast one more download),
//            DiskFull ("Mail/Inbox" on a full tmpfs; beside a broadcast, one more download)
// Left out, as combinations that cannot occur:
//   - NotRecorded with a sharer's change, or with a broadcast of an unnamed desk: the folder
//     is one autoresponder's, and a publication goes to its own autoresponder's folder;
//   - RecordUnreadable without a record.
// Left out as the same path as a row that stays:
//   - SharerMovesAway with PublishedByUnnamed: the row SharerNotNamedYet with it;
//   - OlderShared with SharerNotNamedYet (it names no sharer: SharerMovesAway is that) and
//     with PublishedByNamed (it names nobody: PublishedByUnnamed);
//   - DiskFull where the hand-on writes no file, so that a full disk meets only the later
//     steps, as in any pass: the folder renamed whole (Renamed; with Held, the held UID's
//     record takes no new block), publications alone (they move in one rename each, with
//     no plan), a folder that hands no download on (SharerNotNamedYet, OlderShared);
//   - OlderShared, AnotherMailbox, Held with MessageUnreadable: the folder, which nobody's
//     mailbox takes, goes without its hold being read, as when it succeeds.
#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/pass/InboxFolderFollow.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/UidlStore.h"
#include "Quillora/Shared/Utility/LogLineHook.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/engine/pass/KillRun.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"
#include "tests/Quillora/engine/pass/WithoutPermissionOverride.h"
#include "tests/Quillora/engine/pass/HandOnWorld.h"
#include "Quillora/engine/answering/AnswerBy.h"

namespace pass_world {
namespace {

enum class FolderKind { Recorded, NotRecorded, OlderShared };
enum class Change { Renamed, AnotherMailbox, SharerMovesAway, SharerNotNamedYet };
enum class Holds { Downloaded, PublishedByNamed, PublishedByUnnamed, Held };
enum class HandOn { Succeeds, RecordUnreadable, MessageUnreadable, DiskFull };

struct Row {
  FolderKind folder;
  Change change;
  Holds holds;
  HandOn handOn;
  // The desks ("O" Other Desk, "H" Hello Desk) whose reply each sender of the folder's
  // downloaded or held mail gets once ("" when nobody may answer it, or when the folder
  // holds no such mail).
  const char* answeredBy;
};

std::string RowName(const Row& row) {
  static const char* const folders[] = {"Recorded", "NotRecorded", "OlderShared"};
  static const char* const changes[] = {"Renamed", "AnotherMailbox", "SharerMovesAway", "SharerNotNamedYet"};
  static const char* const holds[] = {"Downloaded", "PublishedByNamed", "PublishedByUnnamed", "Held"};
  static const char* const handOns[] = {"Succeeds", "RecordUnreadable", "MessageUnreadable", "DiskFull"};
  return std::string(folders[static_cast<int>(row.folder)]) + "_" + changes[static_cast<int>(row.change)] + "_" +
         holds[static_cast<int>(row.holds)] + "_" + handOns[static_cast<int>(row.handOn)];
}

void PrintTo(const Row& row, std::ostream* out) { *out << RowName(row); }

class HandOnTableTest : public HandOnWorld, public ::testing::WithParamInterface<Row> {};

TEST_P(HandOnTableTest, EverySenderAndProspectGetsWhatTheFolderOwesThemOnce) {
  const Row& row = GetParam();
  if (row.handOn == HandOn::DiskFull) {
    std::string reason;
    const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
    if (place == private_mounts::Place::Unavailable) GTEST_SKIP() << reason;
    if (place == private_mounts::Place::RanOutside) return;
  }
  NewWorld(row.handOn == HandOn::DiskFull);
  if (HasFatalFailure()) return;

  // Who reads the folder when the first pass runs: H is named by the folder's record
  // unless it comes later.
  const bool helloLater = row.folder == FolderKind::Recorded &&
                          (row.change == Change::SharerNotNamedYet || row.holds == Holds::PublishedByUnnamed);
  const bool otherDesk = row.folder != FolderKind::NotRecorded;
  std::optional<CMailingList> other, hello;
  if (otherDesk) other.emplace(NewDesk(kOther, true));
  if (!helloLater) hello.emplace(NewDesk(kHello, otherDesk));
  const std::string folder = GetInboxFolder(hello ? *hello : *other);
  const std::string present = std::string(otherDesk ? "O" : "") + (helloLater ? "" : "H");
  Ask(0);
  Ask(1);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, present);
  ExpectAnswered(1, present);

  // What the folder holds; the senders of its mail. Beside a broadcast, the message that
  // cannot be read, or that the full disk meets, is a downloaded one: the broadcast must
  // go all the same.
  std::vector<int> waitingSenders;
  if (row.holds == Holds::Downloaded) waitingSenders = {2, 3};
  if (row.holds == Holds::Held) waitingSenders = {4};
  if (row.holds != Holds::Downloaded && row.holds != Holds::Held &&
      (row.handOn == HandOn::MessageUnreadable || row.handOn == HandOn::DiskFull))
    waitingSenders = {5};
  fs::path unreadable;
  if (!waitingSenders.empty()) {
    std::vector<fs::path> downloaded = Download(waitingSenders, folder);
    ASSERT_EQ(downloaded.size(), waitingSenders.size()) << ReadFile(GetEventLogPath());
    // An older version's download names nobody.
    if (row.folder != FolderKind::Recorded) {
      for (const fs::path& file : downloaded) ASSERT_TRUE(WriteAnswerBy(file.string(), {}));
    }
    unreadable = downloaded.front();
    if (row.holds == Holds::Held) unreadable = Hold(unreadable, folder);
    for (const int number : waitingSenders) ExpectAnswered(number, row.answeredBy);
  }
  if (helloLater) hello.emplace(NewDesk(kHello, otherDesk));
  if (row.holds == Holds::PublishedByNamed || row.holds == Holds::PublishedByUnnamed) {
    Publish(row.holds == Holds::PublishedByNamed && helloLater ? *other : *hello);
  }
  ASSERT_EQ(GetInboxFolder(*hello), folder);
  if (row.folder != FolderKind::Recorded) {
    ASSERT_TRUE(fs::remove(fs::path(folder) / kInboxFolderRecordName));
  }

  switch (row.change) {
    case Change::Renamed:
      ChangeDesks(desks_, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
      break;
    case Change::AnotherMailbox:
      ChangeDesks(desks_, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      break;
    case Change::SharerMovesAway:
    case Change::SharerNotNamedYet:
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      break;
  }
  ASSERT_NE(GetInboxFolder(*hello), folder);

  const bool unreadableFiles = row.handOn == HandOn::RecordUnreadable || row.handOn == HandOn::MessageUnreadable;
  if (row.handOn == HandOn::RecordUnreadable) unreadable = fs::path(folder) / kInboxFolderRecordName;
  if (unreadableFiles) {
    ASSERT_TRUE(MakeUnreadable(unreadable));
    WithoutPermissionOverride ordinaryUser;
    if (!CannotRead(unreadable)) GTEST_SKIP() << "the file stays readable to this process";
  }
  if (row.handOn == HandOn::DiskFull) disk_->Fill();
  const PassOutcome broken = Pass(unreadableFiles);
  if (row.handOn == HandOn::Succeeds) {
    EXPECT_EQ(broken, PassOutcome::Finished) << ReadFile(GetEventLogPath());
  } else {
    EXPECT_EQ(broken, PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  }

  if (unreadableFiles) {
    // Wherever the hand-on took it.
    ASSERT_TRUE(MakeReadable(FindUnreadable()));
  }
  if (row.handOn == HandOn::DiskFull) disk_->Free();
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << ReadFile(GetEventLogPath());
  for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
  EXPECT_EQ(MessagesLeft(), 0u) << ReadFile(GetEventLogPath());
}

using F = FolderKind;
using C = Change;
using K = Holds;
using O = HandOn;

// Pruned as the file's comment says. answeredBy "" for a broadcast row.
const Row kRows[] = {
    // A recorded shared folder. Renamed whole, its unreadable message goes along (the rules
    // step names it there); a hand-on that takes the mailbox's mail waits for every
    // message; a used folder that hands nothing on leaves its unreadable message to its
    // own rules step. What a hold left is finished first: its unreadable file waits.
    {F::Recorded, C::Renamed, K::Downloaded, O::Succeeds, "OH"},
    {F::Recorded, C::Renamed, K::Downloaded, O::RecordUnreadable, "OH"},
    {F::Recorded, C::Renamed, K::Downloaded, O::MessageUnreadable, "OH"},
    {F::Recorded, C::Renamed, K::PublishedByNamed, O::Succeeds, ""},
    {F::Recorded, C::Renamed, K::PublishedByNamed, O::RecordUnreadable, ""},
    {F::Recorded, C::Renamed, K::PublishedByNamed, O::MessageUnreadable, "OH"},
    {F::Recorded, C::Renamed, K::PublishedByUnnamed, O::Succeeds, ""},
    {F::Recorded, C::Renamed, K::PublishedByUnnamed, O::RecordUnreadable, ""},
    {F::Recorded, C::Renamed, K::PublishedByUnnamed, O::MessageUnreadable, "O"},
    {F::Recorded, C::Renamed, K::Held, O::Succeeds, "OH"},
    {F::Recorded, C::Renamed, K::Held, O::RecordUnreadable, "OH"},
    {F::Recorded, C::Renamed, K::Held, O::MessageUnreadable, "OH"},
    {F::Recorded, C::AnotherMailbox, K::Downloaded, O::Succeeds, "OH"},
    {F::Recorded, C::AnotherMailbox, K::Downloaded, O::RecordUnreadable, "OH"},
    {F::Recorded, C::AnotherMailbox, K::Downloaded, O::MessageUnreadable, "OH"},
    {F::Recorded, C::AnotherMailbox, K::Downloaded, O::DiskFull, "OH"},
    {F::Recorded, C::AnotherMailbox, K::PublishedByNamed, O::Succeeds, ""},
    {F::Recorded, C::AnotherMailbox, K::PublishedByNamed, O::RecordUnreadable, ""},
    {F::Recorded, C::AnotherMailbox, K::PublishedByNamed, O::MessageUnreadable, "OH"},
    {F::Recorded, C::AnotherMailbox, K::PublishedByNamed, O::DiskFull, "OH"},
    {F::Recorded, C::AnotherMailbox, K::PublishedByUnnamed, O::Succeeds, ""},
    {F::Recorded, C::AnotherMailbox, K::PublishedByUnnamed, O::RecordUnreadable, ""},
    {F::Recorded, C::AnotherMailbox, K::PublishedByUnnamed, O::MessageUnreadable, "O"},
    {F::Recorded, C::AnotherMailbox, K::PublishedByUnnamed, O::DiskFull, "O"},
    {F::Recorded, C::AnotherMailbox, K::Held, O::Succeeds, "OH"},
    {F::Recorded, C::AnotherMailbox, K::Held, O::RecordUnreadable, "OH"},
    {F::Recorded, C::AnotherMailbox, K::Held, O::MessageUnreadable, "OH"},
    {F::Recorded, C::AnotherMailbox, K::Held, O::DiskFull, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Downloaded, O::Succeeds, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Downloaded, O::RecordUnreadable, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Downloaded, O::MessageUnreadable, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Downloaded, O::DiskFull, "OH"},
    {F::Recorded, C::SharerMovesAway, K::PublishedByNamed, O::Succeeds, ""},
    {F::Recorded, C::SharerMovesAway, K::PublishedByNamed, O::RecordUnreadable, ""},
    {F::Recorded, C::SharerMovesAway, K::PublishedByNamed, O::MessageUnreadable, "OH"},
    {F::Recorded, C::SharerMovesAway, K::PublishedByNamed, O::DiskFull, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Held, O::Succeeds, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Held, O::RecordUnreadable, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Held, O::MessageUnreadable, "OH"},
    {F::Recorded, C::SharerMovesAway, K::Held, O::DiskFull, "OH"},
    // H never read what was downloaded before it came.
    {F::Recorded, C::SharerNotNamedYet, K::Downloaded, O::Succeeds, "O"},
    {F::Recorded, C::SharerNotNamedYet, K::Downloaded, O::RecordUnreadable, "O"},
    {F::Recorded, C::SharerNotNamedYet, K::Downloaded, O::MessageUnreadable, "O"},
    {F::Recorded, C::SharerNotNamedYet, K::PublishedByNamed, O::Succeeds, ""},
    {F::Recorded, C::SharerNotNamedYet, K::PublishedByNamed, O::RecordUnreadable, ""},
    {F::Recorded, C::SharerNotNamedYet, K::PublishedByNamed, O::MessageUnreadable, "O"},
    {F::Recorded, C::SharerNotNamedYet, K::PublishedByUnnamed, O::Succeeds, ""},
    {F::Recorded, C::SharerNotNamedYet, K::PublishedByUnnamed, O::RecordUnreadable, ""},
    {F::Recorded, C::SharerNotNamedYet, K::PublishedByUnnamed, O::MessageUnreadable, "O"},
    {F::Recorded, C::SharerNotNamedYet, K::Held, O::Succeeds, "O"},
    {F::Recorded, C::SharerNotNamedYet, K::Held, O::RecordUnreadable, "O"},
    {F::Recorded, C::SharerNotNamedYet, K::Held, O::MessageUnreadable, "O"},
    // H's own folder without its record follows the GUID in its name.
    {F::NotRecorded, C::Renamed, K::Downloaded, O::Succeeds, "H"},
    {F::NotRecorded, C::Renamed, K::Downloaded, O::MessageUnreadable, "H"},
    {F::NotRecorded, C::Renamed, K::PublishedByNamed, O::Succeeds, ""},
    {F::NotRecorded, C::Renamed, K::PublishedByNamed, O::MessageUnreadable, "H"},
    {F::NotRecorded, C::Renamed, K::Held, O::Succeeds, "H"},
    {F::NotRecorded, C::Renamed, K::Held, O::MessageUnreadable, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::Downloaded, O::Succeeds, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::Downloaded, O::MessageUnreadable, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::Downloaded, O::DiskFull, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::PublishedByNamed, O::Succeeds, ""},
    {F::NotRecorded, C::AnotherMailbox, K::PublishedByNamed, O::MessageUnreadable, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::PublishedByNamed, O::DiskFull, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::Held, O::Succeeds, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::Held, O::MessageUnreadable, "H"},
    {F::NotRecorded, C::AnotherMailbox, K::Held, O::DiskFull, "H"},
    // An older shared folder names nobody: it follows the shared account of its mailbox;
    // with none, what was downloaded there goes with it, and only a broadcast goes on, to
    // its desk (while a message cannot be read, it may be that one: the folder stays).
    {F::OlderShared, C::Renamed, K::Downloaded, O::Succeeds, "OH"},
    {F::OlderShared, C::Renamed, K::Downloaded, O::MessageUnreadable, "OH"},
    {F::OlderShared, C::Renamed, K::PublishedByUnnamed, O::Succeeds, ""},
    {F::OlderShared, C::Renamed, K::PublishedByUnnamed, O::MessageUnreadable, "OH"},
    {F::OlderShared, C::Renamed, K::Held, O::Succeeds, "OH"},
    {F::OlderShared, C::Renamed, K::Held, O::MessageUnreadable, "OH"},
    {F::OlderShared, C::AnotherMailbox, K::Downloaded, O::Succeeds, ""},
    {F::OlderShared, C::AnotherMailbox, K::Downloaded, O::MessageUnreadable, ""},
    {F::OlderShared, C::AnotherMailbox, K::PublishedByUnnamed, O::Succeeds, ""},
    {F::OlderShared, C::AnotherMailbox, K::PublishedByUnnamed, O::MessageUnreadable, ""},
    {F::OlderShared, C::AnotherMailbox, K::Held, O::Succeeds, ""},
    {F::OlderShared, C::SharerMovesAway, K::Downloaded, O::Succeeds, "O"},
    {F::OlderShared, C::SharerMovesAway, K::Downloaded, O::MessageUnreadable, "O"},
    {F::OlderShared, C::SharerMovesAway, K::PublishedByUnnamed, O::Succeeds, ""},
    {F::OlderShared, C::SharerMovesAway, K::PublishedByUnnamed, O::MessageUnreadable, "O"},
    {F::OlderShared, C::SharerMovesAway, K::Held, O::Succeeds, "O"},
    {F::OlderShared, C::SharerMovesAway, K::Held, O::MessageUnreadable, "O"},
};

INSTANTIATE_TEST_SUITE_P(Rows, HandOnTableTest, ::testing::ValuesIn(kRows),
                         [](const auto& test) { return RowName(test.param); });

// A kill at every lasting change that the hand-on makes (the preparation of a pass, in the
// child process of KillRun.h), each time from the same start: the shared folder of both
// desks holds a download and H's broadcast when
//   - H alone moves to another mailbox: H gets a marked copy of the download, the
//     broadcast moves, the folder's record is replaced;
//   - both do: the folder's messages leave for the one account of the other mailbox,
//     marked;
//   - both come to the same mailbox under the name ("localhost") through which a third
//     desk has read it all along: the folder is merged into that one, whose account
//     downloaded every message too (its copies serve, and the folder's are not given);
//   - both come to that name, H no longer sharing: the folder goes to two new folders of
//     the same mailbox, known UIDs, trash and copies to each.
// A pass without a kill follows; each sender and prospect gets what is owed, once.
enum class KillScenario { SharerMovesAway, AnotherMailbox, MergedIntoAFolderInUse, SplitOverTheSameMailbox };

class HandOnKillTest : public HandOnWorld, public ::testing::WithParamInterface<KillScenario> {};

TEST_P(HandOnKillTest, AKillAtAnyPointOfTheHandOnGivesNothingTwiceAndLosesNothing) {
  const bool merged = GetParam() == KillScenario::MergedIntoAFolderInUse;
  ShareAFolderWithWaitingMail(merged);
  if (HasFatalFailure()) return;
  const std::string folder = folder_;
  ExpectAnswered(2, merged ? "OHT" : "OH");
  switch (GetParam()) {
    case KillScenario::SharerMovesAway:
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      break;
    case KillScenario::AnotherMailbox:
      ChangeDesks(desks_, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      break;
    case KillScenario::MergedIntoAFolderInUse:
      ChangeDesks({kOther, kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
      break;
    case KillScenario::SplitOverTheSameMailbox:
      ChangeDesks({kOther, kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(false); });
      break;
  }
  ASSERT_NE(GetInboxFolder(*hello_), folder);

  // The preparation's changes up to the hand-on's last one (in the folder's
  // ".Following", whose removal ends it) and the two after it: the removal of what no
  // account uses, file by file, comes later and hands nothing on.
  const std::vector<long> losing = KillAtEveryChange(GetAppDataFolder(), folder + "/.Following", 5, OwedFromNow(),
                                                     nullptr, [this](bool killed) { PassAfterAKill(killed); });
  EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
}

std::string KillScenarioName(KillScenario scenario) {
  static const char* const names[] = {"SharerMovesAway", "AnotherMailbox", "MergedIntoAFolderInUse",
                                      "SplitOverTheSameMailbox"};
  return names[static_cast<int>(scenario)];
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HandOnKillTest,
                         ::testing::Values(KillScenario::SharerMovesAway, KillScenario::AnotherMailbox,
                                           KillScenario::MergedIntoAFolderInUse,
                                           KillScenario::SplitOverTheSameMailbox),
                         [](const auto& test) { return KillScenarioName(test.param); });

// Every other file that the look at the inbox folders reads, unreadable in turn (another
// user's, as in the table): the folder's store of known UIDs and that of the folder of the
// name the desks come to, a batch folder (which hides its messages), a trash file, and the
// plan of a hand-on that a killed pass decided. Both desks come to the name through which a
// third desk has read their mailbox all along, as in the kill test, with answered mail in
// the trash (the clean-up had not run). While the file cannot be read, what needs it waits;
// once it can, everyone gets what is owed, once, and the server is emptied. Besides, the
// folder's hold (".Receiving", where a killed pass left a download) that cannot be listed:
// listed as empty, the download in it would be left behind.
enum class Unreadable { OwnUidStore, TargetUidStore, BatchFolder, TrashFile, HandOnPlan, HoldFolder };

class HandOnUnreadableTest : public HandOnWorld, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(HandOnUnreadableTest, AFileOfTheLookThatCannotBeReadLosesNothingAndAnswersNothingTwice) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  CMailingList other = NewDesk(kOther, true, false);
  CMailingList hello = NewDesk(kHello, true, false);
  CMailingList third = NewDesk(kThird, true, false);
  third.SetPop3Server("localhost");
  const std::string folder = GetInboxFolder(other);
  const std::string merged = GetInboxFolder(third);
  Ask(0);
  Ask(1);
  SetPassFunctionsFactory([] { return std::make_unique<WithoutCleanUp>(); });
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  InstallEngine();
  const std::vector<fs::path> trashed = MessagesIn(fs::path(folder) / ".Trash");
  ASSERT_EQ(trashed.size(), 2u);
  const std::vector<fs::path> downloaded = Download({2, 3}, folder);
  ASSERT_EQ(downloaded.size(), 2u) << ReadFile(GetEventLogPath());
  Publish(hello);
  for (const int number : {0, 1, 2, 3}) ExpectAnswered(number, "OHT");
  ChangeDesks({kOther, kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  ASSERT_EQ(GetInboxFolder(hello), merged);

  fs::path unreadable;
  switch (GetParam()) {
    case Unreadable::OwnUidStore:
      unreadable = fs::path(folder) / "UIDL.DAT";
      break;
    case Unreadable::TargetUidStore:
      unreadable = fs::path(merged) / "UIDL.DAT";
      break;
    case Unreadable::BatchFolder:
      unreadable = downloaded.front().parent_path();
      break;
    case Unreadable::TrashFile:
      unreadable = trashed.front();
      break;
    case Unreadable::HandOnPlan: {
      // Decided: the broadcast goes to the folder it is merged into.
      fs::path broadcast;
      for (const fs::path& file : MessagesIn(folder))
        if (std::find(downloaded.begin(), downloaded.end(), file) == downloaded.end()) broadcast = file;
      ASSERT_FALSE(broadcast.empty());
      unreadable = fs::path(folder) / ".Following" / "plan";
      fs::create_directories(unreadable.parent_path());
      std::ofstream(unreadable) << "give\n" << broadcast.string() << "\n" << merged << "\n";
      break;
    }
    case Unreadable::HoldFolder:
      unreadable = Hold(downloaded.back(), folder).parent_path();
      break;
  }
  ASSERT_TRUE(MakeUnreadable(unreadable));
  {
    WithoutPermissionOverride ordinaryUser;
    if (!CannotRead(unreadable) && !fs::is_directory(unreadable))
      GTEST_SKIP() << "the file stays readable to this process";
  }
  (void)Pass(true);

  const fs::path found = FindUnreadable();
  ASSERT_TRUE(MakeReadable(found));
  if (fs::is_directory(found)) fs::permissions(found, fs::perms::owner_all);
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << ReadFile(GetEventLogPath());
  for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
  EXPECT_EQ(MessagesLeft(), 0u) << ReadFile(GetEventLogPath());
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

std::string UnreadableName(Unreadable file) {
  static const char* const names[] = {"OwnUidStore", "TargetUidStore", "BatchFolder",
                                      "TrashFile",   "HandOnPlan",     "HoldFolder"};
  return names[static_cast<int>(file)];
}

INSTANTIATE_TEST_SUITE_P(Files, HandOnUnreadableTest,
                         ::testing::Values(Unreadable::OwnUidStore, Unreadable::TargetUidStore,
                                           Unreadable::BatchFolder, Unreadable::TrashFile, Unreadable::HandOnPlan,
                                           Unreadable::HoldFolder),
                         [](const auto& test) { return UnreadableName(test.param); });

// H moves to another mailbox while a pass runs on the worker, as the Mail Servers page
// changes it from the window's thread (under the table mutex, the tables marked changed):
// before the pass's hand-on, before its download, before its rules step, or between two
// passes. (Later in a pass the mail was answered with the accounts the pass began with,
// as between two passes.) The shared folder holds a download and H's broadcast.
// Whatever the pass did with the accounts it began with, the passes after it give H its
// share: each sender gets both desks' replies once, each prospect the broadcast once.
enum class Moment { BeforeHandOn, BeforeDownload, BeforeRules, AfterPass };

// The engine's steps, the change made once, right before the step of the moment.
class ChangeDuringPass : public EnginePassFunctions {
 public:
  ChangeDuringPass(Moment moment, std::function<void()> change) : moment_(moment), change_(std::move(change)) {}
  bool RemoveUnusedInboxFolders() override {
    At(Moment::BeforeHandOn);
    return EnginePassFunctions::RemoveUnusedInboxFolders();
  }
  int ReceiveAll() override {
    At(Moment::BeforeDownload);
    return EnginePassFunctions::ReceiveAll();
  }
  int ApplyRules() override {
    At(Moment::BeforeRules);
    return EnginePassFunctions::ApplyRules();
  }
  int SendAll() override {
    const int result = EnginePassFunctions::SendAll();
    At(Moment::AfterPass);
    return result;
  }

 private:
  void At(Moment moment) {
    if (moment == moment_) change_();
  }
  Moment moment_;
  std::function<void()> change_;
};

class HandOnDuringPassTest : public HandOnWorld, public ::testing::WithParamInterface<Moment> {};

TEST_P(HandOnDuringPassTest, AChangeAtAnyMomentOfAPassGivesEverySenderAndProspectWhatIsOwedOnce) {
  ShareAFolderWithWaitingMail(false);
  if (HasFatalFailure()) return;
  for (const int number : {0, 2}) ExpectAnswered(number, "OH");

  // The passes run on this thread from here on, as on the worker's.
  RegisterWorkerThread();
  const Moment moment = GetParam();
  SetPassFunctionsFactory([moment] {
    return std::make_unique<ChangeDuringPass>(moment, [] {
      std::thread window(
          [] { ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); }); });
      window.join();
    });
  });
  (void)Pass();
  InstallEngine();
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << ReadFile(GetEventLogPath());
  for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
  EXPECT_EQ(MessagesLeft(), 0u) << ReadFile(GetEventLogPath());
  EXPECT_NE(GetInboxFolder(*hello_), folder_);
}

std::string MomentName(Moment moment) {
  static const char* const names[] = {"BeforeHandOn", "BeforeDownload", "BeforeRules", "AfterPass"};
  return names[static_cast<int>(moment)];
}

INSTANTIATE_TEST_SUITE_P(Moments, HandOnDuringPassTest,
                         ::testing::Values(Moment::BeforeHandOn, Moment::BeforeDownload, Moment::BeforeRules,
                                           Moment::AfterPass),
                         [](const auto& test) { return MomentName(test.param); });

// Whether the host name resolves now.
bool Resolves(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return false;
  ::freeaddrinfo(list);
  return true;
}

// The steps of a pass, the connection made (as the dial-up makes it) at the download: until
// then the new server name does not resolve, as no name does while the line is down.
class ConnectsAtTheDownload : public EnginePassFunctions {
 public:
  explicit ConnectsAtTheDownload(std::function<void()> connect) : connect_(std::move(connect)) {}
  int ReceiveAll() override {
    connect_();
    return EnginePassFunctions::ReceiveAll();
  }

 private:
  std::function<void()> connect_;
};

// Cases that break the hand-on, each judged as the table judges its rows: by what every
// sender and prospect receives over whole passes.
class HandOnBreakTest : public HandOnWorld {
 protected:
  // Another name of the loopback host, which no name service knows.
  static constexpr const char* kNewServerName = "mail.quillora.test";
  // In a private mount namespace: no name service answers but the hosts file, which names
  // kNewServerName only once the file returned is mounted over it (as when connected).
  static fs::path NameServiceDown() {
    const fs::path resolver = test_home::Root() / "resolv.conf";
    const fs::path hosts = test_home::Root() / "hosts";
    std::ofstream(resolver) << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 " << kNewServerName << "\n";
    EXPECT_EQ(::mount(resolver.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    return hosts;
  }
  // kNewServerName resolves from now on (as when connected).
  static void Connect(const fs::path& hosts) {
    ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  }
  // The rest of the test in a child's private mount namespace (PrivateMounts.h) with the
  // name service down, connected at once when asked: the hosts file that names
  // kNewServerName. Empty where the test body ends: in this process, once its child ran it,
  // or without a namespace (then skipped), or when it could not be connected.
  static fs::path InAChildWithoutNameService(bool connectedNow = false) {
    std::string reason;
    const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
    if (place == private_mounts::Place::Unavailable) [&reason] { GTEST_SKIP() << reason; }();
    if (place != private_mounts::Place::Inside) return {};
    const fs::path hosts = NameServiceDown();
    if (connectedNow && !::testing::Test::HasFailure()) Connect(hosts);
    return ::testing::Test::HasFailure() ? fs::path() : hosts;
  }
  // The passes from now on look at the inbox folders with the name service down, and
  // connect at the download (kNewServerName resolves from then on).
  static void ConnectAtTheDownload(const fs::path& hosts) {
    ASSERT_FALSE(Resolves(kNewServerName));
    SetPassFunctionsFactory([hosts] {
      return std::make_unique<ConnectsAtTheDownload>([hosts] {
        if (!Resolves(kNewServerName)) Connect(hosts);
      });
    });
  }
  // Both desks share the inbox of "reader" (folder_); a first pass answers sender 0.
  void ShareAFolder() {
    NewWorld(false);
    if (HasFatalFailure()) return;
    other_.emplace(NewDesk(kOther, true));
    hello_.emplace(NewDesk(kHello, true));
    folder_ = GetInboxFolder(*other_);
    Ask(0);
    ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    ExpectAnswered(0, "OH");
  }
  // As ShareAFolder; then H's login is changed by mistake to "second-reader", a pass runs,
  // and the login is put right, with what else back changes: H comes back to "reader" in
  // another folder than folder_.
  void ComeBackAfterAMistake(const std::function<void(CMailingList&)>& back) {
    ShareAFolder();
    if (HasFatalFailure()) return;
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    ChangeDesks({kHello}, [&back](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kUser);
      back(desk);
    });
    ASSERT_NE(GetInboxFolder(*hello_), folder_);
  }
  // H alone reads "reader" (folder_) and leaves no copy on the server: a first pass
  // answers sender 0, and sender 2's message waits downloaded.
  void AloneWithADownloadAndNoCopiesKept() {
    NewWorld(false);
    if (HasFatalFailure()) return;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    hello_.emplace(NewDesk(kHello, false, false));
    folder_ = GetInboxFolder(*hello_);
    Ask(0);
    ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    ExpectAnswered(0, "H");
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
    ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
    ExpectAnswered(2, "H");
  }
  // A third mailbox "third-reader" of the same server (dovecot reads its users' file anew
  // when it changes), whose UIDVALIDITY is that of "reader", both set before dovecot sees
  // either: its messages carry the UIDs that reader's get too, as dovecot gives two
  // mailboxes made in the same second. The senders' messages wait in it.
  void ThirdMailboxWithCollidingUids(const std::vector<int>& senders) {
    const fs::path base = world_->Pop().MaildirFolder().parent_path();
    const fs::path third = ThirdMaildir().parent_path();
    std::string users = ReadFile(base / "passwd");
    std::string line = users.substr(0, users.find('\n') + 1);
    line.replace(0, std::string(DovecotPop3::kUser).size(), "third-reader");
    line.replace(line.find(base.string() + "::"), base.string().size(), third.string());
    std::ofstream(base / "passwd", std::ios::app) << line;
    struct stat owner {};
    ASSERT_EQ(::stat(world_->Pop().MaildirFolder().c_str(), &owner), 0);
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(ThirdMaildir() / sub);
    const auto own = [&](const fs::path& path) { return ::chown(path.c_str(), owner.st_uid, owner.st_gid) == 0; };
    for (const fs::path& maildir : {world_->Pop().MaildirFolder(), ThirdMaildir()}) {
      std::ofstream(maildir / "dovecot-uidlist") << "3 V1700000000 N1\n";
      ASSERT_TRUE(own(maildir / "dovecot-uidlist"));
    }
    ::chmod(third.c_str(), 0711);
    int at = 0;
    for (const int sender : senders) {
      const fs::path written = ThirdMaildir() / "tmp" / (std::to_string(sender) + ".host");
      std::ofstream(written, std::ios::binary)
          << IncomingMessage(SenderOf(sender), "Question " + std::to_string(sender), "Tell me.\n");
      fs::rename(written, ThirdMaildir() / "new" / (std::to_string(1000 + at++) + ".host"));
    }
    for (const auto& entry : fs::recursive_directory_iterator(third)) ASSERT_TRUE(own(entry.path()));
    ASSERT_TRUE(own(third));
  }
  fs::path ThirdMaildir() const { return world_->Pop().MaildirFolder().parent_path() / "third" / "Maildir"; }
  // With the name service down again, a pass that connects at its download (kNewServerName
  // resolves from then on) and two more: every sender answered once, and no answered mail
  // left on the server for good.
  void ExpectAnsweredOnceWithTheServerEmptiedWhenConnectedAtTheDownload(const fs::path& hosts) {
    ASSERT_EQ(::umount2("/etc/hosts", MNT_DETACH), 0) << std::strerror(errno);
    ConnectAtTheDownload(hosts);
    if (HasFatalFailure()) return;
    (void)Pass();
    InstallEngine();
    for (int pass = 0; pass < 2; ++pass) (void)Pass();
    ExpectEveryoneGotWhatIsOwedOnce();
    EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered mail left on the server for good\n"
                                                 << InboxFolderLines();
  }
  void ExpectEveryoneGotWhatIsOwedOnce() {
    for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
    EXPECT_EQ(MessagesLeft(), 0u) << ReadFile(GetEventLogPath());
  }
};

// H is off (disabled; the same holds outside its send window) when its login is changed
// by mistake while a download waits in the shared folder: the hand-on gives H a marked copy
// in the folder of "second-reader", where it waits for H, and O answers the folder's own
// copy. The login is put back and H turned on: the marked copy comes back to the shared
// folder, where O answers it a second time. (Whether H, off when the mail came, answers it
// is left open here: a desk that is off when its mail is processed never does.)
TEST_F(HandOnBreakTest, ADeskThatMovesAwayAndBackWhileOffLeavesTheOtherDeskAnsweringOnce) {
  ShareAFolder();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetEnabled(false);
    desk.SetPop3Login(DovecotPop3::kSecondUser);
  });
  (void)Pass();
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetEnabled(true);
  });
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  std::map<std::string, std::vector<std::string>> got = Received();
  const std::vector<std::string>& second = got[SenderOf(2)];
  EXPECT_EQ(std::count(second.begin(), second.end(), std::string(kOther) + " answers"), 1)
      << ::testing::PrintToString(got) << "\n" << InboxFolderLines();
  EXPECT_LE(std::count(second.begin(), second.end(), std::string(kHello) + " answers"), 1);
  EXPECT_EQ(got[SenderOf(0)], (std::vector<std::string>{"Hello Desk answers", "Other Desk answers"}));
  EXPECT_EQ(MessagesLeft(), 0u) << ReadFile(GetEventLogPath());
}

// H reads "reader" through an inbox of its own beside O's shared one; both accounts
// downloaded sender 2's message, O answered it, while H was off. H is turned on and comes
// to the shared inbox: the hand-on takes the shared folder's known UID for a copy that
// serves H too, and drops H's own waiting copy. H never answers sender 2.
TEST_F(HandOnBreakTest, ADeskThatComesToTheSharedInboxAnswersWhatItsOwnFolderHeld) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  other_.emplace(NewDesk(kOther, true));
  hello_.emplace(NewDesk(kHello, false));
  folder_ = GetInboxFolder(*other_);
  const std::string own = GetInboxFolder(*hello_);
  ASSERT_NE(own, folder_);
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, "OH");
  ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
  ASSERT_EQ(MessagesIn(own).size(), 1u);
  ExpectAnswered(2, "OH");
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
  (void)Pass();
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetEnabled(true);
    desk.SetInboxShared(true);
  });
  ASSERT_EQ(GetInboxFolder(*hello_), folder_);
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// Both desks' server changes from "127.0.0.1" to a name of the same host. The pass after
// the change makes the hand-on before its download dials (or while the name service is
// down for a moment): the name does not resolve, the folder is taken for another
// mailbox's and its known UIDs stay behind, and the download, connected by then, fetches
// every copy kept on the server into an empty UID store. Each kept message is answered
// again. With the folder's record unreadable besides, the account under the new name is
// not held back either, for the same reason.
class HandOnNameServiceTest : public HandOnBreakTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HandOnNameServiceTest, ANewServerNameThatResolvesOnlyAtTheDownloadAnswersNoKeptCopyAgain) {
  const bool recordUnreadable = GetParam();
  const std::string name = kNewServerName;
  // No name service but the hosts file, which names the host only once connected.
  const fs::path hosts = InAChildWithoutNameService();
  if (hosts.empty()) return;
  ShareAFolder();
  if (HasFatalFailure()) return;
  Ask(1);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(1, "OH");
  ASSERT_FALSE(Resolves(name));

  ChangeDesks(desks_, [&](CMailingList& desk) { desk.SetPop3Server(name); });
  const fs::path record = fs::path(folder_) / kInboxFolderRecordName;
  if (recordUnreadable) {
    ASSERT_TRUE(MakeUnreadable(record));
  }
  ConnectAtTheDownload(hosts);
  if (HasFatalFailure()) return;
  (void)Pass(recordUnreadable);
  InstallEngine();
  if (recordUnreadable) {
    ASSERT_TRUE(MakeReadable(record));
  }
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(Records, HandOnNameServiceTest, ::testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "RecordUnreadable" : "Recorded"); });

// H moves to "second-reader" while the shared folder holds a download and H's broadcast,
// and the pass is killed at each change of its hand-on; before the next pass H's mailbox
// changes again: to the same mailbox under another name ("localhost"), or back to
// "reader". A hand-on decided before the kill is finished first, into the folder H read
// when it was decided, which this pass then removes as unused when it was made after the
// pass listed the inbox folders: H's share goes with it.
enum class SecondChange { SameMailboxOtherName, Back };

class HandOnKillThenChangeTest : public HandOnWorld, public ::testing::WithParamInterface<SecondChange> {};

TEST_P(HandOnKillThenChangeTest, AChangeAfterAKilledHandOnLosesNothingAndGivesNothingTwice) {
  ShareAFolderWithWaitingMail(false);
  if (HasFatalFailure()) return;
  ExpectAnswered(2, "OH");
  const auto toSecond = [] {
    ChangeDesks({kHello}, [](CMailingList& desk) {
      desk.SetPop3Server("127.0.0.1");
      desk.SetPop3Login(DovecotPop3::kSecondUser);
    });
  };
  const bool back = GetParam() == SecondChange::Back;
  const auto secondChange = [back] {
    ChangeDesks({kHello}, [back](CMailingList& desk) {
      if (!back)
        desk.SetPop3Server("localhost");
      else
        desk.SetPop3Login(DovecotPop3::kUser);
    });
  };
  // Only the mail folders change in the killed preparation: they are what each run
  // starts from again (the tables stay open in this process).
  const std::vector<long> losing =
      KillAtEveryChange(fs::path(GetAppDataFolder()) / "Mail", folder_ + "/.Following", 5, OwedFromNow(), toSecond,
                        [&](bool) {
                          secondChange();
                          for (int pass = 0; pass < 2; ++pass)
                            (void)RunChild(test_home::Root() / "kill-runs", ServerStatus::Idle, 0);
                        });
  EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
}

INSTANTIATE_TEST_SUITE_P(SecondChanges, HandOnKillThenChangeTest,
                         ::testing::Values(SecondChange::SameMailboxOtherName, SecondChange::Back),
                         [](const auto& test) {
                           return std::string(test.param == SecondChange::Back ? "Back" : "SameMailboxOtherName");
                         });

// The window moves H to "second-reader" and H's broadcast is published, to H's new inbox
// folder, while a pass is between its look at the inbox folders and its removal of those no
// account uses (the moment is taken here at the line of a third desk's former folder, kept
// aside in that look; any other moment in it is the same). The pass's accounts are those it began
// with, so the new folder counts as unused and goes, with the broadcast: no prospect gets it.
TEST_F(HandOnBreakTest, ABroadcastPublishedWhileAPassLooksAtTheInboxFoldersReachesEveryProspect) {
  ShareAFolder();
  if (HasFatalFailure()) return;
  CMailingList third = NewDesk(kThird, false);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });

  RegisterWorkerThread();
  bool done = false;
  size_t published = 0;  // in H's new folder, right after the window published it
  Shell::SetLogLineReceiver([&] {
    bool moment = false;
    for (const std::string& line : Shell::TakeQueuedLogLines())
      moment = moment || line.find("is no longer used, but keeps") != std::string::npos;
    if (!moment || done) return;
    done = true;
    std::thread window([&] {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
      Publish(*hello_);
      published = MessagesIn(GetInboxFolder(*hello_)).size();
    });
    window.join();
  });
  (void)Pass();
  Shell::SetLogLineReceiver({});
  ASSERT_TRUE(done) << ReadFile(GetEventLogPath());
  ASSERT_EQ(published, 1u);
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// Answered mail waits in the shared folder's trash for its deletion from the server
// ("Leave copies" off, the clean-up not run yet) when both desks come to the name
// "localhost", H no longer sharing: the folder goes to two new folders of the same mailbox,
// known UIDs and trash to each. One batch folder of the trash cannot be listed (another
// user's): the trashed messages in it are not seen, so not handed on, while the known UIDs
// are: nobody downloads them again, and nobody deletes them. Once the folder can be read,
// the server must still be emptied, and the event log must have said why it was not.
TEST_F(HandOnBreakTest, ATrashThatCannotBeListedHoldsTheFolderBackAndTheServerIsEmptiedOnceItCanBe) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, true, false));
  hello_.emplace(NewDesk(kHello, true, false));
  folder_ = GetInboxFolder(*other_);
  Ask(0);
  Ask(1);
  SetPassFunctionsFactory([] { return std::make_unique<WithoutCleanUp>(); });
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  InstallEngine();
  ExpectAnswered(0, "OH");
  ExpectAnswered(1, "OH");
  const std::vector<fs::path> trashed = MessagesIn(fs::path(folder_) / ".Trash");
  ASSERT_EQ(trashed.size(), 2u);
  ChangeDesks({kOther, kHello}, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(false); });
  const fs::path batch = trashed.front().parent_path();
  ASSERT_TRUE(MakeUnreadable(batch));
  const PassOutcome broken = Pass(true);
  const bool said = CountInLog(batch.string()) > 0;
  if (fs::exists(batch)) {
    ASSERT_TRUE(MakeReadable(batch));
    fs::permissions(batch, fs::perms::owner_all);
  }
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  EXPECT_EQ(broken, PassOutcome::FinishedWithErrors) << InboxFolderLines();
  EXPECT_TRUE(said) << "no line names the trash that could not be listed\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered mail left on the server for good\n"
                                               << ReadFile(GetEventLogPath());
}

// H, reading through an inbox of its own, publishes a broadcast and is deleted before the
// next pass. Nobody may send the broadcast, but the program drops what it published only
// with a warning that names it; here the folder, which no live autoresponder uses, is
// removed with the broadcast in it and the event log says nothing of it.
TEST_F(HandOnBreakTest, ABroadcastOfADeletedDeskIsDroppedWithAWarningThatNamesIt) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  other_.emplace(NewDesk(kOther, true));
  hello_.emplace(NewDesk(kHello, false));
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  CMessage news;
  news.Parse("From: \"News\" <desk@example.com>\nSubject: News R1\nContent-Type: text/plain\n\nNews.\n");
  SubmitMessageToList(*hello_, news);
  ASSERT_EQ(MessagesIn(GetInboxFolder(*hello_)).size(), 1u);
  hello_->Delete();
  (void)Pass();
  EXPECT_EQ(CountInLog("\"News R1\""), 1) << ReadFile(GetEventLogPath());
}

// The desks' server changes to a name of the same host that the name service knows only
// once the line is up, as for a dial-up user. Nobody waits for the name: the new folder
// starts with the shared folder's known UIDs, and the download reaches the server once the
// name resolves (with dial-up set, the download dials first and it resolves at once).
// Either way no kept copy is downloaded or answered again, and the former folder goes once
// a download has shown that its mailbox is this one.
enum class NameService { ResolvesLater, DialUpConnects };

class HandOnLookupTest : public HandOnBreakTest, public ::testing::WithParamInterface<NameService> {};

TEST_P(HandOnLookupTest, ANewServerNameThatResolvesLaterHoldsNobodyBackAndAnswersNoKeptCopyAgain) {
  const std::string name = kNewServerName;
  const fs::path hosts = InAChildWithoutNameService();
  if (hosts.empty()) return;
  const bool dials = GetParam() == NameService::DialUpConnects;
  // A dial-up controller of the test's own, found on the PATH: dialling brings the name
  // service up; it says the line is up once it has dialled.
  const fs::path dialer = test_home::Root() / "dialer";
  const fs::path dialled = test_home::Root() / "dialled";
  if (dials) {
    fs::create_directories(dialer);
    std::ofstream(dialer / "Pelorn.vek")
        << "#!/bin/sh\ncase \"$1\" in\n"
        << "-connected) test -e " << dialled << " && exit 0; exit 255 ;;\n"
        << "-dial*) mount --bind " << hosts << " /etc/hosts || exit 1; echo dialled >>" << dialled << "; exit 0 ;;\n"
        << "esac\nexit 0\n";
    fs::permissions(dialer / "Pelorn.vek", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (dialer.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  ShareAFolder();
  if (HasFatalFailure()) return;
  Ask(1);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(1, "OH");
  ASSERT_FALSE(Resolves(name));
  if (dials) {
    WriteIntSetting(1, "Connection", "Dial");
    WriteStringSetting("office line", "Connection", "Default");
  }
  ChangeDesks(desks_, [&](CMailingList& desk) { desk.SetPop3Server(name); });

  fs::remove(GetEventLogPath());
  const PassOutcome first = Pass();
  if (dials) {
    EXPECT_EQ(first, PassOutcome::Finished) << ReadFile(GetEventLogPath());
    EXPECT_EQ(ReadFile(dialled), "dialled\n");
  } else {
    EXPECT_EQ(first, PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    EXPECT_EQ(CountInLog("It stays as it is for this pass"), 0) << InboxFolderLines();
    Connect(hosts);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  }
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("Receiving message"), 0) << "a kept copy downloaded again\n" << ReadFile(GetEventLogPath());
  EXPECT_FALSE(fs::exists(folder_)) << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(NameServices, HandOnLookupTest,
                         ::testing::Values(NameService::ResolvesLater, NameService::DialUpConnects),
                         [](const auto& test) {
                           return std::string(test.param == NameService::ResolvesLater ? "ResolvesLater"
                                                                                       : "DialUpConnects");
                         });

// The look at the start of a pass alone: no step after it touches the inbox folders.
class LookOnly : public DownloadOnly {
 public:
  int ReceiveAll() override { return 1; }
  int FollowUp() override { return 1; }
  int SendAll() override { return 1; }
};

// A third desk joins the shared inbox of "reader", so the folder's record must name it, and
// the folder cannot be written (another user's): the record, without which the third desk
// would count as arriving again at every pass, is not written. The login waits, the pass
// says so in an ERROR that names the record and ends with errors; once the folder can be
// written, the next pass writes it.
TEST_F(HandOnBreakTest, ARecordThatCannotBeWrittenEndsThePassWithErrors) {
  ShareAFolder();
  if (HasFatalFailure()) return;
  NewDesk(kThird, true);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  SetPassFunctionsFactory([] { return std::make_unique<LookOnly>(); });
  fs::remove(GetEventLogPath());
  const PassOutcome locked = Pass(true);
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_EQ(locked, PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("[ERROR]       Who owes what in the mailbox of the login \"reader\" cannot be decided at the "
                       "start of this pass: Error saving file \"" +
                       JoinPath(folder_, ".Autoresponders") + "\""),
            1)
      << ReadFile(GetEventLogPath());
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  InstallEngine();
  InboxFolderRecord written;
  ASSERT_TRUE(ReadInboxFolderRecord(folder_, written));
  EXPECT_EQ(written.guids.size(), 3u);
}

// H's broadcast names H by its GUID in another letter case than the table's. H moves to
// "second-reader", and the hand-on, which reads a GUID in any case, gives the broadcast to
// H's new folder; there the rules step must read it the same way, or it drops the
// broadcast as published to an autoresponder that no longer exists.
TEST_F(HandOnBreakTest, ABroadcastThatNamesItsDeskInAnotherLetterCaseReachesEveryProspect) {
  ShareAFolder();
  if (HasFatalFailure()) return;
  Publish(*hello_);
  const std::vector<fs::path> published = MessagesIn(folder_);
  ASSERT_EQ(published.size(), 1u);
  std::string text = ReadFile(published.front());
  const std::string guid = hello_->GetGuid();
  std::string other = ToLowerAscii(guid);
  if (other == guid)
    for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(text.find(guid), std::string::npos);
  text.replace(text.find(guid), guid.size(), other);
  std::ofstream(published.front(), std::ios::binary | std::ios::trunc) << text;
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// O and H share the inbox of "reader"; a third desk reads the shared inbox of
// "second-reader". H moves there while a download waits: the copy that H takes along is
// H's to answer, not the third desk's, which never read "reader".
TEST_F(HandOnBreakTest, ADeskThatJoinsAnotherSharedInboxIsTheOnlyOneThereToAnswerWhatItBrings) {
  ShareAFolder();
  if (HasFatalFailure()) return;
  NewDesk(kThird, true).SetPop3Login(DovecotPop3::kSecondUser);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
  ExpectAnswered(2, "OH");
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectEveryoneGotWhatIsOwedOnce();
}

// H reads "reader" through an inbox of its own, and then shares O's: its own folder, now
// unused, is kept aside. Before the pass's look ends, the window gives H its own inbox
// again and publishes H's broadcast there. The pass's
// accounts are those it began with, by which the folder is unused: it must stay all the
// same, broadcast and all.
TEST_F(HandOnBreakTest, AFolderThatTheWindowGivesBackWhileAPassLooksAtItKeepsWhatIsPublishedThere) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  other_.emplace(NewDesk(kOther, true));
  hello_.emplace(NewDesk(kHello, false));
  folder_ = GetInboxFolder(*other_);
  const std::string own = GetInboxFolder(*hello_);
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, "OH");
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(true); });

  RegisterWorkerThread();
  bool done = false;
  std::string publishedTo;
  Shell::SetLogLineReceiver([&] {
    bool moment = false;
    for (const std::string& line : Shell::TakeQueuedLogLines())
      moment = moment || line.find("The inbox folder \"" + own + "\" is no longer used") != std::string::npos;
    if (!moment || done) return;
    done = true;
    std::thread window([&] {
      ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetInboxShared(false); });
      Publish(*hello_);
      publishedTo = GetInboxFolder(*hello_);
    });
    window.join();
  });
  (void)Pass();
  Shell::SetLogLineReceiver({});
  ASSERT_TRUE(done) << ReadFile(GetEventLogPath());
  ASSERT_EQ(publishedTo, own);
  EXPECT_EQ(MessagesIn(own).size(), 1u) << InboxFolderLines();
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// The shared folder's record is there but tells nothing whose it is: empty (what a crash
// may leave of a file written without a flush), or without its server line. Both desks
// then read the same mailbox as "localhost", while a download waits in the folder. Taken
// for a folder of nobody, it is removed with its known UIDs and its waiting mail, and the
// account under the new name downloads every copy kept on the server into an empty UID
// store: sender 0 gets each reply a second time.
class HandOnSilentRecordTest : public HandOnBreakTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandOnSilentRecordTest, ARecordThatNamesNoMailboxAnswersNoKeptCopyAgain) {
  ShareAFolder();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
  ExpectAnswered(2, "OH");
  const fs::path record = fs::path(folder_) / kInboxFolderRecordName;
  std::string text = GetParam();
  if (!text.empty()) {
    // The record as the pass wrote it, but for the line that names its server.
    std::istringstream lines(ReadFile(record));
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with("server ")) text += line + "\n";
  }
  std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
  ChangeDesks(desks_, [](CMailingList& desk) { desk.SetPop3Server("localhost"); });
  for (int pass = 0; pass < 3; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(Records, HandOnSilentRecordTest, ::testing::Values("", "# server line lost\n"),
                         [](const auto& test) { return std::string(*test.param == '\0' ? "Empty" : "NoServer"); });


// H alone reads "reader", with "leave copies" off, and is off (disabled) when its login is
// changed by mistake while a download waits: the folder stays for its known UIDs, and the
// download goes marked (from another mailbox) to the folder of "second-reader". The login
// is put back and H turned on: the copy comes home still marked, so H answers it once, but
// the clean-up never finds its UID on the server, and the folder's known UIDs keep it from
// being downloaded again: the answered message stays in the maildrop for good.
TEST_F(HandOnBreakTest, AMessageThatGoesAwayAndComesHomeMarkedIsDeletedOnTheServerOnceAnswered) {
  AloneWithADownloadAndNoCopiesKept();
  if (HasFatalFailure()) return;
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetEnabled(false);
    desk.SetPop3Login(DovecotPop3::kSecondUser);
  });
  (void)Pass();
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetEnabled(true);
  });
  ASSERT_EQ(GetInboxFolder(*hello_), folder_);
  for (int pass = 0; pass < 3; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered mail left on the server for good\n"
                                               << InboxFolderLines();
}


// O and H share the inbox of "reader", copies left on the server. H's login is changed by
// mistake to "second-reader" and a pass runs; then it is put right, but with the server
// named "localhost", another name of the same host, or with an inbox of its own. H's new
// folder has no known UIDs (the shared folder, O's now, no longer names H), so H's account
// downloads every copy kept on the server again and H answers sender 0 a second time.
class HandOnComeBackTest : public HandOnBreakTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HandOnComeBackTest, ADeskThatComesBackToItsMailboxInAnotherFolderAnswersNoKeptCopyAgain) {
  const bool ownInbox = GetParam();
  ComeBackAfterAMistake([ownInbox](CMailingList& desk) {
    if (ownInbox)
      desk.SetInboxShared(false);
    else
      desk.SetPop3Server("localhost");
  });
  if (HasFatalFailure()) return;
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(Ways, HandOnComeBackTest, ::testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "OwnInbox" : "OtherServerName"); });


// A third desk is made to share the inbox of "reader" with O and H, its server mistyped as
// a name that no name service knows, or not given yet; a pass runs (its download cannot
// connect) and writes the record of that name's folder. The name is then put right. That
// folder, which holds nothing, waits for its server name to resolve, which it never will,
// and holds back the desks of the mailbox with it: from then on no pass answers anything
// there.
class HandOnUnresolvedNameTest : public HandOnBreakTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandOnUnresolvedNameTest, AServerNamePutRightHoldsNoDeskOfTheMailboxBackForGood) {
  if (InAChildWithoutNameService().empty()) return;
  ShareAFolder();
  if (HasFatalFailure()) return;
  CMailingList third = NewDesk(kThird, true);
  third.SetPop3Server(GetParam());
  const std::string unresolvedFolder = GetInboxFolder(third);
  (void)Pass();
  ASSERT_TRUE(fs::is_directory(unresolvedFolder)) << ReadFile(GetEventLogPath());
  ChangeDesks({kThird}, [](CMailingList& desk) { desk.SetPop3Server("127.0.0.1"); });
  ASSERT_EQ(GetInboxFolder(third), folder_);
  Ask(1);
  ExpectAnswered(1, "OHT");
  for (int pass = 0; pass < 3; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(Names, HandOnUnresolvedNameTest, ::testing::Values("mial.quillora.test", ""),
                         [](const auto& test) { return std::string(*test.param == '\0' ? "NotGiven" : "Mistyped"); });


// A desk comes to "reader" in a folder of its own under a name of the same host
// (kNewServerName): a third desk made there, or H coming back there after its login was
// changed by mistake to "second-reader". The pass's look runs while the name service is
// down, and the download, connected by then, reaches the server. The new folder starts
// with the known UIDs of the shared folder, whatever the name does: nobody downloads a
// kept copy again, and the third desk, which came after sender 0's message, does not
// answer it. When sender 1 writes before that pass, O downloads it in the same pass, after
// the look: the desk that came answers it too.
enum class Arrival { NewDesk, ComesBack, ComesBackWhileMailCame };

class HandOnSeedingNameTest : public HandOnBreakTest, public ::testing::WithParamInterface<Arrival> {};

std::string ArrivalName(Arrival arrival) {
  static const char* const names[] = {"NewDesk", "ComesBack", "ComesBackWhileMailCame"};
  return names[static_cast<int>(arrival)];
}

TEST_P(HandOnSeedingNameTest, ANewFolderWhoseNameResolvesOnlyAtTheDownloadAnswersNoKeptCopy) {
  const bool comesBack = GetParam() != Arrival::NewDesk;
  const bool mailWhileHeld = GetParam() == Arrival::ComesBackWhileMailCame;  // before the pass
  const fs::path hosts = InAChildWithoutNameService();
  if (hosts.empty()) return;
  ShareAFolder();
  if (HasFatalFailure()) return;
  const std::string name = kNewServerName;
  if (comesBack) {
    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    ChangeDesks({kHello}, [&](CMailingList& desk) {
      desk.SetPop3Login(DovecotPop3::kUser);
      desk.SetPop3Server(name);
    });
    ASSERT_NE(GetInboxFolder(*hello_), folder_);
  } else {
    CMailingList third = NewDesk(kThird, false);
    third.SetPop3Server(name);
  }
  ConnectAtTheDownload(hosts);
  if (HasFatalFailure()) return;
  if (mailWhileHeld) Ask(1);
  (void)Pass();
  InstallEngine();
  if (!mailWhileHeld) Ask(1);
  ExpectAnswered(1, comesBack ? "OH" : "OHT");
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(Ways, HandOnSeedingNameTest,
                         ::testing::Values(Arrival::NewDesk, Arrival::ComesBack, Arrival::ComesBackWhileMailCame),
                         [](const auto& test) { return ArrivalName(test.param); });


// A third desk with an inbox of its own is made on "reader" while a pass runs (the
// window's change, after the pass's look and before its download), and sender 1 writes
// right after: the shared folder's account downloads that message in this pass, for the
// desks it reads for. The third desk's new folder starts at the next pass's look with the
// known UIDs of the shared folder: the desk answers sender 2, who writes after that, and
// neither the copy of sender 0 kept on the server nor sender 1.
TEST_F(HandOnBreakTest, ADeskMadeWhileAPassRunsAnswersTheMailThatCameAfterIt) {
  ShareAFolder();
  if (HasFatalFailure()) return;
  RegisterWorkerThread();
  SetPassFunctionsFactory([this] {
    return std::make_unique<ChangeDuringPass>(Moment::BeforeDownload, [this] {
      std::thread window([this] { (void)NewDesk(kThird, false); });
      window.join();
      Ask(1);
    });
  });
  (void)Pass();
  InstallEngine();
  ExpectAnswered(1, "OH");
  Ask(2);
  ExpectAnswered(2, "OHT");
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
}


// Three mailboxes of one server: "reader" (A), "second-reader" (B) and a third (C) whose
// first messages carry the same UID as A's, as dovecot's UIDs (UID and UIDVALIDITY) do for
// two mailboxes made in the same second. O reads C and keeps its copies on the server; it
// has answered C's first message. H, which leaves no copy there, reads A, and A's first
// message waits, downloaded, in H's folder. H is turned off and its login is changed by
// mistake to B (the copy goes there, marked as from another mailbox), then to C, sharing
// O's inbox, and turned on. The copy's UID is among the known UIDs of O's folder, so it is
// taken for one that comes home and unmarked: once H answers it, the clean-up deletes C's
// first message on the server, which nobody who leaves it there should lose.
TEST_F(HandOnBreakTest, AForeignCopyWhoseUidAnotherMailboxAlsoHasDeletesNothingThere) {
  NewWorld(false);
  if (HasFatalFailure()) return;
  ThirdMailboxWithCollidingUids({5});
  if (HasFatalFailure()) return;
  const auto thirdMessages = [&] {
    return mail_peers::FilesIn(ThirdMaildir() / "new").size() + mail_peers::FilesIn(ThirdMaildir() / "cur").size();
  };

  other_.emplace(NewDesk(kOther, true));
  other_->SetPop3Login("third-reader");
  hello_.emplace(NewDesk(kHello, true, false));
  folder_ = GetInboxFolder(*hello_);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(5, "O");
  ASSERT_EQ(thirdMessages(), 1u) << ReadFile(GetEventLogPath());
  ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
  ExpectAnswered(2, "H");
  {
    // The collision this case is about: A's message and C's carry one UID.
    std::string uid;
    int number = 0;
    ASSERT_TRUE(ReadDownloadPrefix(MessagesIn(folder_).at(0).string(), uid, number));
    CUidlStore known(JoinPath(GetInboxFolder(*other_), "UIDL.DAT"), true);
    ASSERT_TRUE(known.Contains(uid)) << uid;
  }
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetEnabled(false);
    desk.SetPop3Login(DovecotPop3::kSecondUser);
  });
  (void)Pass();
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login("third-reader");
    desk.SetEnabled(true);
  });
  ASSERT_EQ(GetInboxFolder(*hello_), GetInboxFolder(*other_));
  for (int pass = 0; pass < 3; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(thirdMessages(), 1u) << "a message kept on the server deleted for another mailbox's\n"
                                 << InboxFolderLines();
}

// H alone reads "reader" and leaves no copy on the server; a download waits in its folder
// when H is turned off and its mailbox changed by mistake, once or twice (H is off, so
// nothing connects there), then put back, and H turned on. The
// copy goes from folder to folder marked as from "reader" on "127.0.0.1" and comes home
// at last: H answers it once, and the clean-up must then delete it on the server.
//   - "second-reader" then "another", back to "reader": A to B to C to A.
//   - "another", back to "reader" on "localhost": H's new folder is given the copy, still
//     marked, before the old folder (whose name sorts after the other mailbox's) gives it
//     its known UIDs.
struct Hops {
  const char* name;
  std::vector<std::pair<const char*, const char*>> away;  // login, server
  const char* backServer;
};

class HandOnMarkedHomeTest : public HandOnBreakTest, public ::testing::WithParamInterface<Hops> {};

TEST_P(HandOnMarkedHomeTest, AMarkedCopyThatComesHomeIsDeletedOnTheServerOnceAnswered) {
  AloneWithADownloadAndNoCopiesKept();
  if (HasFatalFailure()) return;
  for (const auto& hop : GetParam().away) {
    ChangeDesks({kHello}, [&hop](CMailingList& desk) {
      desk.SetEnabled(false);
      desk.SetPop3Login(hop.first);
      desk.SetPop3Server(hop.second);
    });
    (void)Pass();
  }
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetPop3Server(GetParam().backServer);
    desk.SetEnabled(true);
  });
  for (int pass = 0; pass < 3; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered mail left on the server for good\n"
                                               << InboxFolderLines();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HandOnMarkedHomeTest,
    ::testing::Values(Hops{"ThroughTwoMailboxes",
                           {{DovecotPop3::kSecondUser, "127.0.0.1"}, {"another", "127.0.0.1"}},
                           "127.0.0.1"},
                      Hops{"OtherNameOfTheHost", {{"another", "127.0.0.1"}}, "localhost"}),
    [](const auto& test) { return std::string(test.param.name); });

// H comes back to "reader" in an inbox of its own after its login was changed by mistake
// to "second-reader" (as in HandOnComeBackTest), and sender 1 writes; the next pass, in
// the child process of KillRun.h, is killed at each lasting change of its preparation up
// to two after the last one to H's new folder (the note, the hand-on, the known UIDs it is
// given), and a pass without a kill follows. Sender 0, answered before by both desks, is
// not answered again; sender 1 gets each desk's reply once.
TEST_F(HandOnBreakTest, AKillBetweenTheComeBackAndTheKnownUidsAnswersNoKeptCopyAgain) {
  ComeBackAfterAMistake([](CMailingList& desk) { desk.SetInboxShared(false); });
  if (HasFatalFailure()) return;
  const std::string own = GetInboxFolder(*hello_);
  Ask(1);
  ExpectAnswered(1, "OH");
  const std::vector<long> losing = KillAtEveryChange(GetAppDataFolder(), own, 1, OwedFromNow(), nullptr,
                                                     [this](bool killed) { PassAfterAKill(killed); });
  EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
}

// Whether the event log has an ERROR line that says the desk's mail waits.
bool ErrorSaysItWaits(const std::string& desk) {
  std::istringstream log(ReadFile(GetEventLogPath()));
  for (std::string line; std::getline(log, line);)
    if (line.find("ERROR") != std::string::npos && line.find(desk) != std::string::npos &&
        line.find(" waits") != std::string::npos)
      return true;
  return false;
}

// H comes back to "reader" in an inbox of its own after its login was changed by mistake
// to "second-reader" (as in HandOnComeBackTest), and its new folder already holds, in a
// folder of another user's that this process cannot empty, a half-made set of known UIDs
// that a killed pass left. The pass cannot give H the known UIDs of its login: H waits,
// named in an ERROR, rather than download every copy kept on the server into an empty
// store. Once the folder can be emptied, H answers the mail that comes after it, and
// sender 0 not again.
TEST_F(HandOnBreakTest, ADeskWhoseKnownUidsCannotBeGivenWaitsAndAnswersNoKeptCopyAgain) {
  ComeBackAfterAMistake([](CMailingList& desk) { desk.SetInboxShared(false); });
  if (HasFatalFailure()) return;
  const fs::path own = GetInboxFolder(*hello_);
  const fs::path locked = own / ".Seeding" / "0";
  fs::create_directories(locked);
  std::ofstream(locked / "UIDL.DAT") << "";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  fs::remove(GetEventLogPath());
  EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  EXPECT_TRUE(ErrorSaysItWaits(kHello)) << ReadFile(GetEventLogPath());
  fs::permissions(locked, fs::perms::owner_all);
  Ask(1);
  ExpectAnswered(1, "OH");
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// H alone reads "reader" with "leave copies" off, and the download waiting in its folder
// is marked as a copy from another mailbox that names "reader" on "127.0.0.1", H's own
// mailbox (as a copy that an earlier pass left marked). H answers it once, and the
// clean-up, which finds the same message under its UID on the server, deletes it there:
// answered still marked, it must not stay on the server for good.
TEST_F(HandOnBreakTest, AMarkedCopyOfTheFoldersOwnMailboxIsDeletedOnTheServerOnceAnswered) {
  AloneWithADownloadAndNoCopiesKept();
  if (HasFatalFailure()) return;
  const fs::path waiting = MessagesIn(folder_).at(0);
  ASSERT_TRUE(MarkFromAnotherMailbox(waiting.string(), "127.0.0.1", DovecotPop3::kUser));
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered mail left on the server for good\n"
                                               << InboxFolderLines();
}


// H comes back to "reader" in an inbox of its own (as in
// ADeskWhoseKnownUidsCannotBeGivenWaitsAndAnswersNoKeptCopyAgain), and sender 1 writes
// before the pass that brings H in. That pass cannot give H the known UIDs of its login (a
// half-made set in a folder of another user's, or H's new folder is another user's): H
// waits, named in an ERROR, and so do the other accounts of its login, whose downloads
// would pass for mail that came before H. H came back before sender 1's message was
// downloaded, so once the folder can be written H answers it too, as when the name did not
// resolve (HandOnSeedingNameTest, ComesBackWhileMailCame); sender 0 not again.
class HandOnSeedingFailureTest : public HandOnBreakTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HandOnSeedingFailureTest, ADeskThatWaitsForItsKnownUidsAnswersTheMailThatCameMeanwhile) {
  const bool noteUnwritable = GetParam();  // the new folder itself, else its leftover
  ShareAFolder();
  if (HasFatalFailure()) return;
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetInboxShared(false);
  });
  const fs::path own = GetInboxFolder(*hello_);
  ASSERT_NE(own.string(), folder_);
  const fs::path locked = noteUnwritable ? own : own / ".Seeding" / "0";
  fs::create_directories(locked);
  if (!noteUnwritable) std::ofstream(locked / "UIDL.DAT") << "";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  Ask(1);
  ExpectAnswered(1, "OH");
  fs::remove(GetEventLogPath());
  EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  EXPECT_TRUE(ErrorSaysItWaits(kHello)) << ReadFile(GetEventLogPath());
  fs::permissions(locked, fs::perms::owner_all);
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(Failures, HandOnSeedingFailureTest, ::testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "FolderUnwritable" : "SeedingLocked"); });

// As HandOnSeedingNameTest's ComesBackWhileMailCame, but both desks leave no copy on the
// server: H comes back to "reader" under a name of the same host that resolves only at
// the download, and sender 1 writes before that pass. H waits for the name; O downloads
// sender 1's message, answers it and its clean-up deletes it on the server. H came back
// before it was downloaded, so H must answer it too.
TEST_F(HandOnBreakTest, ADeskWaitingForItsNameAnswersTheMailThatCameMeanwhileWithNoCopiesKept) {
  const fs::path hosts = InAChildWithoutNameService();
  if (hosts.empty()) return;
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  other_.emplace(NewDesk(kOther, true, false));
  hello_.emplace(NewDesk(kHello, true, false));
  folder_ = GetInboxFolder(*other_);
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, "OH");
  const std::string name = kNewServerName;
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [&](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetPop3Server(name);
  });
  ASSERT_NE(GetInboxFolder(*hello_), folder_);
  ConnectAtTheDownload(hosts);
  if (HasFatalFailure()) return;
  Ask(1);
  ExpectAnswered(1, "OH");
  (void)Pass();
  InstallEngine();
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// H alone reads "reader" on a name of the loopback host (kNewServerName) and leaves no
// copy on the server; sender 2's download waits in its folder, marked as a copy from
// "reader" on "127.0.0.1" (a copy an earlier pass left marked), and H's folder knows its
// UID: it is home. The next pass's look runs while the name service is down (it resolves at
// the download). Answered still marked, the message must be deleted on the server all the
// same: the known UID keeps it from being downloaded again.
TEST_F(HandOnBreakTest, AMarkedCopyHomeWhileTheNameDoesNotResolveIsDeletedOnTheServerOnceAnswered) {
  const fs::path hosts = InAChildWithoutNameService(true);
  if (hosts.empty()) return;
  NewWorld(false);
  if (HasFatalFailure()) return;
  WriteIntSetting(0, "MailServers", "LeaveCopies");
  hello_.emplace(NewDesk(kHello, false, false));
  hello_->SetPop3Server(kNewServerName);
  folder_ = GetInboxFolder(*hello_);
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, "H");
  ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
  ASSERT_EQ(Download({2}, folder_).size(), 1u) << ReadFile(GetEventLogPath());
  ExpectAnswered(2, "H");
  ASSERT_TRUE(MarkFromAnotherMailbox(MessagesIn(folder_).at(0).string(), "127.0.0.1", DovecotPop3::kUser));
  ExpectAnsweredOnceWithTheServerEmptiedWhenConnectedAtTheDownload(hosts);
}

// The same, reached by the program's own passes: H alone reads "reader" on "127.0.0.1",
// no copies kept, and sender 2's download waits. H (off) moves to "second-reader" (the copy
// goes there, marked), then back to "reader" on kNewServerName: in that pass the old
// folder goes whole to H's new one (the name resolves), but the folder of "second-reader"
// waits (its copy cannot be read). In the next pass the copy can be read, and the look
// runs while the name service is down (it resolves at the download): the copy comes home
// in a folder that knows its UID.
TEST_F(HandOnBreakTest, AMarkedCopyThatComesHomeAPassLateWhileTheNameDoesNotResolveIsDeletedOnTheServer) {
  const fs::path hosts = InAChildWithoutNameService(true);
  if (hosts.empty()) return;
  AloneWithADownloadAndNoCopiesKept();
  if (HasFatalFailure()) return;
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetEnabled(false);
    desk.SetPop3Login(DovecotPop3::kSecondUser);
  });
  (void)Pass();
  const std::vector<fs::path> away = MessagesIn(GetInboxFolder(*hello_));
  ASSERT_EQ(away.size(), 1u) << InboxFolderLines();
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetPop3Server(kNewServerName);
  });
  const std::string home = GetInboxFolder(*hello_);
  ASSERT_TRUE(MakeUnreadable(away.at(0)));
  (void)Pass(true);
  ASSERT_TRUE(MakeReadable(away.at(0)));
  EXPECT_TRUE(fs::exists(fs::path(home) / "UIDL.DAT")) << InboxFolderLines();
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(true); });
  ExpectAnsweredOnceWithTheServerEmptiedWhenConnectedAtTheDownload(hosts);
}

// O and H share the inbox of "reader"; a third desk with an inbox of its own reads it too
// on kNewServerName (made after sender 0's message came, which it does not answer). H's
// login is changed by mistake to "second-reader" and put back with an inbox of its own
// while the name service is down for good (the name is retired): H's new folder starts
// with the known UIDs of the folders of its login, and nobody waits for the name. The
// third desk is then deleted. H answers the mail that comes from then on, and no kept copy
// again.
TEST_F(HandOnBreakTest, ADeskWaitingOnADeletedDesksDeadServerNameIsNotHeldForGood) {
  const fs::path hosts = InAChildWithoutNameService(true);
  if (hosts.empty()) return;
  ShareAFolder();
  if (HasFatalFailure()) return;
  CMailingList third = NewDesk(kThird, false);
  third.SetPop3Server(kNewServerName);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ASSERT_EQ(::umount2("/etc/hosts", MNT_DETACH), 0) << std::strerror(errno);
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetInboxShared(false);
  });
  ASSERT_NE(GetInboxFolder(*hello_), folder_);
  (void)Pass();  // the third desk's download cannot connect
  EXPECT_FALSE(ErrorSaysItWaits(kHello)) << InboxFolderLines();
  third.Delete();
  Ask(1);
  ExpectAnswered(1, "OH");
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
}


// O, H and a third desk share the inbox of "reader" and have answered sender 0. H's login
// is changed by mistake to "second-reader" and put back on kNewServerName (a name of the
// same host) while the name service is down: H's new shared folder starts with the known
// UIDs of that moment. Sender 1 writes; O and the third desk download and answer it. Then
// the third desk too goes to "second-reader" and on to kNewServerName, into H's folder,
// before the name resolves. Once it does, that folder downloads sender 1's message for
// both: H answers it, and the third desk, which answered it before it left, does not again.
TEST_F(HandOnBreakTest, ASecondDeskThatComesBackToAWaitingFolderAnswersNothingTwice) {
  const fs::path hosts = InAChildWithoutNameService();
  if (hosts.empty()) return;
  NewWorld(false);
  if (HasFatalFailure()) return;
  other_.emplace(NewDesk(kOther, true));
  hello_.emplace(NewDesk(kHello, true));
  (void)NewDesk(kThird, true);
  folder_ = GetInboxFolder(*other_);
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, "OHT");
  const auto away = [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); };
  const auto back = [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetPop3Server(kNewServerName);
  };
  ChangeDesks({kHello}, away);
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, back);
  Ask(1);
  ExpectAnswered(1, "OTH");
  EXPECT_EQ(Pass(), PassOutcome::FinishedWithErrors) << InboxFolderLines();
  ChangeDesks({kThird}, away);
  (void)Pass();
  ChangeDesks({kThird}, back);
  (void)Pass();
  Connect(hosts);
  if (HasFatalFailure()) return;
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(Pass(), PassOutcome::Finished) << "pass " << pass << "\n" << InboxFolderLines();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// As HandOnMarkedHomeTest's ThroughTwoMailboxes, with the pass that brings the copy home
// killed (in KillRun.h's child) at each lasting change below the home folder, then a pass
// without a kill: H answers sender 2 once, nothing is left to process, and the server no
// longer holds the answered message.
TEST_F(HandOnBreakTest, AKillWhileAMarkedCopyComesHomeAnswersItOnceAndDeletesItOnTheServer) {
  AloneWithADownloadAndNoCopiesKept();
  if (HasFatalFailure()) return;
  for (const char* login : {DovecotPop3::kSecondUser, "another"}) {
    ChangeDesks({kHello}, [login](CMailingList& desk) {
      desk.SetEnabled(false);
      desk.SetPop3Login(login);
    });
    (void)Pass();
  }
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetEnabled(true);
  });
  ASSERT_EQ(GetInboxFolder(*hello_), folder_);
  const std::vector<long> losing = KillAtEveryChange(GetAppDataFolder(), folder_, 0, OwedFromNow(), nullptr,
                                                     [this](bool killed) { PassAfterAKill(killed); });
  EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << "answered mail left on the server for good\n"
                                               << InboxFolderLines();
}


// O and H share the inbox of "reader" and have answered sender 0, whose copy stays on the
// server. H's login is changed by mistake to "second-reader" and a pass runs. Then H comes
// back with an inbox of its own while O too gets an inbox of its own; the shared folder,
// which O's new one takes over whole, waits in that pass (its record cannot be read), and
// holds both desks back. Once it can be read, O's new folder has its known UIDs, and H
// must start with them: sender 0 is not answered again.
class HandOnArrivalBesideAWaitingFolderTest : public HandOnBreakTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HandOnArrivalBesideAWaitingFolderTest, ADeskThatComesBackWhileItsMailboxsFolderWaitsAnswersNoKeptCopyAgain) {
  const bool otherLeaves = GetParam();
  ShareAFolder();
  if (HasFatalFailure()) return;
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetInboxShared(false);
  });
  // O leaves "reader" for another mailbox, or takes an inbox of its own there.
  ChangeDesks({kOther}, [otherLeaves](CMailingList& desk) {
    if (otherLeaves)
      desk.SetPop3Login("another");
    else
      desk.SetInboxShared(false);
  });
  const fs::path record = fs::path(folder_) / kInboxFolderRecordName;
  if (!otherLeaves) {
    ASSERT_TRUE(MakeUnreadable(record));
    EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << InboxFolderLines();
    ASSERT_TRUE(MakeReadable(record));
  }
  Ask(1);
  ExpectAnswered(1, otherLeaves ? "H" : "OH");
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

INSTANTIATE_TEST_SUITE_P(Ways, HandOnArrivalBesideAWaitingFolderTest, ::testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "OtherLeavesTheMailbox" : "SharedFolderWaits"); });


// UIDs shared by two mailboxes. O and H share "reader"; T reads "third-reader", whose two
// messages (senders 5 and 6) carry the UIDs that reader's first two messages get. H comes
// back to "reader" after a mistaken login change, under a name of the same host that
// resolves only at the download, and sender 1 writes before that pass: O downloads and
// answers sender 1 while H waits. The UIDs kept for H's arrival must be those of its own
// mailbox's folders: T's folder knew sender 1's UID before reader gave it, and had it been
// kept, H would never answer sender 1.
TEST_F(HandOnBreakTest, TheUidsKeptAtAnArrivalAreNotAnotherMailboxsThatShareThem) {
  const fs::path hosts = InAChildWithoutNameService();
  if (hosts.empty()) return;
  NewWorld(false);
  if (HasFatalFailure()) return;
  ThirdMailboxWithCollidingUids({5, 6});
  if (HasFatalFailure()) return;
  other_.emplace(NewDesk(kOther, true));
  hello_.emplace(NewDesk(kHello, true));
  CMailingList third = NewDesk(kThird, false);
  third.SetPop3Login("third-reader");
  folder_ = GetInboxFolder(*other_);
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, "OH");
  ExpectAnswered(5, "T");
  ExpectAnswered(6, "T");
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetPop3Server(kNewServerName);
  });
  ASSERT_NE(GetInboxFolder(*hello_), folder_);
  ConnectAtTheDownload(hosts);
  if (HasFatalFailure()) return;
  Ask(1);
  (void)Pass();
  InstallEngine();
  ExpectAnswered(1, "OH");
  {
    // The collision: T's folder knew both of reader's UIDs.
    CUidlStore readerKnown(JoinPath(folder_, "UIDL.DAT"), true);
    CUidlStore thirdKnown(JoinPath(GetInboxFolder(third), "UIDL.DAT"), true);
    int shared = 0;
    for (int at = 0; at < readerKnown.GetCount(); ++at)
      if (!readerKnown.GetAt(at).IsDeleted() && thirdKnown.Contains(readerKnown.GetAt(at).GetUidl())) ++shared;
    EXPECT_EQ(shared, 2) << "both of reader's UIDs are third-reader's too";
  }
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// O and H share "reader" under kNewServerName and have answered sender 0, whose copy stays
// on the server. H goes by mistake to "second-reader", a pass runs; then H comes back to
// "reader" under "127.0.0.1" with an inbox of its own while O leaves for "another", and the
// name service is down at that look. The shared folder, now unused, holds the mailbox's
// only known UIDs, and whose mailbox it is cannot be told: it still gives H its UIDs, for
// left out it would have H answer sender 0's kept copy a second time.
TEST_F(HandOnBreakTest, AnUnusedFolderWhoseNameDoesNotResolveStillGivesAnArrivalItsUids) {
  const fs::path hosts = InAChildWithoutNameService(true);
  if (hosts.empty()) return;
  NewWorld(false);
  if (HasFatalFailure()) return;
  other_.emplace(NewDesk(kOther, true));
  other_->SetPop3Server(kNewServerName);
  hello_.emplace(NewDesk(kHello, true));
  hello_->SetPop3Server(kNewServerName);
  folder_ = GetInboxFolder(*other_);
  Ask(0);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ExpectAnswered(0, "OH");
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ASSERT_EQ(::umount2("/etc/hosts", MNT_DETACH), 0) << std::strerror(errno);
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetPop3Server("127.0.0.1");
    desk.SetInboxShared(false);
  });
  ChangeDesks({kOther}, [](CMailingList& desk) {
    desk.SetPop3Login("another");
    desk.SetPop3Server("127.0.0.1");
  });
  Ask(1);
  ExpectAnswered(1, "H");
  (void)Pass();
  Connect(hosts);
  if (HasFatalFailure()) return;
  for (int pass = 0; pass < 2; ++pass) (void)Pass();
  ExpectEveryoneGotWhatIsOwedOnce();
}

// As ADeskWaitingOnADeletedDesksDeadServerNameIsNotHeldForGood, but the third desk, whose
// folder of "reader" under kNewServerName knows the mailbox's UIDs, stays (its user has not put its
// server right yet; its own download fails at each pass). H, back on "reader" with an
// inbox of its own, is not held back for that name: O's folder and the dead-named one give
// it their UIDs, and H answers sender 1 once.
TEST_F(HandOnBreakTest, ALiveDesksDeadServerNameDoesNotHoldAnotherDeskForGood) {
  const fs::path hosts = InAChildWithoutNameService(true);
  if (hosts.empty()) return;
  ShareAFolder();
  if (HasFatalFailure()) return;
  CMailingList third = NewDesk(kThird, false);
  third.SetPop3Server(kNewServerName);
  ASSERT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
  EXPECT_EQ(Pass(), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ASSERT_EQ(::umount2("/etc/hosts", MNT_DETACH), 0) << std::strerror(errno);
  ChangeDesks({kHello}, [](CMailingList& desk) {
    desk.SetPop3Login(DovecotPop3::kUser);
    desk.SetInboxShared(false);
  });
  Ask(1);
  for (int pass = 0; pass < 3; ++pass) (void)Pass();
  EXPECT_FALSE(ErrorSaysItWaits(kHello)) << InboxFolderLines();
  const std::map<std::string, std::vector<std::string>> got = Received();
  const std::vector<std::string> owed0 = {std::string(kHello) + " answers", std::string(kOther) + " answers"};
  EXPECT_EQ(got.count(SenderOf(0)) ? got.at(SenderOf(0)) : std::vector<std::string>(), owed0);
  const std::vector<std::string> answered1 = got.count(SenderOf(1)) ? got.at(SenderOf(1)) : std::vector<std::string>();
  EXPECT_EQ(std::count(answered1.begin(), answered1.end(), std::string(kHello) + " answers"), 1)
      << ::testing::PrintToString(answered1);
  EXPECT_EQ(std::count(answered1.begin(), answered1.end(), std::string(kOther) + " answers"), 1)
      << ::testing::PrintToString(answered1);
}

}  // namespace
}  // namespace pass_world
