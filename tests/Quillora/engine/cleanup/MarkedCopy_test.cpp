// Trashed copies marked as from another mailbox: deleted only where the message listed
// under their UID is proven to be theirs. Against dovecot on loopback with two maildrops
// that give the same UIDs (pop3_uidl_format "%08Xu": each maildrop counts from 1), and
// against the scripted server, which may withhold every header block.
#include <fstream>

#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/cleanup/CleanUpPass.h"
#include "tests/Quillora/engine/cleanup/CleanUpTestSupport.h"

namespace receive_test {
namespace {

// Whose message the trashed copy is.
enum class Copy { OfThisMaildrop, OfTheOtherMaildrop, NoLongerListed };

struct MarkedRow {
  const char* name;
  Copy copy;
  // The mailbox its mark names.
  const char* server;
  const char* login;
  // Whether the clean-up deletes the maildrop's message 1, and whether it says that message
  // is another one.
  bool deleted;
  bool anotherMessage;
};

const MarkedRow kMarkedRows[] = {
    // Another name of the same mailbox, the login as the other folder's account wrote it.
    {"TheSameMailboxUnderAnotherName", Copy::OfThisMaildrop, "localhost", "READER", true, false},
    {"AnotherMaildropsMessageUnderTheSameUid", Copy::OfTheOtherMaildrop, "pop.example.net", DovecotPop3::kUser, false,
     true},
    // The very message of this maildrop: only the login tells that its mark is another's.
    {"AMarkOfAnotherLogin", Copy::OfThisMaildrop, "127.0.0.1", DovecotPop3::kSecondUser, false, false},
    {"AUidNoLongerListed", Copy::NoLongerListed, "localhost", DovecotPop3::kUser, false, false},
};

void PrintTo(const MarkedRow& row, std::ostream* out) { *out << row.name; }

class MarkedCopyTest : public CleanUpTest, public ::testing::WithParamInterface<MarkedRow> {};

TEST_P(MarkedCopyTest, IsDeletedOnlyWhereTheListedMessageHasItsHeaderBlock) {
  const MarkedRow& row = GetParam();
  StartServer("%08Xu");
  server_->DeliverToSecond("1", Message("bob@example.net", "elsewhere", "another body\n"));
  const std::map<int, fs::path> files = DeliverAndDownload(2);
  const std::vector<std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 2u);
  fs::path copy = files.at(1);
  if (row.copy == Copy::OfTheOtherMaildrop) {
    CAccountInfo second = account_;
    second.LoginName = DovecotPop3::kSecondUser;
    second.AccountFolder = (fs::path(GetAppDataFolder()) / "Mail/Inbox/second-reader@127.0.0.1").string();
    ASSERT_EQ(ReceiveAll({second}), 1) << LogText();
    sink_.TakeAll();
    const std::vector<fs::path> theirs = MessageFiles(second.AccountFolder);
    ASSERT_EQ(theirs.size(), 1u);
    ASSERT_EQ(FileUid(theirs[0]), uids[0]) << "the two maildrops give the same UIDs";
    copy = theirs[0];
  }
  if (row.copy == Copy::NoLongerListed) {
    ::CPopMessageReceiver other;
    other.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server_->Port(), 20);
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.DeleteMessage(1));
    other.Disconnect();
  }
  ASSERT_TRUE(MarkFromAnotherMailbox(copy.string(), row.server, row.login)) << GetLastErrorText();
  // Handed on once more, to a folder of this very mailbox: it names the first one still.
  ASSERT_TRUE(MarkFromAnotherMailbox(copy.string(), "127.0.0.1", DovecotPop3::kUser));
  ASSERT_TRUE(WriteAnswerBy(copy.string(), {"{0b7c4d2e-1f3a-4b5c-8d9e-0a1b2c3d4e5f}"})) << GetLastErrorText();
  TrashFile(copy);

  ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
  const bool gone = row.deleted || row.copy == Copy::NoLongerListed;
  EXPECT_EQ(ServerUids(server_->Port()), gone ? std::vector<std::string>{uids[1]} : uids) << LogText();
  EXPECT_EQ(server_->SecondMessageCount(), 1u);
  EXPECT_TRUE(MessageFiles(Trash()).empty()) << "the copy goes whether or not its message did";
  EXPECT_EQ(Codes(), std::vector<int>(row.deleted ? 1 : 0, 13));
  EXPECT_EQ(CountInLog("The answered message \"elsewhere\" came from another mailbox: the message with the same UID "
                       "on the POP3 server \"127.0.0.1\" is another one and stays there. Only the copy is deleted."),
            row.anotherMessage ? 1 : 0)
      << LogText();
  EXPECT_EQ(CountInLog("[WARNING]") + CountInLog("[ERROR]"), 0) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Rows, MarkedCopyTest, ::testing::ValuesIn(kMarkedRows),
                         [](const auto& test) { return std::string(test.param.name); });

class WithheldHeaderBlockTest : public CleanUpTest {};

// The scripted server's message 1 as a copy that another name of its mailbox handed on.
// Where RETR stands in for a refused TOP, its head is compared and the message deleted;
// where both are refused nothing proves it, and the copy waits with its message on the
// server.
TEST_F(WithheldHeaderBlockTest, AMarkedCopyWaitsWhileTheServerGivesNoHeaderBlock) {
  for (const auto& [mode, deleted] : {std::pair<const char*, bool>{"no-top", true}, {"no-top-no-retr", false}}) {
    SCOPED_TRACE(mode);
    SetUp();
    StartHostileServer(mode);
    fs::create_directories(Inbox());
    const fs::path copy = Inbox() / "handed-on.eml";
    std::ofstream(copy, std::ios::binary)
        << FormatDownloadPrefix(std::string(kOtherMailboxMark) + "uid-one server localhost login reader", 0)
        << "From: sender1@example.com\nTo: reader@example.com\nSubject: message 1\n"
           "Message-ID: <1@hostile.example.com>\n\nbody of message 1\n";
    TrashFile(copy);

    ASSERT_EQ(CleanUpAll({account_}), 1) << LogText();
    EXPECT_EQ(hostile_->Count("C: RETR 1"), 1) << hostile_->Log();
    EXPECT_EQ(hostile_->Count("C: DELE 1"), deleted ? 1 : 0) << hostile_->Log();
    EXPECT_EQ(hostile_->Count("COMMITTED 1"), deleted ? 1 : 0) << hostile_->Log();
    EXPECT_EQ(MessageFiles(Trash()).size(), deleted ? 0u : 1u);
    EXPECT_EQ(CountInLog("The answered message \"message 1\" came from another mailbox, and whether it is message 1 "
                         "on the POP3 server \"127.0.0.1\" cannot be told now, so nothing is deleted for it;"),
              deleted ? 0 : 1)
        << LogText();
    TearDown();
  }
}

}  // namespace
}  // namespace receive_test
