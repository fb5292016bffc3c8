// Delivered messages recorded in their autoresponder's activity log, and one message sent
// at once through a temporary daemon to aiosmtpd on loopback, also from a temporary
// folder that runs out of room.
#include "Quillora/engine/send/SendEvents.h"

#include <cstdlib>
#include <regex>

#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/send/ImmediateSending.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/engine/send/SendTestSupport.h"

namespace send_test {
namespace {

// The temporary folder of this program is a private one, made before anything asks for it,
// so a test can see that immediate sending leaves nothing behind.
const fs::path kTempFolder = [] {
  const fs::path folder = test_home::Root() / "tmp";
  fs::create_directories(folder);
  ::setenv("TMPDIR", folder.c_str(), 1);
  return folder;
}();

class SendEventsTest : public SendTest {
 protected:
  std::string WriteMessage(const std::string& name, const std::string& headers) {
    const fs::path file = base_ / name;
    std::ofstream(file, std::ios::binary) << headers << "Subject: s\r\n\r\nBody.\r\n";
    return file.string();
  }
};

TEST_F(SendEventsTest, DeliveriesWithAKnownOriginAreRecordedOthersAreNot) {
  CMailingList list = NewAutoresponder("Origin", 25);
  CMailingList other = NewAutoresponder("Other", 25);
  const std::string guid = list.GetGuid();
  struct Case {
    const char* headers;
    const char* recipients;
  } const cases[] = {
      {"X-Vek-Origin-List-Id: %G\r\nX-Vek-Source-Hint: Follow-up: First\r\n", "ann@example.org,cc@example.org"},
      {"x-vek-origin-list-id: %G\r\n", "no-hint@example.org"},
      {"X-Vek-Source-Hint: no origin\r\n", "none@example.org"},
      {"X-Vek-Origin-List-Id: \r\n", "empty@example.org"},
      {"X-Vek-Origin-List-Id: {00000000-0000-0000-0000-000000000000}\r\n", "unknown@example.org"},
      {"X-Vek-Origin-List-Id: %g\r\n", "lower-case-guid@example.org"},
  };
  CSendDaemonMessageHandler handler(GetMailingLists());
  int serial = 0;
  for (const Case& c : cases) {
    std::string headers = c.headers;
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%G", guid}, {"%g", ToLowerAscii(guid)}})
      if (const size_t at = headers.find(mark); at != std::string::npos) headers.replace(at, 2, value);
    handler.OnMessageSent(WriteMessage("m" + std::to_string(++serial) + ".eml", headers), "sender@example.com",
                          c.recipients);
  }
  handler.OnMessageSent((base_ / "missing.eml").string(), "s", "r@example.org");

  EXPECT_EQ(ActivityOf(list), (std::vector<std::string>{"ann@example.org,cc@example.org | Follow-up: First | 4",
                                                         "no-hint@example.org |  | 4"}));
  EXPECT_TRUE(ActivityOf(other).empty());
  EXPECT_THROW(handler.RecordSentMessage(WriteMessage("u.eml", "X-Vek-Origin-List-Id: nobody\r\n"), "r"),
               CVekException);
  EXPECT_THROW(handler.RecordSentMessage((base_ / "missing.eml").string(), "r"), CVekException);
}

TEST_F(SendEventsTest, ImmediateSendingSucceedsOnlyForOneAcceptedMessageAndLeavesNothing) {
  mail_peers::AioSmtpServer server(false);
  ASSERT_TRUE(server.Ready()) << server.Log();
  CMailingList list = NewAutoresponder("Now", server.Port());
  const CAccountInfo account = OutAccountOf(list);
  // The identifier the message brings is not the one it leaves under.
  const auto send = [&](const std::string& to) {
    CMimeMessage message;
    message.Parse("From: auto@example.com\r\nTo: " + to + "\r\nX-Vek-Origin-List-Id: " + list.GetGuid() +
                  "\r\nMessage-ID: <stale@elsewhere.example>\r\nSubject: test\r\n\r\nTest.\r\n");
    return SendMessageNow(message, account);
  };
  ASSERT_EQ(fs::path(GetTempFolder()), kTempFolder / "");

  EXPECT_EQ(send("ann@example.org"), 1) << GetLastErrorText();
  ASSERT_EQ(server.Messages().size(), 1u);
  const std::string delivered = ReadText(server.Messages()[0]);
  EXPECT_NE(delivered.find("RCPT TO:ann@example.org"), std::string::npos);
  EXPECT_TRUE(std::regex_search(delivered, std::regex(R"(\nMessage-ID: <[0-9a-f]+\.[0-9a-f]{32}@example\.com>\r?\n)")))
      << delivered;
  EXPECT_EQ(delivered.find("stale@"), std::string::npos) << delivered;

  EXPECT_EQ(send("refused@example.org"), 0);
  EXPECT_EQ(GetLastErrorText(), "Unknown error");
  EXPECT_EQ(server.Messages().size(), 1u);

  // The mail server's own folder lies there too.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(kTempFolder))
    if (entry.path().filename().string().rfind("quillora-peer-", 0) != 0) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "no temporary folder or message file is left";
  EXPECT_TRUE(ActivityOf(list).empty()) << "immediate sending records nothing";
  EXPECT_FALSE(fs::exists(account.AccountFolder)) << "the autoresponder's own account is not touched";
}

// The temporary folder on a disk of its own whose files run out (a tmpfs with room for n
// files and folders, in a mount namespace of the test's own), for n = 1, 2, ... until the
// message goes: each attempt that fails says why, as a failure of the program's own files
// where its files were the cause, and leaves nothing behind. One of them has made the
// message's file and then finds no room to write the message into it: it must fail on
// that, naming the file, rather than go on with an empty one. With room enough the
// message is sent, once.
TEST_F(SendEventsTest, ImmediateSendingFromATemporaryFolderWithoutRoomSaysWhatCouldNotBeWritten) {
  std::string why;
  const private_mounts::Place place = private_mounts::EnterPrivateMounts(why);
  if (place == private_mounts::Place::Unavailable) GTEST_SKIP() << why;
  if (place == private_mounts::Place::RanOutside) return;
  ASSERT_EQ(fs::path(GetTempFolder()), kTempFolder / "");
  // The mail server keeps its folder elsewhere: the small disk would hide it.
  const fs::path peers = test_home::Root() / "peers";
  fs::create_directories(peers);
  ::setenv("TMPDIR", peers.c_str(), 1);
  mail_peers::AioSmtpServer server(false);
  ::setenv("TMPDIR", kTempFolder.c_str(), 1);
  ASSERT_TRUE(server.Ready()) << server.Log();
  CMailingList list = NewAutoresponder("Now", server.Port());
  const CAccountInfo account = OutAccountOf(list);

  const std::regex messageFileUnwritten("^Error saving file \"" + kTempFolder.string() +
                                        "/[0-9]+\\.eml\": There is not enough space on the disk\\.$");
  int sent = 0;
  bool messageFileFailed = false;
  for (int files = 1; files <= 64 && sent == 0; ++files) {
    SCOPED_TRACE(files);
    private_mounts::SmallDisk temp(kTempFolder, 1024, "nr_inodes=" + std::to_string(files) + ",mode=0700");
    ASSERT_TRUE(temp.Mounted()) << temp.Failure();
    CMimeMessage message;
    message.Parse("From: auto@example.com\r\nTo: ann@example.org\r\nSubject: test\r\n\r\nTest.\r\n");
    sent = SendMessageNow(message, account);
    const std::string reason = GetLastErrorText();
    if (sent == 0) {
      // Past the daemon's start the reason is the one of a message that did not go; the
      // daemon's own error line says the rest.
      EXPECT_TRUE(IsLastErrorStorageFailure() || reason == "Unknown error") << reason;
      messageFileFailed = messageFileFailed || std::regex_match(reason, messageFileUnwritten);
    }
    EXPECT_EQ(temp.Contents(), std::vector<std::string>{});
  }
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(messageFileFailed) << "no attempt failed on the message's own file";
  EXPECT_EQ(server.Messages().size(), 1u);
}

}  // namespace
}  // namespace send_test
