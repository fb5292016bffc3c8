// An answered message waits on the server for the other accounts that read its mailbox
// and have not downloaded it yet, up to the bound of time since each last reached its
// server; against dovecot on loopback, whose mailbox account X (reader@127.0.0.1) cleans
// up while account Y (autoresponder "Billing") reads, or may read, the same one, or while
// an inbox folder that no account reads now holds the share of autoresponders away.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "Quillora/engine/cleanup/CleanUpPass.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/receive/KeptAside.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "tests/Quillora/engine/cleanup/CleanUpTestSupport.h"

namespace receive_test {
namespace {

using std::chrono::hours;

class SharedMailboxTest : public CleanUpTest {
 protected:
  // Another account of its own inbox folder, as an autoresponder that does not share X's.
  CAccountInfo Reader(const std::string& server, const std::string& login) const {
    CAccountInfo reader = account_;
    reader.HostAddress = server;
    reader.LoginName = login;
    reader.ListNames = "Billing";
    reader.AccountFolder = account_.AccountFolder + " - {5d0c9a7e-3b1f-4e2a-9c8d-7f6e5d4c3b2a}";
    return reader;
  }
  // The UIDs the account has downloaded.
  static void Know(const CAccountInfo& account, const std::vector<std::string>& uids) {
    fs::create_directories(account.AccountFolder);
    CUidlStore store((fs::path(account.AccountFolder) / "UIDL.DAT").string(), false);
    for (const std::string& uid : uids) store.GetAt(store.AddRecord()).SetUidl(uid);
  }
  // The notes of the account's downloads (ServerReach.h): it took everything its server
  // listed; it got its server's listing, however much it then took.
  static fs::path ReachedFile(const CAccountInfo& account) { return fs::path(account.AccountFolder) / ".LastReached"; }
  static fs::path ListedFile(const CAccountInfo& account) { return fs::path(account.AccountFolder) / ".LastListed"; }
  // The note made that long ago (to the nanosecond, as the trashed copies' times: 0 is
  // after they were made).
  static void Noted(const fs::path& note, hours ago) {
    fs::create_directories(note.parent_path());
    std::ofstream(note).put('\n');
    const auto then = std::chrono::system_clock::now().time_since_epoch() - ago;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(then);
    const timespec time{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(then - seconds).count())};
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), times, 0), 0);
  }
  // The account last took everything its server listed that long ago.
  static void Reached(const CAccountInfo& account, hours ago) { Noted(ReachedFile(account), ago); }
  static hours Age(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return hours::max();
    return std::chrono::duration_cast<hours>(std::chrono::system_clock::now() -
                                             std::chrono::system_clock::from_time_t(status.st_mtime));
  }
  // Delivers and downloads the messages; the first `trashed` are answered and trashed. Their
  // UIDs in number order.
  std::vector<std::string> AnswerAndTrash(int count, int trashed) {
    const std::map<int, fs::path> files = DeliverAndDownload(count);
    for (int number = 1; number <= trashed; ++number) TrashFile(files.at(number));
    return ServerUids(server_->Port());
  }
  static std::string WaitLine(int count, const std::string& through) {
    return std::to_string(count) +
           " answered message(s) stay on the POP3 server \"127.0.0.1\" for autoresponder(s) Billing, which read the "
           "same mailbox through \"" +
           through + "\" and have not downloaded them yet.";
  }
};

// What Y knows of the maildrop.
enum class Knows { Nothing, TheTrashed, AnUntrashedMessage, AnotherMaildropsUids };

struct ReaderRow {
  const char* name;
  const char* server;
  const char* login;
  int active;
  Knows knows;
  int hoursAway;  // since Y last took what its server listed (0: after the answers); -1 never
  bool waits;     // X's trashed messages stay on the server
  int hoursSinceListed = -1;  // since Y last got its server's listing, taking less; -1 never
};

