// The POP3 client and receiver against dovecot on loopback: APOP, the fall-back to USER and
// PASS, a wrong password, the message operations with QUIT committing deletions, and traces
// without the password; and against a scripted server that misbehaves: a cancel during a
// download that deletes nothing, deadlines per answer, answers over their bounds, a
// listing over the bound of entries, a line of any length in a message, a greeting that
// never comes, a slow answer to QUIT, and lines nobody asked for.
#include "Quillora/Shared/SendDaemon/PopClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "DovecotPeer.h"
#include "HostilePop3.h"
#include "Quillora/Shared/SendDaemon/MailClientError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "tests/Quillora/Shared/Utility/FileSizeLimit.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/SanitizerBuild.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using mail_peers::DovecotPop3;
using mail_peers::HostilePop3;
using PopClientTest = test_home::FolderPerTest;

// Connects the receiver to the scripted server and logs in (any password serves).
bool OpenOn(CPopMessageReceiver& receiver, const HostilePop3& server, unsigned timeout) {
  receiver.SetConnection("127.0.0.1", HostilePop3::kUser, "any", server.Port(), timeout);
  return receiver.Open();
}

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

// A message whose file cannot be written is told with the file and the reason, and as a
// failure of the storage, never as the bare "cannot read or write" of the code: refused
// for its size (the answer was read whole, so the connection goes on, and its next failure
// is told as its own) or not even made (its folder missing: the answer is left unread, so
// the connection is given up).
TEST_F(PopClientTest, AMessageFileThatCannotBeWrittenIsToldWithTheFileAndTheReason) {
  DovecotPop3 server(true);
  ASSERT_TRUE(server.Ready()) << server.Log();
  server.Deliver("1", Message("big", std::string(8192, 'b') + "\n"));
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server.Port(), 20);
  ASSERT_TRUE(receiver.Open()) << GetLastErrorText();
  const fs::path refused = base_ / "refused.eml";
  {
    file_limits::FileSizeLimit limit(4096);  // the server, started before, keeps its own
    ASSERT_TRUE(limit.Set());
    EXPECT_FALSE(receiver.RetrieveMessage(1, refused.string()));
  }
  ReportPopClientError(receiver);
  EXPECT_EQ(GetLastErrorText(), "Error saving file \"" + refused.string() +
                                    "\": The file size exceeds the limit allowed and cannot be saved.");
  EXPECT_TRUE(IsLastErrorStorageFailure());
  EXPECT_TRUE(receiver.IsConnected());
  EXPECT_FALSE(fs::exists(refused));
  EXPECT_FALSE(receiver.DeleteMessage(7));
  ReportPopClientError(receiver);
  EXPECT_EQ(GetLastErrorText().find("Error saving file"), std::string::npos) << GetLastErrorText();
  EXPECT_NE(GetLastErrorText().find("-ERR"), std::string::npos) << GetLastErrorText();
  EXPECT_FALSE(IsLastErrorStorageFailure());

  const fs::path unmade = base_ / "missing" / "unmade.eml";
  EXPECT_FALSE(receiver.RetrieveMessage(1, unmade.string()));
  ReportPopClientError(receiver);
  EXPECT_EQ(GetLastErrorText(),
            "Error saving file \"" + unmade.string() + "\": The system cannot find the path specified.");
  EXPECT_TRUE(IsLastErrorStorageFailure());
  EXPECT_FALSE(receiver.IsConnected());
}

