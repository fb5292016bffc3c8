// Inbox folders following their autoresponders when a mailbox's server or login changes:
// one table over a former folder with known UIDs, trashed messages and messages to
// process, and the accounts of the next pass; then the preparation's removal of what no
// account uses. What each account's folder holds afterwards, and what stayed behind.
#include "Quillora/engine/pass/InboxFolderFollow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/store/UidlStore.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFirst = "{11111111-1111-1111-1111-111111111111}";
constexpr const char* kSecond = "{22222222-2222-2222-2222-222222222222}";
constexpr const char* kGone = "{33333333-3333-3333-3333-333333333333}";

struct Account {
  const char* server;
  const char* login;
  std::vector<const char*> guids;
  bool shared;  // the folder is named without a GUID
};

// What one folder holds.
struct Holds {
  int uids = 0;
  int trashed = 0;
  int toProcess = 0;
  int marked = 0;  // of those to process, marked as from another mailbox
  bool operator==(const Holds&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Holds& h) {
  return out << "{uids " << h.uids << ", trashed " << h.trashed << ", to process " << h.toProcess << ", marked "
             << h.marked << "}";
}

struct Case {
  const char* name;
  std::vector<const char*> formerGuids;  // in the former folder's record
  bool formerRecord;                     // false: a folder of an older version, without one
  std::vector<Account> accounts;         // of the next pass
  // What the last account's folder holds, whether it waits, and what the former folder
  // holds afterwards (nullopt: removed).
  Holds last;
  bool lastWaits;
  std::optional<Holds> former;
  // Known UIDs of the last account's folder, which then exists before the pass.
  std::vector<const char*> lastKnownBefore;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The former folder "u@127.0.0.1", made for the mailbox u on 127.0.0.1: 3 known UIDs, 1
// trashed message, 2 messages to process.
const Holds kFormer{3, 1, 2, 0};

std::string AccountName(const Account& account) {
  std::string name = std::string(account.login) + "@" + account.server;
  if (!account.shared) name += std::string(" - ") + account.guids[0];
  return ToLowerAscii(name);
}

void WriteMessage(const fs::path& batch, const std::string& uid, int number) {
  fs::create_directories(batch);
  std::ofstream(batch / (uid + ".eml"), std::ios::binary)
      << FormatDownloadPrefix(uid, number) << "From: sender" << number << "@example.org\r\nSubject: Hello\r\n\r\nHi.\r\n";
}

std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int CountMessages(const fs::path& folder, int* marked = nullptr) {
  SendDaemon::CMessageIterator messages;
  int count = 0;
  std::string path;
  if (messages.Initialize(folder.string()) && messages.MoveFirst()) {
    do {
      if (!messages.GetCurrentMessage(path)) continue;
      ++count;
      std::string uid;
      int number = 0;
      if (marked && ReadDownloadPrefix(path, uid, number) && uid.starts_with(kOtherMailboxMark)) ++*marked;
    } while (messages.MoveNext());
  }
  return count;
}

Holds HoldsOf(const fs::path& folder) {
  Holds holds;
  if (fs::exists(folder / "UIDL.DAT")) {
    CUidlStore store((folder / "UIDL.DAT").string(), false);
    for (int row = 0; row < store.GetCount(); ++row) holds.uids += store.GetAt(row).IsDeleted() ? 0 : 1;
  }
  holds.trashed = CountMessages(folder / ".Trash");
  holds.toProcess = CountMessages(folder, &holds.marked);
  return holds;
}

class InboxFolderFollowTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    mail_ = test_home::Root() / ("follow-" + std::to_string(++serial_));
    former_ = mail_ / "u@127.0.0.1";
    fs::create_directories(former_);
    {
      CUidlStore store((former_ / "UIDL.DAT").string(), false);
      for (const char* uid : {"uid-1", "uid-2", "uid-3"}) store.GetAt(store.AddRecord()).SetUidl(uid);
    }
    WriteMessage(former_ / ".Trash" / "b1", "uid-1", 1);
    WriteMessage(former_ / "b1", "uid-2", 2);
    WriteMessage(former_ / "b1", "uid-3", 3);
    std::string record = "server 127.0.0.1\nlogin u\n";
    for (const char* guid : GetParam().formerGuids) record += std::string("guid ") + guid + "\n";
    if (GetParam().formerRecord) WriteTextFile(record, (former_ / kInboxFolderRecordName).string());
    ASSERT_EQ(HoldsOf(former_), kFormer);
    if (!GetParam().lastKnownBefore.empty()) {
      const fs::path last = mail_ / AccountName(GetParam().accounts.back());
      fs::create_directories(last);
      CUidlStore store((last / "UIDL.DAT").string(), false);
      for (const char* uid : GetParam().lastKnownBefore) store.GetAt(store.AddRecord()).SetUidl(uid);
    }
  }