const ReaderRow kReaderRows[] = {
    {"OfTheSameNameThatKnowsThem", "127.0.0.1", DovecotPop3::kUser, 1, Knows::TheTrashed, -1, false},
    {"OfAnotherNameWhoseUidsTheListingHolds", "localhost", DovecotPop3::kUser, 1, Knows::AnUntrashedMessage, -1, true},
    // Listed its server after the answers and did not take them: another maildrop.
    {"OfAnotherNameWhoseUidsTheListingLacks", "localhost", DovecotPop3::kUser, 1, Knows::AnotherMaildropsUids, 0,
     false},
    // Never took a listing (a name that does not resolve yet, a password mistyped): it may
    // read this maildrop.
    {"OfAnotherNameThatNeverListed", "localhost", DovecotPop3::kUser, 1, Knows::Nothing, -1, true},
    // Turned off, or out of its hours: it reads the mailbox all the same.
    {"OffNow", "127.0.0.1", DovecotPop3::kUser, 0, Knows::Nothing, -1, true},
    {"OfAnotherLogin", "127.0.0.1", DovecotPop3::kSecondUser, 1, Knows::Nothing, -1, false},
    // The login in other letter case, away for a little less than the bound.
    {"AwayWithinTheBound", "127.0.0.1", "READER", 1, Knows::Nothing, 71, true},
    {"AwayBeyondTheBound", "127.0.0.1", DovecotPop3::kUser, 1, Knows::Nothing, 73, false},
    // Took everything listed four days ago, and reached its server since, taking less (a
    // maildrop over the bound of one listing, a message that failed): it is not away.
    {"TookEverythingLongAgoButReachedItsServerOfLate", "127.0.0.1", DovecotPop3::kUser, 1, Knows::Nothing, 96, true,
     1},
    // Reached its server after the answers without taking everything: that tells nothing of
    // its maildrop.
    {"OfAnotherNameThatListedWithoutTakingEverything", "localhost", DovecotPop3::kUser, 1, Knows::AnotherMaildropsUids,
     -1, true, 0},
};

void PrintTo(const ReaderRow& row, std::ostream* out) { *out << row.name; }

class OtherReaderTest : public SharedMailboxTest, public ::testing::WithParamInterface<ReaderRow> {};

// Eleven of twelve messages answered: whether they wait for Y.
TEST_P(OtherReaderTest, HoldsTheAnsweredMessagesOnlyWhenItReadsTheMailboxAndWasReachedOfLate) {
  const ReaderRow& row = GetParam();
  StartServer();
  const std::vector<std::string> uids = AnswerAndTrash(12, 11);
  ASSERT_EQ(uids.size(), 12u);
  CAccountInfo y = Reader(row.server, row.login);
  y.IsActive = row.active;
  switch (row.knows) {
    case Knows::Nothing:
      break;
    case Knows::TheTrashed:
      Know(y, std::vector<std::string>(uids.begin(), uids.end() - 1));
      break;
    case Knows::AnUntrashedMessage:
      Know(y, {uids.back()});
      break;
    case Knows::AnotherMaildropsUids:
      Know(y, {"00000001elsewhere", "00000002elsewhere"});
      break;
  }
  if (row.hoursAway >= 0) Reached(y, hours(row.hoursAway));
  if (row.hoursSinceListed >= 0) Noted(ListedFile(y), hours(row.hoursSinceListed));

  ASSERT_EQ(CleanUpAll({account_, y}), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), row.waits ? uids : std::vector<std::string>{uids.back()}) << LogText();
  EXPECT_EQ(MessageFiles(Trash()).size(), row.waits ? 11u : 0u);
  EXPECT_EQ(CountInLog(WaitLine(11, row.server)), row.waits ? 1 : 0) << LogText();
  const bool warned = row.hoursAway > 72 && (row.hoursSinceListed < 0 || row.hoursSinceListed > 72);
  EXPECT_EQ(CountInLog("[WARNING]"), warned ? 1 : 0) << LogText();
  // Ten of the eleven subjects named, in the order of the trash, then a count.
  const std::regex warning(
      R"(Autoresponder\(s\) Billing, which read this mailbox too \(server "127\.0\.0\.1", login "reader"\), have not )"
      R"(reached their server for 3 days: the answered message\(s\) ("m\d+", ){9}"m\d+" and 1 more no longer wait for )"
      R"(them and are deleted from the POP3 server "127\.0\.0\.1", so they will not answer them\.)");
  EXPECT_EQ(std::regex_search(LogText(), warning), warned) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Rows, OtherReaderTest, ::testing::ValuesIn(kReaderRows),
                         [](const auto& test) { return std::string(test.param.name); });

// Y, whose folder holds nothing yet, has not downloaded the answered message: it waits for
// Y, and goes at the first clean-up after Y's download, which notes that Y took what its
// server listed.
TEST_F(SharedMailboxTest, AnAnsweredMessageGoesOnceTheOtherReaderHasDownloadedIt) {
  StartServer();
  const std::vector<std::string> uids = AnswerAndTrash(2, 1);
  ASSERT_EQ(uids.size(), 2u);
  const CAccountInfo y = Reader("127.0.0.1", DovecotPop3::kUser);

  ASSERT_EQ(CleanUpAll({account_, y}), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), uids);
  EXPECT_EQ(MessageFiles(Trash()).size(), 1u);
  EXPECT_EQ(CountInLog(WaitLine(1, "127.0.0.1")), 1) << LogText();
  EXPECT_FALSE(fs::exists(ReachedFile(y))) << "a clean-up notes no download";

  ASSERT_EQ(ReceiveAll({y}), 1) << LogText();
  ASSERT_EQ(MessageFiles(y.AccountFolder).size(), 2u);
  EXPECT_LT(Age(ReachedFile(y)), hours(1));
  ASSERT_EQ(CleanUpAll({account_, y}), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), std::vector<std::string>{uids[1]}) << LogText();
  EXPECT_TRUE(MessageFiles(Trash()).empty());
  EXPECT_EQ(CountInLog(WaitLine(1, "127.0.0.1")), 1) << LogText();
  EXPECT_EQ(CountInLog("[WARNING]") + CountInLog("[ERROR]"), 0) << LogText();
}

