// The clean-up against dovecot on loopback: trashed messages found by their prefix and
// removed on the server, their files deleted only once QUIT committed the deletions,
// a renumbered maildrop, a maildrop over the listing bound, files that name no message
// there, and accounts that need no connection; against a scripted server whose QUIT
// answer never comes or comes late, or that sends lines nobody asked for; and after a
// download that met a full disk (a small tmpfs in a mount namespace of the test's own).
#include "Quillora/engine/cleanup/CleanUpPass.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/engine/cleanup/CleanUpTestSupport.h"

namespace receive_test {
namespace {

class CleanUpPassTest : public CleanUpTest {};

// The log settings hold for a whole clean-up step, from its start: a change made between
// two passes shows in the second.
TEST_F(CleanUpPassTest, TheLogSettingsOfTheStepAreThoseAtItsStart) {
  StartServer();
  std::map<int, fs::path> inbox = DeliverAndDownload(3);
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE(number);
    const int errorsOnly = number == 2 ? 1 : 0;
    WriteIntSetting(errorsOnly, "Service", "LogErrorsOnly");
    TrashFile(inbox.at(number));
    const int before = CountInLog("Deleted 1 message(s).");
    ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
    EXPECT_EQ(CountInLog("Deleted 1 message(s)."), before + 1 - errorsOnly) << LogText();
  }
  EXPECT_TRUE(MessageFiles(Trash()).empty());
}

TEST_F(CleanUpPassTest, TrashedMessagesAreRemovedFromTheServerAndTheirFilesOnlyAfterQuit) {
  StartServer();
  std::map<int, fs::path> inbox = DeliverAndDownload(3);
  const std::vector<std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 3u);
  TrashFile(inbox.at(3), true);  // a second file of message 3
  TrashFile(inbox.at(1));
  TrashFile(inbox.at(3));
  // No downloaded message: it names no message to delete, and says so.
  const fs::path outsider = Inbox() / "outsider.eml";
  std::ofstream(outsider, std::ios::binary) << "From: x@example.com\r\nSubject: Outsider\r\n\r\nhi\r\n";
  TrashFile(outsider);

  ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), (std::vector<std::string>{uids[1]}));
  EXPECT_EQ(Codes(), (std::vector<int>{13, 13}));
  EXPECT_EQ(MessageFiles(Trash()).size(), 1u);  // the second file of message 3
  EXPECT_EQ(CountInLog("[WARNING]"), 1) << LogText();
  EXPECT_EQ(CountInLog("The trashed message \"Outsider\" from x@example.com names no message on the POP3 server "
                       "\"127.0.0.1\" (it has no X-Vek-Msg-ID header): it cannot be removed from the server and "
                       "stays there."),
            1)
      << LogText();
  EXPECT_EQ(CountInLog("Connecting to the POP3 server \"127.0.0.1\" to clean up."), 1);
  EXPECT_EQ(CountInLog("Super! Removed the message without comparing with each one on the server."), 2);
  EXPECT_EQ(CountInLog("Deleted 2 message(s)."), 1);

  // Its message is gone from the server now: the file goes without a deletion there.
  ASSERT_EQ(CleanUpAll({account_}), 1);
  EXPECT_TRUE(MessageFiles(Trash()).empty());
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(CountInLog("Deleted 0 message(s)."), 1);
  EXPECT_EQ(server_->MessageCount(), 1u);
}

// A copy written from a changed message may begin with other fields: its UID is read from
// its header block. Where the first line is the UID line, a UID field further down (the
// sender's own) names nothing.
TEST_F(CleanUpPassTest, AUidAnywhereInTheHeaderBlockNamesTheMessageUnlessTheFirstLineDoes) {
  StartServer();
  DeliverAndDownload(3);
  const std::vector<std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 3u);
  fs::create_directories(Inbox());
  const fs::path written = Inbox() / "written.eml";
  std::ofstream(written, std::ios::binary)
      << "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 7bit\r\nX-Vek-Msg-ID: " << uids[1]
      << "\r\nX-Vek-Pop3MessageNumber: 2\r\nFrom: ann@example.com\r\n\r\nbody\r\n";
  const fs::path forged = Inbox() / "forged.eml";
  std::ofstream(forged, std::ios::binary) << FormatDownloadPrefix(uids[2], 3) << "From: ann@example.com\nX-Vek-Msg-ID: "
                                          << uids[0] << "\n\nbody\n";
  TrashFile(written);
  TrashFile(forged);

  ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), (std::vector<std::string>{uids[0]}));
  EXPECT_EQ(CountInLog("Deleted 2 message(s)."), 1) << LogText();
  EXPECT_TRUE(MessageFiles(Trash()).empty());
}

