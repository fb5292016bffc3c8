// The connection tests against real servers on loopback: a POP3 log-in against dovecot with
// the right and a wrong password (no password in the box or the log), the SMTP test's
// edited message reaching smtp-sink with its folder gone afterwards (a link planted in it
// is removed, not followed), and a server that never answers failing within the clients'
// time-outs.
#include "Quillora/gui/setup/ConnectionTests.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/Shared/SendDaemon/MailPeers.h"
#include "tests/Quillora/gui/setup/SetupTestSupport.h"

namespace {

namespace fs = std::filesystem;
using setup_test::ScriptedBoxes;

// A port that takes connections (the kernel completes them) and never says a word.
class SilentServer {
 public:
  SilentServer() : m_port(mail_peers::FreePort()) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_ready = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 16) == 0;
  }
  ~SilentServer() { ::close(m_fd); }
  bool Ready() const { return m_ready; }
  unsigned Port() const { return m_port; }

 private:
  unsigned m_port;
  int m_fd = -1;
  bool m_ready = false;
};

// smtp-sink writes its file as the message ends: wait for it, within a generous limit.
bool WaitForDump(const mail_peers::SmtpSink& sink) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sink.Dumps().empty()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

MailServerValues LoopbackValues(const std::string& password) {
  MailServerValues values;
  values.pop3Server = "127.0.0.1";
  values.pop3Login = mail_peers::DovecotPop3::kUser;
  values.pop3Password = password;
  values.smtpServer = "127.0.0.1";
  return values;
}

class ConnectionTests : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteIntSetting(1, "Execution", "DebugMode");
    WriteIntSetting(60, "Service", "Pop3Timeout");
    WriteIntSetting(60, "Service", "SmtpTimeout");
  }
  void TearDown() override { WriteIntSetting(0, "Execution", "DebugMode"); }
};