TEST_F(PopClientTest, ACancelDuringALargeDownloadClosesWithoutQuitAndDeletesNothing) {
  // The server sends the message a line at a time for minutes: the stop, raised once the
  // server has the RETR, is what ends the download, whatever the machine's load.
  HostilePop3 server("trickle-retr");
  ASSERT_TRUE(server.Ready()) << server.Log();
  std::atomic<bool> stop{false};
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", HostilePop3::kUser, "any", server.Port(), 60);
  receiver.SetStopRequested([&] { return stop.load(); });
  ASSERT_TRUE(receiver.Open()) << GetLastErrorText();
  ASSERT_TRUE(receiver.DeleteMessage(1));
  std::thread stopper([&] {
    server.WaitFor("C: RETR 2");
    stop.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(receiver.RetrieveMessage(2, (base_ / "large.eml").string()));
  stopper.join();
  EXPECT_EQ(receiver.GetLastError(), SendDaemon::kErrorCancelled);
  // Far sooner than the 60 s time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_FALSE(receiver.IsConnected());
  EXPECT_FALSE(fs::exists(base_ / "large.eml"));
  ASSERT_TRUE(server.WaitFor("CLOSED")) << server.Log();
  EXPECT_EQ(server.Count("C: QUIT"), 0) << server.Log();

  // The deletion was rolled back: all three messages are still there.
  CPopMessageReceiver again;
  ASSERT_TRUE(OpenOn(again, server, 60)) << GetLastErrorText();
  int count = 0;
  ASSERT_TRUE(again.GetMessageCount(count));
  EXPECT_EQ(count, 3);
}

TEST_F(PopClientTest, AMessageHasADeadlineThatGrowsWithWhatArrivesNotATimeOutPerLine) {
  // A trickle of one line every half second never lets a time-out per line run out; the
  // whole message's deadline does. A steady 50 KB/s, slower than the time-out alone would
  // allow for its size, is no trickle: it arrives.
  struct Case {
    const char* mode;
    unsigned timeout;
    bool arrives;
  };
  for (const Case& test : {Case{"trickle-retr", 1, false}, Case{"steady-retr", 2, true}}) {
    SCOPED_TRACE(test.mode);
    HostilePop3 server(test.mode);
    ASSERT_TRUE(server.Ready()) << server.Log();
    CPopMessageReceiver receiver;
    ASSERT_TRUE(OpenOn(receiver, server, test.timeout)) << GetLastErrorText();
    const fs::path file = base_ / (std::string(test.mode) + ".eml");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.RetrieveMessage(1, file.string()), test.arrives);
    if (test.arrives) {
      EXPECT_EQ(fs::file_size(file), 150000u + std::string("Subject: steady\r\n\r\n").size());
      continue;
    }
    EXPECT_EQ(receiver.GetLastError(), SendDaemon::kErrorTimedOut);
    // The trickle would last five minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_FALSE(receiver.IsConnected());
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(PopClientTest, AnAnswerOverItsBoundsEndsTheConnectionWithinASmallMemory) {
#if defined(QUILLORA_TEST_TSAN)
  GTEST_SKIP() << "the thread sanitizer's shadow memory hides the peak this test measures";
#endif
  // Each answer breaks off at its bound, and what the server still sends of it is never
  // read as the next answer: the connection is closed.
  struct Case {
    const char* mode;
    bool listing;  // else the header block
    unsigned error;
  };
  const Case cases[] = {
      {"wide-uidl", true, SendDaemon::kErrorTooLarge},   // 40 MB in 5,000 lines
      {"huge-top", false, SendDaemon::kErrorTooLarge},   // a 5 MiB header block
      {"long-line", false, SendDaemon::kErrorLineTooLong},  // a status line of 20,000 octets
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mode);
    HostilePop3 server(test.mode);
    ASSERT_TRUE(server.Ready()) << server.Log();
    CPopMessageReceiver receiver;
    ASSERT_TRUE(OpenOn(receiver, server, 20)) << GetLastErrorText();
    mail_peers::PeakMemory peak;
    const size_t before = mail_peers::PeakMemory::Bytes();
    std::string text;
    EXPECT_FALSE(test.listing ? receiver.GetMessageUid(1, text) : receiver.GetMessageHeaders(1, text));
    EXPECT_EQ(receiver.GetLastError(), test.error);
    EXPECT_LT(mail_peers::PeakMemory::Bytes(), before + (64u << 20));
    EXPECT_FALSE(receiver.IsConnected());
    EXPECT_FALSE(receiver.GetMessageHeaders(2, text));
    EXPECT_EQ(receiver.GetLastError(), SendDaemon::kErrorNotConnected);
    EXPECT_TRUE(server.WaitFor("CLOSED")) << server.Log();
  }
}

// A listing longer than the bound keeps its first entries and drops the rest as it reads
// them; a filter gives the room to the entries wanted, wherever they are. A message line of
// 64 MiB arrives whole. Neither costs more memory than a short one.
TEST_F(PopClientTest, ALongListingAndALongLineCostOnlyTheMemoryOfWhatIsKept) {
#if defined(QUILLORA_TEST_TSAN)
  GTEST_SKIP() << "the thread sanitizer's shadow memory hides the peak this test measures";
#endif
  {
    HostilePop3 server("huge-uidl");  // 300,000 lines, "n uid-n"
    ASSERT_TRUE(server.Ready()) << server.Log();
    for (const bool filtered : {false, true}) {
      SCOPED_TRACE(filtered ? "filtered" : "the first entries");
      CPopMessageReceiver receiver;
      ASSERT_TRUE(OpenOn(receiver, server, 60)) << GetLastErrorText();
      if (filtered) receiver.SetListingFilter([](const std::string& uid) { return uid.size() == 10; });
      mail_peers::PeakMemory peak;
      const size_t before = mail_peers::PeakMemory::Bytes();
      const std::map<int, std::string>* listing = receiver.GetUidListing();
      ASSERT_NE(listing, nullptr) << receiver.GetLastError();
      EXPECT_LT(mail_peers::PeakMemory::Bytes(), before + (64u << 20));
      EXPECT_TRUE(receiver.IsUidListingCut());
      // The filter wants uid-100000 .. uid-300000, of ten characters.
      EXPECT_EQ(listing->size(), CPopClient::ListingBound());
      EXPECT_EQ(listing->begin()->second, filtered ? "uid-100000" : "uid-1");
      EXPECT_TRUE(receiver.IsConnected());
    }
  }
  HostilePop3 server("long-data-line");
  ASSERT_TRUE(server.Ready()) << server.Log();
  CPopMessageReceiver receiver;
  ASSERT_TRUE(OpenOn(receiver, server, 60)) << GetLastErrorText();
  mail_peers::PeakMemory peak;
  const size_t before = mail_peers::PeakMemory::Bytes();
  const fs::path file = base_ / "long.eml";
  ASSERT_TRUE(receiver.RetrieveMessage(1, file.string())) << receiver.GetLastError();
  EXPECT_LT(mail_peers::PeakMemory::Bytes(), before + (32u << 20));
  EXPECT_TRUE(receiver.IsConnected());
  // The header block, then the line whole: "<p>", 64 MiB of "w", "</p>" and its CR LF.
  const std::string head =
      "From: sender1@example.com\r\nTo: reader@example.com\r\nSubject: message 1\r\n"
      "Message-ID: <1@hostile.example.com>\r\n\r\n<p>";
  const std::string tail = "</p>\r\n";
  ASSERT_EQ(fs::file_size(file), head.size() + (64u << 20) + tail.size());
  std::ifstream in(file, std::ios::binary);
  std::string block(head.size(), '\0');
  in.read(block.data(), static_cast<std::streamsize>(block.size()));
  EXPECT_EQ(block, head);
  const std::string ws(1u << 20, 'w');
  block.resize(ws.size());
  for (int mebibyte = 0; mebibyte < 64; ++mebibyte) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    ASSERT_EQ(std::memcmp(block.data(), ws.data(), ws.size()), 0) << "in MiB " << mebibyte;
  }
  block.resize(tail.size());
  in.read(block.data(), static_cast<std::streamsize>(block.size()));
  EXPECT_EQ(block, tail);
}

// Octets after a complete answer, in the same write or before the next command, put every
// later answer one behind: the operation fails, the connection closes without QUIT (so no
// deletion is committed) and nothing read after them is kept.
TEST_F(PopClientTest, OctetsNobodyAskedForEndTheConnectionWithoutQuit) {
  struct Case {
    const char* mode;
    const char* failing;  // the operation that meets the octets
  };
  const Case cases[] = {
      {"extra-after-stat", "STAT"},         {"extra-after-uidl", "UIDL"},
      {"extra-after-dele", "DELE"},         {"extra-after-retr", "RETR"},
      {"extra-later-after-stat", "UIDL"},  // the octets come after STAT's answer was read
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mode);
    HostilePop3 server(test.mode);
    ASSERT_TRUE(server.Ready()) << server.Log();
    CPopMessageReceiver receiver;
    ASSERT_TRUE(OpenOn(receiver, server, 20)) << GetLastErrorText();
    const fs::path file = base_ / "message.eml";
    const auto run = [&](const std::string& operation) {
      int count = 0;
      std::string uid;
      if (operation == "STAT") return receiver.GetMessageCount(count);
      if (operation == "UIDL") return receiver.GetMessageUid(1, uid);
      if (operation == "DELE") return receiver.DeleteMessage(1);
      return receiver.RetrieveMessage(1, file.string());
    };
    const bool later = std::string(test.mode).rfind("extra-later", 0) == 0;
    for (const std::string operation : {"STAT", "UIDL", "DELE", "RETR"}) {
      if (later && operation == test.failing) {
        server.Release();
        ASSERT_TRUE(server.WaitFor("UNASKED")) << server.Log();
        ASSERT_TRUE(mail_peers::WaitForOctetsAtClient(server.Port())) << server.Log();
      }
      const bool done = run(operation);
      if (operation != test.failing) {
        ASSERT_TRUE(done) << operation << " " << receiver.GetLastError();
        continue;
      }
      EXPECT_FALSE(done);
      EXPECT_EQ(receiver.GetLastError(), SendDaemon::kErrorBadReply);
      EXPECT_FALSE(receiver.IsConnected());
      break;
    }
    receiver.Disconnect();
    EXPECT_FALSE(receiver.WasQuitAccepted());
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(server.WaitFor("CLOSED")) << server.Log();
    EXPECT_EQ(server.Count("C: QUIT"), 0) << server.Log();
    // The octets came before the command that would have met them as its answer.
    if (later) {
      EXPECT_EQ(server.Count("C: " + std::string(test.failing)), 0) << server.Log();
    }
  }
}