// Y reads the mailbox at every pass, but it holds more messages than one listing keeps: no
// download of Y takes everything its server lists, and Y last did four days ago. Each
// download still reaches the server: the answered messages Y has not taken yet wait for
// it, and nothing says Y is away.
TEST_F(SharedMailboxTest, AReaderOverTheListingBoundIsWaitedForWhileItReachesItsServer) {
  StartServer();
  const std::map<int, fs::path> files = DeliverAndDownload(12);
  // X answered the first message and the eleventh.
  TrashFile(files.at(1));
  TrashFile(files.at(11));
  const std::vector<std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 12u);
  const CAccountInfo y = Reader("127.0.0.1", DovecotPop3::kUser);
  Reached(y, hours(96));

  {
    const ListingBound bound(10);
    // Y's listing keeps the first ten of the twelve.
    ASSERT_EQ(ReceiveAll({y}), 1) << LogText();
    ASSERT_EQ(MessageFiles(y.AccountFolder).size(), 10u) << LogText();
    EXPECT_GT(Age(ReachedFile(y)), hours(95)) << "a listing in part is no taking of everything";
    EXPECT_LT(Age(ListedFile(y)), hours(1));
    ASSERT_EQ(CleanUpAll({account_, y}), 1) << LogText();
  }
  const std::vector<std::string> left(uids.begin() + 1, uids.end());
  EXPECT_EQ(ServerUids(server_->Port()), left) << LogText();
  EXPECT_EQ(MessageFiles(Trash()).size(), 1u);
  EXPECT_EQ(CountInLog(WaitLine(1, "127.0.0.1")), 1) << LogText();
  EXPECT_EQ(CountInLog("have not reached their server"), 0) << LogText();
}

// What the record of an inbox folder that no account reads says of its autoresponders.
// The last two: it names nobody (its desk reads another mailbox now), and its list of owed
// messages owes the desk X's answered message, or another message only.
enum class Record {
  NamesADeskAway,
  NamesADeskThatReadsThisLoginNow,
  NamesNoDeskThatExists,
  Unreadable,
  OwesADeskAwayTheMessage,
  OwesADeskAwayAnotherMessage,
};

struct AbsentRow {
  const char* name;
  const char* login;  // the folder's: "<login>@127.0.0.1 - {GUID}"
  Record record;
  bool keptAside;  // the mark of KeptAside.h was written (it may fail: a folder it cannot be written in)
  bool knowsThem;  // its store knows X's answered message
  int hoursAway;   // since the folder last took what its server listed
  bool waits;
};

const AbsentRow kAbsentRows[] = {
    {"KeptAsideOfADeskAway", DovecotPop3::kUser, Record::NamesADeskAway, true, false, 1, true},
    {"NotMarkedOfADeskAway", DovecotPop3::kUser, Record::NamesADeskAway, false, false, 1, true},
    {"NotMarkedOfADeskAwayBeyondTheBound", DovecotPop3::kUser, Record::NamesADeskAway, false, false, 73, false},
    {"NotMarkedOfADeskThatReadsThisLoginNow", DovecotPop3::kUser, Record::NamesADeskThatReadsThisLoginNow, false, false,
     1, false},
    {"NotMarkedOfNoDeskThatExists", DovecotPop3::kUser, Record::NamesNoDeskThatExists, false, false, 1, false},
    {"WithARecordThatCannotBeRead", DovecotPop3::kUser, Record::Unreadable, false, false, 1, true},
    {"WithARecordThatCannotBeReadThatKnowsThem", DovecotPop3::kUser, Record::Unreadable, false, true, 1, false},
    // Whose it is cannot be told: it is waited for however long it has been away.
    {"WithARecordThatCannotBeReadBeyondTheBound", DovecotPop3::kUser, Record::Unreadable, false, false, 73, true},
    {"WithARecordThatCannotBeReadOfAnotherLogin", DovecotPop3::kSecondUser, Record::Unreadable, false, false, 1,
     false},
    {"ListOwingADeskAwayTheMessage", DovecotPop3::kUser, Record::OwesADeskAwayTheMessage, true, false, 1, true},
    {"ListOwingADeskAwayAnotherMessage", DovecotPop3::kUser, Record::OwesADeskAwayAnotherMessage, true, false, 1,
     false},
};

void PrintTo(const AbsentRow& row, std::ostream* out) { *out << row.name; }

