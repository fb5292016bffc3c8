// Delivered messages recorded in their autoresponder's activity log, and one message sent
// at once through a temporary daemon to aiosmtpd on loopback.
#include "Quillora/engine/send/SendEvents.h"

#include <cstdlib>
#include <regex>

#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/send/ImmediateSending.h"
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

}  // namespace
}  // namespace send_test
