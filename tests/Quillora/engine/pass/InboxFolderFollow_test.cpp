// Inbox folders following their autoresponders when a mailbox's server or login changes:
// one table over a former folder with known UIDs, trashed messages and messages to
// process, and the accounts of the next pass; then the preparation's removal of what no
// account uses. What each account's folder holds afterwards, and what stayed behind.
#include "Quillora/engine/pass/InboxFolderFollow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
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
};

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
    std::vector<std::string> kept;
    ASSERT_TRUE(FollowInboxFolders(accounts, mail_.string(), kept));
    ASSERT_TRUE(RemoveUnusedAccountFolders(accounts, mail_.string(), [&](const std::string& folder) {
      return std::find(kept.begin(), kept.end(), folder) != kept.end();
    }));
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
    // The Mail Servers page writes "localhost" for "127.0.0.1": one server, and every
    // autoresponder of the shared inbox goes along; the folder is renamed whole.
    {"SameMailboxRenamed", {kFirst, kSecond}, true, {{"localhost", "u", {kFirst, kSecond}, true}}, kFormer, false, std::nullopt},
    {"SameMailboxLoginInOtherCase", {kFirst}, true, {{"127.0.0.1", "U", {kFirst}, false}}, kFormer, false, std::nullopt},
    // Another login is another mailbox: only the messages to process go, marked; the UIDs
    // and the trash stay in the former folder for a return.
    {"AnotherMailbox", {kFirst}, true, {{"127.0.0.1", "v", {kFirst}, false}}, {0, 0, 2, 2}, false, Holds{3, 1, 0, 0}},
    {"AnotherServer", {kFirst}, true, {{"127.0.0.2", "u", {kFirst}, false}}, {0, 0, 2, 2}, false, Holds{3, 1, 0, 0}},
    // Two autoresponders shared the mailbox; one moves to another mailbox: it gets copies of
    // the messages to process, marked, and the other keeps everything.
    {"SharedOneMovesAway",
     {kFirst, kSecond},
     true,
     {{"127.0.0.1", "u", {kFirst}, true}, {"127.0.0.1", "w", {kSecond}, false}},
     {0, 0, 2, 2},
     false,
     kFormer},
    // One of two stops sharing the same mailbox: it gets the UIDs, the trash and the
    // messages as copies; the other keeps its own.
    {"SharedOneStopsSharing",
     {kFirst, kSecond},
     true,
     {{"127.0.0.1", "u", {kFirst}, true}, {"127.0.0.1", "u", {kSecond}, false}},
     kFormer,
     false,
     kFormer},
    // No live autoresponder used the folder: removed, its records being settled.
    {"GoneAutoresponder", {kGone}, true, {{"127.0.0.1", "u", {kFirst}, false}}, {0, 0, 0, 0}, false, std::nullopt},
    // A record that names no autoresponder: removed, as a gone autoresponder's.
    {"NoRecordedAutoresponder", {}, true, {{"localhost", "u", {kFirst}, true}}, {0, 0, 0, 0}, false, std::nullopt},
    // A shared folder of an older version, without a record: it follows the shared account
    // of its mailbox; with none (another mailbox, or an unshared account), it goes as before.
    {"OlderSharedFolderSameMailbox", {}, false, {{"localhost", "u", {kFirst}, true}}, kFormer, false, std::nullopt},
    {"OlderSharedFolderAnotherMailbox", {}, false, {{"localhost", "v", {kFirst}, true}}, {0, 0, 0, 0}, false,
     std::nullopt},
    {"OlderSharedFolderUnsharedAccount", {}, false, {{"localhost", "u", {kFirst}, false}}, {0, 0, 0, 0}, false,
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, InboxFolderFollowTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A commit left unfinished in the former folder, whose staged reply cannot reach its
// folder yet (a file stands where the folder belongs): the folder is neither followed nor
// removed, and its autoresponder's account waits; once the way is clear, the commit is
// finished first (its reply reaches the outbox) and then the folder follows.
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

  // A gone autoresponder's folder has no account to hold back.
  const bool gone = !GetParam().former && GetParam().last == Holds{};
  std::vector<CAccountInfo> accounts = Accounts();
  Prepare(accounts);
  EXPECT_EQ(accounts.back().IsActive, gone ? 1 : 0);
  EXPECT_EQ(HoldsOf(former_), kFormer);
  EXPECT_TRUE(fs::exists(former_ / ".Committing" / "b1-m.plan"));
  EXPECT_EQ(HoldsOf(accounts.back().AccountFolder), Holds{});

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

}  // namespace