class AbsentReaderTest : public SharedMailboxTest, public ::testing::WithParamInterface<AbsentRow> {};

// H (autoresponder "Hello") read the mailbox through a folder of its own, and reads another
// login now (the user moved it for a while, or mistyped its login); its former folder,
// which no account reads, holds H's share of the mailbox: X's answered message waits on
// the server for it, whether or not the folder could be marked kept aside, and when its
// record cannot be read, as the share of whoever read it last.
TEST_P(AbsentReaderTest, AFolderNoAccountReadsHoldsTheShareOfItsAutorespondersAway) {
  const AbsentRow& row = GetParam();
  constexpr const char* kHelloGuid = "{8e1f2a3b-4c5d-4e6f-9a0b-1c2d3e4f5a6b}";
  StartServer();
  const std::vector<std::string> uids = AnswerAndTrash(2, 1);
  ASSERT_EQ(uids.size(), 2u);
  const fs::path inbox = fs::path(account_.AccountFolder).parent_path();
  CAccountInfo former;
  former.HostAddress = "127.0.0.1";
  former.LoginName = row.login;
  former.ListGuids = {kHelloGuid};
  former.AccountFolder = (inbox / (std::string(row.login) + "@127.0.0.1 - " + kHelloGuid)).string();
  CAccountInfo hello = former;
  hello.ListNames = "Hello";
  const bool backOnThisLogin = row.record == Record::NamesADeskThatReadsThisLoginNow;
  hello.LoginName = backOnThisLogin ? DovecotPop3::kUser : DovecotPop3::kSecondUser;
  hello.HostAddress = backOnThisLogin ? "localhost" : "127.0.0.1";
  hello.AccountFolder = (inbox / (hello.LoginName + "@" + hello.HostAddress + " - " + kHelloGuid)).string();
  hello.IsActive = 1;
  Know(former, row.knowsThem ? std::vector<std::string>{uids.front()} : std::vector<std::string>{});
  // H, back on this login under another name, has downloaded the message there.
  if (backOnThisLogin) Know(hello, {uids.front()});
  ASSERT_NO_THROW(WriteInboxFolderRecord(former));
  if (row.record == Record::Unreadable) {
    // A directory where the record goes: it is there, and cannot be read.
    fs::remove(fs::path(former.AccountFolder) / kInboxFolderRecordName);
    fs::create_directory(fs::path(former.AccountFolder) / kInboxFolderRecordName);
  }
  if (row.record == Record::OwesADeskAwayTheMessage || row.record == Record::OwesADeskAwayAnotherMessage) {
    InboxFolderRecord nobody{former.HostAddress, former.LoginName, {}, true};
    ASSERT_NO_THROW(WriteInboxFolderRecord(former.AccountFolder, nobody));
    const std::string owedUid = row.record == Record::OwesADeskAwayTheMessage ? uids.front() : "not-on-the-server";
    ASSERT_NO_THROW(WriteOwedUids(former.AccountFolder, {{StoredUidlForm(owedUid), {kHelloGuid}}}));
  }
  if (row.keptAside) {
    ASSERT_TRUE(MarkKeptAside(former.AccountFolder));
  }
  Reached(former, hours(row.hoursAway));
  std::vector<CAccountInfo> accounts = {account_};
  if (row.record != Record::NamesNoDeskThatExists) accounts.push_back(hello);

  ASSERT_EQ(CleanUpAll(accounts), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), row.waits ? uids : std::vector<std::string>{uids.back()}) << LogText();
  EXPECT_EQ(MessageFiles(Trash()).size(), row.waits ? 1u : 0u);
  const std::string who = row.record == Record::Unreadable
                              ? "of the inbox folder \"" + former.AccountFolder +
                                    "\" (whose record of autoresponders cannot be read)"
                              : std::string(kHelloGuid) + " (away from this mailbox; their former inbox folder \"" +
                                    former.AccountFolder + "\")";
  EXPECT_EQ(CountInLog("1 answered message(s) stay on the POP3 server \"127.0.0.1\" for autoresponder(s) " + who +
                       ", which read the same mailbox through \"127.0.0.1\" and have not downloaded them yet."),
            row.waits ? 1 : 0)
      << LogText();
  const bool warned = row.hoursAway > 72 && !row.waits;
  EXPECT_EQ(CountInLog("Autoresponder(s) " + who + ", which read this mailbox too (server \"127.0.0.1\", login \"" +
                       row.login + "\"), have not reached their server for 3 days: the answered message(s) \"m1\" no "
                       "longer wait for them"),
            warned ? 1 : 0)
      << LogText();
  EXPECT_EQ(CountInLog("[WARNING]"), warned ? 1 : 0) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Rows, AbsentReaderTest, ::testing::ValuesIn(kAbsentRows),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace receive_test
