// The POP3 client and receiver against dovecot on loopback: APOP, the fall-back to USER and
// PASS, a wrong password, the message operations with QUIT committing deletions, a cancel
// during a large download that deletes nothing, and traces without the password.
#include "Quillora/Shared/SendDaemon/PopClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DovecotPeer.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using mail_peers::DovecotPop3;
using PopClientTest = test_home::FolderPerTest;

std::string Message(const std::string& subject, const std::string& body) {
  return "From: a@example.com\nTo: reader@example.com\nSubject: " + subject + "\n\n" + body;
}

TEST_F(PopClientTest, ApopIsUsedWhereOfferedAndUserPassOnASecondConnectionWhereNot) {
  // The protocol trace goes to the data folder's PopTrace.txt in debug mode only, and
  // never holds the password.
  struct Case {
    bool apop;
    int debugMode;
  };
  const fs::path trace = JoinPath(GetAppDataFolder(), "PopTrace.txt");
  for (const Case& test : {Case{true, 1}, Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(std::string(test.apop ? "APOP" : "USER/PASS") + ", DebugMode " + std::to_string(test.debugMode));
    WriteIntSetting(test.debugMode, "Execution", "DebugMode");
    fs::remove(trace);
    DovecotPop3 server(test.apop);
    ASSERT_TRUE(server.Ready()) << server.Log();
    CPopMessageReceiver receiver;
    receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server.Port(), 20);
    ASSERT_TRUE(receiver.Open()) << GetLastErrorText() << server.Log();
    int count = -1;
    ASSERT_TRUE(receiver.GetMessageCount(count)) << receiver.GetLastReply();
    EXPECT_EQ(count, 0);
    receiver.Disconnect();
    ASSERT_EQ(fs::exists(trace), test.debugMode != 0);
    if (test.debugMode == 0) continue;
    const std::string text = mail_peers::ReadFile(trace);
    EXPECT_EQ(text.find("C: APOP reader ********") != std::string::npos, test.apop) << text;
    EXPECT_EQ(text.find("C: PASS ********") != std::string::npos, !test.apop) << text;
    EXPECT_NE(text.find("C: STAT\nS: +OK 0 0"), std::string::npos) << text;
    EXPECT_EQ(text.find(DovecotPop3::kPassword), std::string::npos) << text;
  }
  WriteIntSetting(0, "Execution", "DebugMode");
  const std::string log = mail_peers::ReadFile(GetEventLogPath());
  EXPECT_EQ(log.find(DovecotPop3::kPassword), std::string::npos);
}

TEST_F(PopClientTest, AWrongPasswordFailsWithTheServersText) {
  DovecotPop3 server(false);
  ASSERT_TRUE(server.Ready()) << server.Log();
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, "not it", server.Port(), 20);
  EXPECT_FALSE(receiver.Open());
  EXPECT_NE(GetLastErrorText().find("-ERR"), std::string::npos) << GetLastErrorText();
  EXPECT_FALSE(receiver.IsConnected());
}

TEST_F(PopClientTest, TheMessageOperationsServeByNumberAndQuitCommitsTheDeletion) {
  DovecotPop3 server(true);
  ASSERT_TRUE(server.Ready()) << server.Log();
  server.Deliver("1", Message("first", "one\n.dotted\n"));
  server.Deliver("2", Message("second", "two\n"));
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server.Port(), 20);
  ASSERT_TRUE(receiver.Open()) << GetLastErrorText();
  int count = 0, size = 0;
  ASSERT_TRUE(receiver.GetMessageCount(count));
  ASSERT_EQ(count, 2);
  ASSERT_TRUE(receiver.GetMessageSize(1, size));
  EXPECT_GT(size, 40);
  std::string first, second;
  ASSERT_TRUE(receiver.GetMessageUid(1, first));
  ASSERT_TRUE(receiver.GetMessageUid(2, second));
  EXPECT_NE(first, second);
  EXPECT_FALSE(receiver.GetMessageUid(3, first));
  std::string headers;
  ASSERT_TRUE(receiver.GetMessageHeaders(2, headers));
  EXPECT_EQ(headers, "From: a@example.com\nTo: reader@example.com\nSubject: second\n");
  const fs::path file = base_ / "1.eml";
  ASSERT_TRUE(receiver.RetrieveMessage(1, file.string()));
  EXPECT_EQ(mail_peers::ReadFile(file),
            "From: a@example.com\r\nTo: reader@example.com\r\nSubject: first\r\n\r\none\r\n.dotted\r\n");
  ASSERT_TRUE(receiver.DeleteMessage(1));
  EXPECT_FALSE(receiver.DeleteMessage(7));
  EXPECT_EQ(receiver.GetLastReply().substr(0, 4), "-ERR");
  EXPECT_EQ(server.MessageCount(), 2u);  // nothing removed before QUIT
  receiver.Disconnect();
  for (int i = 0; i < 100 && server.MessageCount() != 1; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(server.MessageCount(), 1u);
}

TEST_F(PopClientTest, ACancelDuringALargeDownloadClosesWithoutQuitAndDeletesNothing) {
  DovecotPop3 server(true);
  ASSERT_TRUE(server.Ready()) << server.Log();
  server.Deliver("1", Message("small", "small\n"));
  std::string large = Message("large", "");
  const std::string line(76, 'x');
  while (large.size() < (20u << 20)) large += line + "\n";
  server.Deliver("2", large);
  std::atomic<bool> stop{false};
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server.Port(), 20);
  receiver.SetStopRequested([&] { return stop.load(); });
  ASSERT_TRUE(receiver.Open()) << GetLastErrorText();
  ASSERT_TRUE(receiver.DeleteMessage(1));
  // The stop comes from another thread while the download runs.
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.store(true);
  });
  EXPECT_FALSE(receiver.RetrieveMessage(2, (base_ / "large.eml").string()));
  stopper.join();
  EXPECT_FALSE(receiver.IsConnected());
  EXPECT_FALSE(fs::exists(base_ / "large.eml"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.MessageCount(), 2u);
}

}  // namespace