  std::vector<CAccountInfo> Accounts() const {
    std::vector<CAccountInfo> accounts;
    for (const Account& account : GetParam().accounts) {
      CAccountInfo info;
      info.HostAddress = account.server;
      info.LoginName = account.login;
      info.AccountName = AccountName(account);
      info.AccountFolder = (mail_ / info.AccountName).string();
      info.ListGuids.assign(account.guids.begin(), account.guids.end());
      info.ListNames = info.AccountName;
      info.IsActive = 1;
      accounts.push_back(info);
    }
    return accounts;
  }

  // The preparation's part: follow, then remove what no account uses and nothing keeps.
  void Prepare(std::vector<CAccountInfo>& accounts) {
    std::vector<std::string> kept, removable;
    ASSERT_TRUE(FollowInboxFolders(accounts, mail_.string(), kept, removable));
    ASSERT_TRUE(RemoveUnusedInboxFolders(accounts, removable));
  }

  static inline int serial_ = 0;
  fs::path mail_;
  fs::path former_;
};

TEST_P(InboxFolderFollowTest, TheFolderFollowsItsAutoresponders) {
  const Case& c = GetParam();
  std::vector<CAccountInfo> accounts = Accounts();
  Prepare(accounts);
  EXPECT_EQ(HoldsOf(accounts.back().AccountFolder), c.last);
  EXPECT_EQ(accounts.back().IsActive == 0, c.lastWaits);
  if (c.former) {
    ASSERT_TRUE(fs::exists(former_));
    EXPECT_EQ(HoldsOf(former_), *c.former);
  } else {
    EXPECT_FALSE(fs::exists(former_)) << "the former folder stays";
  }
  // Every account's folder now names its autoresponders; a second preparation hands
  // nothing on again.
  for (const CAccountInfo& account : accounts) {
    InboxFolderRecord record;
    ASSERT_TRUE(ReadInboxFolderRecord(account.AccountFolder, record));
    EXPECT_EQ(record.server, account.HostAddress);
    EXPECT_EQ(record.guids.size(), account.ListGuids.size());
  }
  std::vector<CAccountInfo> again = Accounts();
  Prepare(again);
  EXPECT_EQ(HoldsOf(again.back().AccountFolder), c.last);
}