// The same copy back in a folder of its own mailbox, the mark taken off: its UID names this
// maildrop's message again, which is found without its number and deleted; the rest of
// the file is as it was downloaded.
TEST_F(CleanUpPassTest, AMessageUnmarkedOnItsWayHomeIsDeletedHere) {
  StartServer();
  const std::map<int, fs::path> files = DeliverAndDownload(2);
  const std::vector<std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 2u);
  const std::string downloaded = private_mounts::ReadWhole(files.at(2));
  ASSERT_TRUE(MarkFromAnotherMailbox(files.at(2).string(), "127.0.0.1", DovecotPop3::kUser)) << GetLastErrorText();
  ASSERT_TRUE(UnmarkFromAnotherMailbox(files.at(2).string())) << GetLastErrorText();
  ASSERT_TRUE(UnmarkFromAnotherMailbox(files.at(2).string())) << "an unmarked file stays as it is";
  std::string uid;
  int number = -1;
  ASSERT_TRUE(ReadDownloadPrefix(files.at(2).string(), uid, number));
  EXPECT_EQ(uid, uids[1]);
  EXPECT_EQ(number, 0);
  const std::string unmarked = private_mounts::ReadWhole(files.at(2));
  const auto body = [](const std::string& text) { return text.substr(text.find("\r\n\r\n")); };
  EXPECT_EQ(body(unmarked), body(downloaded));
  TrashFile(files.at(2));

  ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), (std::vector<std::string>{uids[0]}));
  EXPECT_EQ(CountInLog("Deleted 1 message(s)."), 1) << LogText();
  EXPECT_TRUE(MessageFiles(Trash()).empty());
}

TEST_F(CleanUpPassTest, AMessageRenumberedByAnotherClientIsFoundByItsIdentifier) {
  StartServer();
  std::map<int, fs::path> inbox = DeliverAndDownload(3);
  const std::vector<std::string> uids = ServerUids(server_->Port());
  TrashFile(inbox.at(3));
  {
    ::CPopMessageReceiver other;
    other.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server_->Port(), 20);
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.DeleteMessage(1));
    other.Disconnect();
  }

  ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), (std::vector<std::string>{uids[1]}));
  EXPECT_EQ(CountInLog("Super!"), 0);
  EXPECT_EQ(CountInLog("Deleted 1 message(s)."), 1);
  EXPECT_TRUE(MessageFiles(Trash()).empty());
}

TEST_F(CleanUpPassTest, AnAccountWithNothingTrashedOrSwitchedOffCostsNoConnection) {
  CAccountInfo nothingTrashed = account_;
  nothingTrashed.HostAddress = "127.0.0.1";
  WriteIntSetting(static_cast<int32_t>(mail_peers::FreePort()), "Service", "Pop3Port");
  CAccountInfo off = account_;
  off.IsActive = 0;
  off.AccountFolder = (fs::path(GetAppDataFolder()) / "Mail/Inbox/off").string();
  fs::create_directories(off.AccountFolder + "/.Trash/1");
  std::ofstream(off.AccountFolder + "/.Trash/1/1.eml") << "X-Vek-Msg-ID: abc\r\n\r\n";

  EXPECT_EQ(CleanUpAll({nothingTrashed, off}), 1);
  EXPECT_EQ(CountInLog("Connecting to the POP3 server"), 0);
  EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();
  EXPECT_TRUE(fs::is_directory(Trash()));
  EXPECT_EQ(MessageFiles(off.AccountFolder + "/.Trash").size(), 1u);

  SetServerStopRequested(true);
  EXPECT_EQ(CleanUpAll({nothingTrashed}), 0);
}

TEST_F(CleanUpPassTest, OnlyAnAcceptedQuitLetsTheTrashedFilesGo) {
  // The server's DELE answers count for nothing until its QUIT answer: a server that
  // drops the connection after the first DELE, or a stop while QUIT's answer is awaited,
  // keeps every file; an answer that takes three seconds is awaited.
  struct Case {
    const char* mode;
    bool stopAtQuit;
    int deleted;
  };
  const Case cases[] = {{"drop-after-dele", false, 0}, {"slow-quit", true, 0}, {"slow-quit", false, 2}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.mode) + (test.stopAtQuit ? ", stop at QUIT" : ""));
    SetUp();
    StartHostileServer(test.mode);
    ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
    std::vector<fs::path> inbox = MessageFiles(Inbox());
    ASSERT_EQ(inbox.size(), 3u);
    TrashFile(inbox[0]);
    TrashFile(inbox[1]);
    sink_.TakeAll();
    // The download's session ended with a QUIT already; the clean-up's is the second.
    std::thread stopper([&] {
      if (test.stopAtQuit && hostile_->WaitFor("C: QUIT", 2)) SetServerStopRequested(true);
    });
    CleanUpAll({account_});
    stopper.join();
    EXPECT_EQ(MessageFiles(Trash()).size(), 2u - test.deleted) << LogText();
    EXPECT_EQ(Codes(), std::vector<int>(test.deleted, 13));
    EXPECT_EQ(CountInLog("Deleted " + std::to_string(test.deleted) + " message(s)."), 1) << LogText();
    TearDown();
  }
}