TEST_F(ConnectionTests, Pop3LogInAgainstDovecotWithTheRightAndAWrongPassword) {
  mail_peers::DovecotPop3 dovecot(false);
  if (!dovecot.Ready()) GTEST_SKIP() << "dovecot did not start: " << dovecot.Log();
  WriteIntSetting(static_cast<int>(dovecot.Port()), "Service", "Pop3Port");

  {
    ScriptedBoxes boxes;
    EXPECT_TRUE(RunPop3Test(LoopbackValues(mail_peers::DovecotPop3::kPassword)));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Your POP3 account is configured correctly.");
    EXPECT_EQ(boxes.Boxes()[0].style, Platform::MB_OK | Platform::MB_ICONINFORMATION);
  }
  const std::string wrong = "wrong-password-9731";
  {
    ScriptedBoxes boxes;
    EXPECT_FALSE(RunPop3Test(LoopbackValues(wrong)));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::string& text = boxes.Boxes()[0].text;
    EXPECT_EQ(text.rfind("There seems to be a problem with your POP3 account settings (\"", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("There seems to be a problem with your POP3 account settings (\"\").").size())
        << "the client's reason is in the box";
    EXPECT_EQ(boxes.Boxes()[0].style, Platform::MB_OK | Platform::MB_ICONERROR);
    EXPECT_EQ(text.find(wrong), std::string::npos) << text;
  }
  const std::string log = setup_test::EventLogText();
  for (const std::string& secret : {std::string(mail_peers::DovecotPop3::kPassword), wrong}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the event log";
    EXPECT_EQ(setup_test::DataFolderText(GetAppDataFolder()).find(secret), std::string::npos) << secret;
  }
}

TEST_F(ConnectionTests, TheEditedMessageReachesSmtpSinkAndItsFolderIsGone) {
  mail_peers::SmtpSink sink;
  if (!sink.Ready()) GTEST_SKIP() << "smtp-sink did not start: " << sink.Log();
  WriteIntSetting(static_cast<int>(sink.Port()), "Service", "SmtpPort");
  const fs::path outside = fs::path(GetAppDataFolder()) / "outside.txt";
  std::ofstream(outside) << "must survive\n";

  std::string folderSeen;
  const TestMessageEditor editor = [&](CMimeMessage& message) {
    EXPECT_EQ(message.GetSubject(), "Testing SMTP Settings");
    EXPECT_NE(message.GetPlainText().find("This is a test message."), std::string::npos);
    EXPECT_EQ(message.GetTo(), "");
    folderSeen = GetLastSmtpTestFolder();
    struct stat info {};
    EXPECT_EQ(::lstat(folderSeen.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the test's folder is private";
    // A link in the folder must go without its target.
    fs::create_symlink(outside, fs::path(folderSeen) / "planted");
    message.SetTo("someone@example.org");
    message.SetFrom("tester@example.org");
    message.SetSubject("Edited subject 5521");
    return true;
  };
  ScriptedBoxes boxes;
  EXPECT_TRUE(RunSmtpTest(LoopbackValues("unused"), editor));
  ASSERT_EQ(boxes.Texts(), std::vector<std::string>{"Message sent successfully."});
  ASSERT_TRUE(WaitForDump(sink));
  const std::string dumped = mail_peers::ReadFile(sink.Dumps().front());
  EXPECT_NE(dumped.find("Subject: Edited subject 5521"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("This is a test message."), std::string::npos) << dumped;
  // Dated and marked as MIME, as every message the program sends.
  const std::regex date(R"((^|\n)Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z]{2} \d{4} )"
                       R"(\d\d:\d\d:\d\d [+-]\d{4}\r?\n)");
  EXPECT_TRUE(std::regex_search(dumped, date)) << dumped;
  EXPECT_TRUE(std::regex_search(dumped, std::regex(R"((^|\n)Mime-Version: 1\.0\r?\n)", std::regex::icase))) << dumped;
  EXPECT_FALSE(folderSeen.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(folderSeen)));
  EXPECT_EQ(mail_peers::ReadFile(outside), "must survive\n");

  // Cancelling the editor sends nothing and shows nothing, and still removes the folder.
  ScriptedBoxes cancelled;
  EXPECT_FALSE(RunSmtpTest(LoopbackValues("unused"), [](CMimeMessage&) { return false; }));
  EXPECT_TRUE(cancelled.Boxes().empty());
  EXPECT_FALSE(fs::exists(GetLastSmtpTestFolder()));
  EXPECT_EQ(sink.Dumps().size(), 1u);
}

TEST_F(ConnectionTests, AServerThatNeverAnswersFailsWithinTheTimeOuts) {
  SilentServer silent;
  ASSERT_TRUE(silent.Ready());
  // Short client time-outs: the defaults are a minute each, far beyond the limit below.
  WriteIntSetting(2, "Service", "Pop3Timeout");
  WriteIntSetting(2, "Service", "SmtpTimeout");
  WriteIntSetting(static_cast<int>(silent.Port()), "Service", "Pop3Port");
  WriteIntSetting(static_cast<int>(silent.Port()), "Service", "SmtpPort");
  const auto generous = std::chrono::seconds(45);

  ScriptedBoxes boxes;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunPop3Test(LoopbackValues("secret")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, generous);

  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunSmtpTest(LoopbackValues("secret"), [](CMimeMessage& message) {
    message.SetTo("someone@example.org");
    message.SetFrom("tester@example.org");
    return true;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, generous);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, "Failed to send the message.\n\nYour SMTP settings seem to be incorrect.");
  EXPECT_EQ(boxes.Boxes()[1].style, Platform::MB_OK | Platform::MB_ICONERROR);
  EXPECT_FALSE(fs::exists(GetLastSmtpTestFolder()));
}

// The SMTP test's own folder cannot be made (a file stands where the run-time folder
// belongs): that is no fault of the settings, and the box says what failed instead.
TEST_F(ConnectionTests, AFailureOfTheProgramsOwnFilesIsShownWithItsReason) {
  const fs::path notAFolder = fs::path(GetAppDataFolder()) / "runtime-file";
  std::ofstream(notAFolder) << "not a folder\n";
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("XDG_RUNTIME_DIR", notAFolder.c_str(), 1);
  ScriptedBoxes boxes;
  bool edited = false;
  EXPECT_FALSE(RunSmtpTest(LoopbackValues("unused"), [&](CMimeMessage&) { return edited = true; }));
  if (before != nullptr)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(edited);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Failed to send the message.\n\nThe program could not write its own files (\"Failed "
                                   "to create a folder in \"" + notAFolder.string() +
                                       "\": The system cannot find the path specified.\").");
  EXPECT_EQ(boxes.Boxes()[0].style, Platform::MB_OK | Platform::MB_ICONERROR);
}

TEST(MaskSecret, EveryOccurrenceIsHidden) {
  EXPECT_EQ(MaskSecret("-ERR pw pw rejected", "pw"), "-ERR ******** ******** rejected");
  EXPECT_EQ(MaskSecret("nothing here", ""), "nothing here");
  EXPECT_EQ(MaskSecret("aaaa", "aa"), "****************");
}

}  // namespace