TEST_F(PopClientTest, OnlyAServerThatAnsweredIsTriedOnASecondConnection) {
  // A greeting that never comes costs one time-out, not two; a refused APOP gets its
  // second connection with USER and PASS.
  {
    HostilePop3 server("silent");
    ASSERT_TRUE(server.Ready()) << server.Log();
    // The look for the port was a connection too.
    ASSERT_TRUE(server.WaitFor("CLOSED")) << server.Log();
    const int before = server.Count("CONNECT");
    CPopMessageReceiver receiver;
    receiver.SetConnection("127.0.0.1", HostilePop3::kUser, "any", server.Port(), 1);
    EXPECT_FALSE(receiver.Open());
    EXPECT_NE(GetLastErrorText().find("Timed out"), std::string::npos) << GetLastErrorText();
    EXPECT_EQ(server.Count("CONNECT"), before + 1) << server.Log();
  }
  DovecotPop3 server(false);
  ASSERT_TRUE(server.Ready()) << server.Log();
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server.Port(), 20);
  EXPECT_TRUE(receiver.Open()) << GetLastErrorText();
}

TEST_F(PopClientTest, QuitsAnswerGetsTheWholeTimeOut) {
  HostilePop3 server("slow-quit");  // answers QUIT after 3 s
  ASSERT_TRUE(server.Ready()) << server.Log();
  CPopMessageReceiver receiver;
  ASSERT_TRUE(OpenOn(receiver, server, 20)) << GetLastErrorText();
  ASSERT_TRUE(receiver.DeleteMessage(2));
  receiver.Disconnect();
  EXPECT_TRUE(receiver.WasQuitAccepted()) << server.Log();
  EXPECT_EQ(server.Count("COMMITTED 1"), 1) << server.Log();
}

}  // namespace