// Octets after a complete answer put every later answer one behind: neither a stale
// "+OK" taken for the answer to QUIT nor a DELE answer met after them counts, so every
// trashed file stays, nothing is deleted on the server, and the account fails.
TEST_F(CleanUpPassTest, OctetsNobodyAskedForCommitNoDeletion) {
  for (const char* mode : {"extra-after-stat", "extra-after-dele"}) {
    SCOPED_TRACE(mode);
    SetUp();
    StartHostileServer(mode);
    for (const auto& [uid, number] : {std::pair<const char*, int>{"uid-one", 1}, {"uid-two", 2}}) {
      const fs::path file = Inbox() / (std::string(uid) + ".eml");
      fs::create_directories(Inbox());
      std::ofstream(file, std::ios::binary) << "X-Vek-Msg-ID: " << uid << "\r\nX-Vek-Pop3MessageNumber: " << number
                                            << "\r\nSubject: trashed\r\n\r\nbody\r\n";
      TrashFile(file);
    }
    ASSERT_EQ(CleanUpAll({account_}), 1);
    EXPECT_EQ(MessageFiles(Trash()).size(), 2u) << LogText();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(hostile_->Count("C: QUIT"), 0) << hostile_->Log();
    EXPECT_EQ(hostile_->Count("COMMITTED 0") + hostile_->Count("COMMITTED 1") + hostile_->Count("COMMITTED 2"), 0);
    EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
    TearDown();
  }
}

// Of a maildrop over the bound of one listing, the clean-up lists the trashed messages,
// wherever they are in it, a copy that another name of the mailbox handed on (marked) by
// its UID without the mark; one that another client deleted meanwhile is plainly gone.
TEST_F(CleanUpPassTest, TrashedMessagesBeyondTheListingBoundAreFound) {
  StartServer();
  for (int i = 1; i <= 25; ++i)
    server_->Deliver(std::to_string(100 + i), Message("ann@example.com", "m" + std::to_string(i), "x\n"));
  const std::vector<std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 25u);
  {
    const ListingBound bound(10);
    for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
    // The last five.
    const std::vector<std::string> trashed(uids.end() - 5, uids.end());
    for (const fs::path& file : MessageFiles(Inbox())) {
      std::string uid;
      int number = 0;
      ASSERT_TRUE(ReadDownloadPrefix(file.string(), uid, number));
      if (std::find(trashed.begin(), trashed.end(), uid) == trashed.end()) continue;
      if (uid == trashed.front()) {
        ASSERT_TRUE(MarkFromAnotherMailbox(file.string(), "localhost", DovecotPop3::kUser));
      }
      TrashFile(file);
    }
    ASSERT_EQ(MessageFiles(Trash()).size(), 5u);
    ::CPopMessageReceiver other;
    other.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server_->Port(), 20);
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.DeleteMessage(25));
    other.Disconnect();
    ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
  }
  EXPECT_TRUE(MessageFiles(Trash()).empty()) << LogText();
  EXPECT_EQ(CountInLog("Deleted 4 message(s)."), 1) << LogText();
  EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();
  EXPECT_EQ(ServerUids(server_->Port()), std::vector<std::string>(uids.begin(), uids.end() - 5));
}

// The disk of the inbox folders full before a mailbox's first download: its store of
// known UIDs cannot be made, which the download's one error line says. The clean-up of
// the same pass, with nothing trashed, has nothing to do there and adds no second line.
TEST_F(CleanUpPassTest, AfterADownloadThatMetAFullDiskTheCleanUpAddsNoLine) {
  test_home::Root();
  std::string reason;
  const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
  if (place == private_mounts::Place::Unavailable) GTEST_SKIP() << reason;
  if (place == private_mounts::Place::RanOutside) return;
  StartServer();
  server_->Deliver("1", Message("ann@example.com", "m1", "body\n"));
  private_mounts::SmallDisk disk(Inbox().parent_path(), 256);
  ASSERT_TRUE(disk.Mounted()) << disk.Failure();
  disk.Fill();

  EXPECT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(CleanUpAll({account_}), 1);
  EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
  EXPECT_EQ(CountInLog("There is not enough space on the disk."), 1) << LogText();
  EXPECT_EQ(CountInLog("Connecting to the POP3 server"), 0) << LogText();
}

}  // namespace
}  // namespace receive_test