const Case kCases[] = {
    // The Mail Servers page writes "localhost" for "127.0.0.1": the messages go to the new
    // folder as copies, marked (the names differ; the clean-up proves the mailbox), and the
    // new folder starts with the known UIDs of its login; the former folder keeps its UIDs
    // and trash aside until a download shows whose they are.
    {"SameMailboxRenamed", {kFirst, kSecond}, true, {{"localhost", "u", {kFirst, kSecond}, true}}, {3, 0, 2, 2},
     false, Holds{3, 1, 0, 0}, {}},
    // The same names in another letter case: not marked.
    {"SameMailboxLoginInOtherCase", {kFirst}, true, {{"127.0.0.1", "U", {kFirst}, false}}, {3, 0, 2, 0}, false,
     Holds{3, 1, 0, 0}, {}},
    // Another login is another mailbox: only the messages to process go, marked; the UIDs
    // and the trash stay in the former folder for a return.
    {"AnotherMailbox", {kFirst}, true, {{"127.0.0.1", "v", {kFirst}, false}}, {0, 0, 2, 2}, false, Holds{3, 1, 0, 0},
     {}},
    // Another server of the same login: the new folder starts with its login's UIDs.
    {"AnotherServer", {kFirst}, true, {{"127.0.0.2", "u", {kFirst}, false}}, {3, 0, 2, 2}, false, Holds{3, 1, 0, 0},
     {}},
    // Two autoresponders shared the mailbox; one moves to another mailbox: it gets copies of
    // the messages to process, marked, and the other keeps everything.
    {"SharedOneMovesAway",
     {kFirst, kSecond},
     true,
     {{"127.0.0.1", "u", {kFirst}, true}, {"127.0.0.1", "w", {kSecond}, false}},
     {0, 0, 2, 2},
     false,
     kFormer,
     {}},
    // One of two stops sharing the same mailbox: it gets the messages as copies and starts
    // with the UIDs; the other keeps its own.
    {"SharedOneStopsSharing",
     {kFirst, kSecond},
     true,
     {{"127.0.0.1", "u", {kFirst}, true}, {"127.0.0.1", "u", {kSecond}, false}},
     {3, 0, 2, 0},
     false,
     kFormer,
     {}},
    // No live autoresponder owes the folder's messages: they leave unanswered; the folder is
    // kept aside for its UIDs and trash.
    {"GoneAutoresponder", {kGone}, true, {{"127.0.0.1", "u", {kFirst}, false}}, {3, 0, 0, 0}, false,
     Holds{3, 1, 0, 0}, {}},
    // A record that names no autoresponder, and a shared folder of an older version without
    // a record: its messages go to the shared accounts of its login; with none (another
    // login, or an unshared account), they leave.
    {"NoRecordedAutoresponder", {}, true, {{"localhost", "u", {kFirst}, true}}, {3, 0, 2, 2}, false,
     Holds{3, 1, 0, 0}, {}},
    {"OlderSharedFolderSameMailbox", {}, false, {{"localhost", "u", {kFirst}, true}}, {3, 0, 2, 2}, false,
     Holds{3, 1, 0, 0}, {}},
    {"OlderSharedFolderAnotherMailbox", {}, false, {{"localhost", "v", {kFirst}, true}}, {0, 0, 0, 0}, false,
     Holds{3, 1, 0, 0}, {}},
    {"OlderSharedFolderUnsharedAccount", {}, false, {{"localhost", "u", {kFirst}, false}}, {3, 0, 0, 0}, false,
     Holds{3, 1, 0, 0}, {}},
    // The same mailbox under a name whose folder exists already with known UIDs of its own:
    // it keeps them (what it has not downloaded is its own to download), and gets the
    // messages; one it downloaded itself too is answered once by its records.
    {"SameMailboxIntoAnExistingFolder", {kFirst}, true, {{"localhost", "u", {kFirst}, false}}, {2, 0, 2, 2}, false,
     Holds{3, 1, 0, 0}, {"uid-3", "uid-9"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, InboxFolderFollowTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A commit left unfinished in the former folder, whose staged reply cannot reach its
// folder yet (a file stands where the folder belongs): nothing leaves the folder, which
// stays; nobody waits for it; once the way is clear, the commit is finished first (its
// reply reaches the outbox) and then the messages follow.
class UnsettledFolderTest : public InboxFolderFollowTest {};

TEST_P(UnsettledFolderTest, AFolderWithUnsettledRecordsStaysAndItsAccountWaits) {
  // Outside the inbox folders, as the staging and outbox folders are.
  const fs::path staged = mail_.string() + "-staged.eml";
  std::ofstream(staged) << "From: reply@example.com\r\n\r\nReply.\r\n";
  const fs::path blocker = mail_.string() + "-outbox";
  std::ofstream(blocker) << "a file where a folder belongs";
  fs::create_directories(former_ / ".Committing");
  WriteTextFile(staged.string() + "\n" + (blocker / "queue").string() + "\n",
                (former_ / ".Committing" / "b1-m.plan").string());
  std::ofstream(former_ / ".Committing" / "b1-m.message") << "the committed message\r\n";

  std::vector<CAccountInfo> accounts = Accounts();
  Prepare(accounts);
  EXPECT_EQ(accounts.back().IsActive, 1);
  EXPECT_EQ(HoldsOf(former_), kFormer);
  EXPECT_TRUE(fs::exists(former_ / ".Committing" / "b1-m.plan"));
  EXPECT_EQ(HoldsOf(accounts.back().AccountFolder).toProcess, 0);

  fs::remove(blocker);
  accounts = Accounts();
  Prepare(accounts);
  EXPECT_EQ(accounts.back().IsActive, 1);
  EXPECT_EQ(CountMessages(blocker / "queue"), 1) << "the commit was finished first";
  EXPECT_EQ(HoldsOf(accounts.back().AccountFolder), GetParam().last);
  EXPECT_EQ(fs::exists(former_), GetParam().former.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsettledFolderTest, ::testing::Values(kCases[0], kCases[2], kCases[6]),
                         [](const auto& test) { return std::string(test.param.name); });

// Every kind of file that a former folder can hold for the autoresponder kFirst that
// leaves it, each way it leaves. Downloaded messages (here as an older version left them,
// owned by those the record names) are marked when they go to a folder of other names.
// What the program queued itself (a broadcast, a copy for one address: a test copy or an
// import's opt-in confirmation) has no such line and goes unmarked to the account of the
// autoresponder it names, never as received mail. A download that a kill left in
// ".Receiving" is finished first, so its message goes where the others go, and its
// trashed copy or too-large reply where the folder's own would. A folder that kFirst left
// for another login stays (kept aside, empty), its place until it reads that other
// mailbox.
enum class Way {
  SameRenamed,      // "localhost" for "127.0.0.1"
  SameMerged,       // the same mailbox, whose folder exists already
  Other,            // another login
  SharedMovesAway,  // kFirst leaves a mailbox shared with kSecond, which keeps the folder
  // Another login, from a shared folder without a record: the window made it for what it
  // published before any pass ran.
  OtherWithoutRecord,
};

enum class Kind {
  Downloaded,
  MarkedBefore,             // downloaded, and handed on from another mailbox once already
  Broadcast,                // published to kFirst
  CopyForOneAddress,        // published to kFirst for one address
  BroadcastOfAnother,       // published to kSecond, which stays (or is gone when not an account)
  HeldInbox,                // a download's message in ".Receiving"
  HeldTrash,                // a download's trashed copy in ".Receiving"
  HeldTooLarge,             // a too-large download's UID and reply in ".Receiving"
};

struct KindCase {
  const char* name;
  Kind kind;
  Way way;
  Holds leaver;                 // kFirst's folder afterwards
  int leaverPublished;          // of its messages to process, those without the UID line
  std::optional<Holds> former;  // nullopt: removed
  int replies;                  // in kFirst's outbox
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class HandOnKindTest : public ::testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override {
    mail_ = test_home::Root() / ("kinds-" + std::to_string(++serial_));
    former_ = mail_ / "u@127.0.0.1";
    outbox_ = mail_.string() + "-outbox";
    const Way way = GetParam().way;
    const bool shared = way == Way::SharedMovesAway;
    fs::create_directories(former_);
    if (way != Way::OtherWithoutRecord)
      WriteTextFile(std::string("server 127.0.0.1\nlogin u\nguid ") + kFirst + "\n" +
                        (shared ? std::string("guid ") + kSecond + "\n" : std::string()),
                    (former_ / kInboxFolderRecordName).string());
    if (shared) accounts_.push_back({"127.0.0.1", "u", {kSecond}, true});
    const bool other = way == Way::Other || way == Way::OtherWithoutRecord || shared;
    accounts_.push_back(other ? Account{"127.0.0.1", "v", {kFirst}, false}
                              : Account{"localhost", "u", {kFirst}, false});
    if (way == Way::SameMerged) fs::create_directories(mail_ / AccountName(accounts_.back()));
    WriteKind(GetParam().kind);
  }

  void WriteKind(Kind kind) {
    const fs::path batch = former_ / "b1";
    const fs::path held = former_ / ".Receiving";
    switch (kind) {
      case Kind::Downloaded:
        WriteMessage(batch, "uid-5", 5);
        break;
      case Kind::MarkedBefore:
        WriteMessage(batch, std::string(kOtherMailboxMark) + "uid-5", 0);
        break;
      case Kind::Broadcast:
        WritePublished(batch, kFirst, "");
        break;
      case Kind::CopyForOneAddress:
        WritePublished(batch, kFirst, "tester@example.org");
        break;
      case Kind::BroadcastOfAnother:
        WritePublished(batch, kSecond, "");
        break;
      case Kind::HeldInbox:
        WriteHeld(held / "1-2-3.inbox", "uid-7");
        break;
      case Kind::HeldTrash:
        WriteHeld(held / "1-2-3.trash", "uid-7");
        break;
      case Kind::HeldTooLarge:
        WriteHeld(held / "1-2-3.known", "uid-7");
        fs::create_directories(held / "1-2-3.reply" / "b1");
        std::ofstream(held / "1-2-3.reply" / "b1" / "reply.eml") << "To: sender7@example.org\r\n\r\nToo large.\r\n";
        break;
    }
  }

  static void WritePublished(const fs::path& batch, const char* guid, const char* to) {
    fs::create_directories(batch);
    // As the window queues it: the GUID header among the message's own fields.
    std::ofstream(batch / "news.eml", std::ios::binary)
        << "From: desk@example.com\r\nTo: " << to << "\r\nSubject: News R1\r\n" << kListGuidHeader << ": "
        << guid << "\r\n\r\nNews.\r\n";
  }

  static void WriteHeld(const fs::path& file, const std::string& uid) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << FormatDownloadPrefix(uid, 7)
                                          << "From: sender7@example.org\r\nSubject: Held\r\n\r\nHi.\r\n";
  }

  std::vector<CAccountInfo> Accounts() const {
    std::vector<CAccountInfo> accounts;
    for (const Account& account : accounts_) {
      CAccountInfo info;
      info.HostAddress = account.server;
      info.LoginName = account.login;
      info.AccountName = AccountName(account);
      info.AccountFolder = (mail_ / info.AccountName).string();
      info.OutboxFolder = (outbox_ / account.guids[0]).string();
      info.ListGuids.assign(account.guids.begin(), account.guids.end());
      info.ListNames = info.AccountName;
      info.IsActive = 1;
      accounts.push_back(info);
    }
    return accounts;
  }

  void Prepare() {
    std::vector<CAccountInfo> accounts = Accounts();
    std::vector<std::string> kept, removable;
    ASSERT_TRUE(FollowInboxFolders(accounts, mail_.string(), kept, removable));
    ASSERT_TRUE(RemoveUnusedInboxFolders(accounts, removable));
    for (const CAccountInfo& account : accounts) ASSERT_EQ(account.IsActive, 1) << account.AccountName;
  }

  // The messages to process without the download's UID line in front.
  static int Published(const fs::path& folder) {
    SendDaemon::CMessageIterator messages;
    int count = 0;
    std::string path;
    if (messages.Initialize(folder.string()) && messages.MoveFirst()) {
      do {
        if (messages.GetCurrentMessage(path) && !ReadFileText(path).starts_with(kDownloadUidHeader) &&
            !ReadFileText(path).starts_with(kAnswerByHeader))
          ++count;
      } while (messages.MoveNext());
    }
    return count;
  }

  static inline int serial_ = 0;
  fs::path mail_;
  fs::path former_;
  fs::path outbox_;
  std::vector<Account> accounts_;
};

TEST_P(HandOnKindTest, EachFileGoesAsItsKindAsks) {
  const KindCase& c = GetParam();
  const fs::path leaver = mail_ / AccountName(accounts_.back());
  // Twice: what was handed on is not handed on again.
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("preparation " + std::to_string(pass));
    Prepare();
    EXPECT_EQ(HoldsOf(leaver), c.leaver);
    EXPECT_EQ(Published(leaver), c.leaverPublished);
    EXPECT_EQ(fs::exists(former_), c.former.has_value());
    if (c.former && fs::exists(former_)) {
      EXPECT_EQ(HoldsOf(former_), *c.former);
      EXPECT_FALSE(fs::exists(former_ / ".Receiving") && !fs::is_empty(former_ / ".Receiving"));
    }
    EXPECT_EQ(CountMessages(outbox_ / kFirst), c.replies);
  }
}

const KindCase kKindCases[] = {
    {"DownloadedSameRenamed", Kind::Downloaded, Way::SameRenamed, {0, 0, 1, 1}, 0, std::nullopt, 0},
    {"DownloadedSameMerged", Kind::Downloaded, Way::SameMerged, {0, 0, 1, 1}, 0, std::nullopt, 0},
    {"DownloadedOther", Kind::Downloaded, Way::Other, {0, 0, 1, 1}, 0, Holds{}, 0},
    {"DownloadedSharedMovesAway", Kind::Downloaded, Way::SharedMovesAway, {0, 0, 1, 1}, 0, Holds{0, 0, 1, 0}, 0},
    {"MarkedBeforeSameRenamed", Kind::MarkedBefore, Way::SameRenamed, {0, 0, 1, 1}, 0, std::nullopt, 0},
    {"MarkedBeforeOther", Kind::MarkedBefore, Way::Other, {0, 0, 1, 1}, 0, Holds{}, 0},
    {"BroadcastSameRenamed", Kind::Broadcast, Way::SameRenamed, {0, 0, 1, 0}, 1, std::nullopt, 0},
    {"BroadcastSameMerged", Kind::Broadcast, Way::SameMerged, {0, 0, 1, 0}, 1, std::nullopt, 0},
    {"BroadcastOther", Kind::Broadcast, Way::Other, {0, 0, 1, 0}, 1, Holds{}, 0},
    // It moves: the autoresponder that stays could only drop it.
    {"BroadcastSharedMovesAway", Kind::Broadcast, Way::SharedMovesAway, {0, 0, 1, 0}, 1, Holds{}, 0},
    {"BroadcastOtherWithoutRecord", Kind::Broadcast, Way::OtherWithoutRecord, {0, 0, 1, 0}, 1, std::nullopt, 0},
    {"CopyForOneAddressSameMerged", Kind::CopyForOneAddress, Way::SameMerged, {0, 0, 1, 0}, 1, std::nullopt, 0},
    {"CopyForOneAddressOther", Kind::CopyForOneAddress, Way::Other, {0, 0, 1, 0}, 1, Holds{}, 0},
    {"CopyForOneAddressSharedMovesAway", Kind::CopyForOneAddress, Way::SharedMovesAway, {0, 0, 1, 0}, 1, Holds{},
     0},
    // The staying autoresponder's own: it stays. With that autoresponder gone, nobody may
    // send it: it is dropped, with a WARNING that names it.
    {"BroadcastOfAnotherSharedMovesAway", Kind::BroadcastOfAnother, Way::SharedMovesAway, {}, 0, Holds{0, 0, 1, 0},
     0},
    {"BroadcastOfAGoneOneOther", Kind::BroadcastOfAnother, Way::Other, {}, 0, Holds{}, 0},
    // The held download is finished first: its UID recorded in the former folder's store,
    // which the new folder of the login starts with, and which stays aside with the folder.
    {"HeldInboxSameRenamed", Kind::HeldInbox, Way::SameRenamed, {1, 0, 1, 1}, 0, Holds{1, 0, 0, 0}, 0},
    {"HeldInboxSameMerged", Kind::HeldInbox, Way::SameMerged, {1, 0, 1, 1}, 0, Holds{1, 0, 0, 0}, 0},
    {"HeldInboxOther", Kind::HeldInbox, Way::Other, {0, 0, 1, 1}, 0, Holds{1, 0, 0, 0}, 0},
    {"HeldInboxSharedMovesAway", Kind::HeldInbox, Way::SharedMovesAway, {0, 0, 1, 1}, 0, Holds{1, 0, 1, 0}, 0},
    {"HeldTrashSameMerged", Kind::HeldTrash, Way::SameMerged, {1, 0, 0, 0}, 0, Holds{1, 1, 0, 0}, 0},
    {"HeldTrashOther", Kind::HeldTrash, Way::Other, {}, 0, Holds{1, 1, 0, 0}, 0},
    {"HeldTooLargeSameMerged", Kind::HeldTooLarge, Way::SameMerged, {1, 0, 0, 0}, 0, Holds{1, 0, 0, 0}, 1},
    {"HeldTooLargeOther", Kind::HeldTooLarge, Way::Other, {}, 0, Holds{1, 0, 0, 0}, 1},
};

INSTANTIATE_TEST_SUITE_P(Kinds, HandOnKindTest, ::testing::ValuesIn(kKindCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A record that is there but cannot be read (a folder stands in its place): whose the
// folder is cannot be told, and its name alone would pass it for a shared folder of an
// older version, removed or left behind with what it holds. It stays as it is, record and
// all, until the record can be read; then it follows.
class UnreadableRecordTest : public InboxFolderFollowTest {};

TEST_P(UnreadableRecordTest, AFolderWhoseRecordCannotBeReadStaysAsItIsUntilItCanBe) {
  const fs::path record = former_ / kInboxFolderRecordName;
  const std::string text = ReadFileText(record);
  fs::remove(record);
  fs::create_directory(record);
  std::vector<CAccountInfo> accounts = Accounts();
  Prepare(accounts);
  EXPECT_EQ(HoldsOf(former_), kFormer);
  EXPECT_TRUE(fs::is_directory(record)) << "the record was replaced";
  EXPECT_EQ(HoldsOf(accounts.back().AccountFolder), Holds{});

  fs::remove(record);
  std::ofstream(record, std::ios::binary) << text;
  accounts = Accounts();
  Prepare(accounts);
  EXPECT_EQ(HoldsOf(accounts.back().AccountFolder), GetParam().last);
  ASSERT_EQ(fs::exists(former_), GetParam().former.has_value());
  if (GetParam().former) {
    EXPECT_EQ(HoldsOf(former_), *GetParam().former);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableRecordTest, ::testing::Values(kCases[2], kCases[4]),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(InboxFolderRecordTest, AFolderWithoutRecordIsKnownByItsName) {
  InboxFolderRecord record;
  ASSERT_TRUE(ReadInboxFolderRecord("/x/me@example.org@pop.example.org - {aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}",
                                    record));
  EXPECT_EQ(record.login, "me@example.org");
  EXPECT_EQ(record.server, "pop.example.org");
  EXPECT_EQ(record.guids, std::vector<std::string>{"{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"});
  ASSERT_TRUE(ReadInboxFolderRecord("/x/me@pop.example.org", record));
  EXPECT_TRUE(record.guids.empty());
  EXPECT_FALSE(ReadInboxFolderRecord("/x/no-mailbox", record));
}

// The inbox folders are the account folders, and those an older version named with a dot
// in front for a login that begins with one; never the mail folder's own dot folders, nor
// a file or a link.
TEST(InboxFolderRecordTest, TheInboxFoldersAreTheAccountFoldersOnly) {
  const fs::path root = test_home::Root() / "names";
  for (const char* folder : {"u@pop.example.org", ".dotted@pop.example.org", ".Trash", ".Reports", "-x@y"})
    fs::create_directories(root / folder);
  std::ofstream(root / "file@pop.example.org") << "";
  fs::create_directory_symlink(root / "u@pop.example.org", root / "link@pop.example.org");
  EXPECT_EQ(InboxFolderNames(root.string()),
            (std::vector<std::string>{"-x@y", ".dotted@pop.example.org", "u@pop.example.org"}));
}

// A record cut short (a crash, an edit by hand) names no mailbox, and the folder is known
// by its name as if it had none; one with a server or login not given yet is whole.
struct RecordTextCase {
  const char* name;
  const char* text;
  const char* server;  // what is read
  const char* login;
  size_t guids;
  bool recorded;
};

class InboxFolderRecordTextTest : public ::testing::TestWithParam<RecordTextCase> {};

TEST_P(InboxFolderRecordTextTest, ARecordThatNamesNoMailboxTellsWhatTheNameTells) {
  const RecordTextCase& c = GetParam();
  const fs::path folder = test_home::Root() / "records" / c.name / "u@pop.example.org";
  fs::create_directories(folder);
  std::ofstream(folder / kInboxFolderRecordName, std::ios::binary) << c.text;
  InboxFolderRecord record;
  EXPECT_TRUE(ReadInboxFolderRecord(folder.string(), record));
  EXPECT_EQ(record.server, c.server);
  EXPECT_EQ(record.login, c.login);
  EXPECT_EQ(record.guids.size(), c.guids);
  EXPECT_EQ(record.recorded, c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Records, InboxFolderRecordTextTest,
    ::testing::Values(
        RecordTextCase{"Whole", "server 127.0.0.1\r\nlogin v\r\nguid {11111111-1111-1111-1111-111111111111}\r\n",
                       "127.0.0.1", "v", 1, true},
        RecordTextCase{"ServerNotGivenYet", "server \nlogin v\n", "", "v", 0, true},
        RecordTextCase{"Empty", "", "pop.example.org", "u", 0, false},
        RecordTextCase{"NoServerLine", "login v\nguid {11111111-1111-1111-1111-111111111111}\n", "pop.example.org",
                       "u", 0, false},
        RecordTextCase{"NoLoginLine", "server 127.0.0.1\n", "pop.example.org", "u", 0, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
