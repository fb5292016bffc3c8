// The main program's dial-up control with the real controller (Pelorn.vek) and the pppd
// stand-in found through [Connection] PppdPath: when it dials, what it remembers, the
// 32-bit result pipe and its fall-back, failures as exceptions, the controller's time
// limit and the exit request, and the phonebook of peers.
#include "Quillora/engine/dialup/DialUp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/PlatformError.h"
#include "Platform/PppLink.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/Phonebook.h"
#include "Quillora/store/StopRequest.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: the controller and the stand-in are processes of their own, which a loaded
// machine may run late. A limit that was ignored shows as minutes (the controller's own
// ten, pppd's sixty seconds), far beyond it.
constexpr auto kWaitLimit = 30s;

class DialUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = test_home::Root() / "bin";
    fs::create_directories(bin);
    std::error_code ignored;
    fs::create_symlink(FAKE_PPPD, bin / "pppd", ignored);
    peers_ = test_home::Root() / "peers";
    fs::create_directories(peers_);
    fs::remove(GetSettingsFilePath());
    WriteStringSetting((bin / "pppd").string(), "Connection", "PppdPath");
    WriteStringSetting(peers_.string(), "Connection", "PeersFolder");
    log_ = test_home::Root() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
    ::setenv("FAKE_PPPD_LOG", log_.c_str(), 1);
    ::unsetenv("FAKE_PPPD_MODE");
    static const bool pathSet = [] {
      const char* path = std::getenv("PATH");
      ::setenv("PATH", (std::string(PELORN_DIR) + ":" + (path != nullptr ? path : "")).c_str(), 1);
      return true;
    }();
    (void)pathSet;
  }
  // Every stand-in that came up ends with the test, by its own process id.
  void TearDown() override {
    SetExitRequested(false);
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("up ", 0) == 0) ::kill(static_cast<pid_t>(std::stol(line.substr(3))), SIGKILL);
    }
  }

  int Starts() { return CountLogLines([](const std::string& line) { return line.rfind("start", 0) == 0; }); }
  int Terminations() { return CountLogLines([](const std::string& line) { return line == "terminated"; }); }
  template <class Matches>
  int CountLogLines(Matches matches) {
    std::ifstream in(log_);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += matches(line) ? 1 : 0;
    return count;
  }
  static bool NoLinkIsUp() { return RunDialer("Pelorn.vek -connected") == Platform::kLinkNoConnection; }
  // Polls until the condition holds; false when it still does not after a limit that only
  // a process that never gets there reaches.
  template <class Condition>
  static bool Eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  fs::path peers_;
  fs::path log_;
};

TEST_F(DialUpTest, DialsOnlyWhenTheSettingsAskAndRemembersTheEntry) {
  WriteStringSetting("isp", "Connection", "Default");
  WriteIntSetting(0, "Connection", "Dial");
  DialUpIfNeeded();
  HangUpDialUp();  // nothing dialled yet: nothing to hang up
  EXPECT_EQ(Starts(), 0);
  EXPECT_EQ(GetDialedConnectionName(), "");

  WriteIntSetting(2, "Connection", "Dial");
  DialUpIfNeeded();
  EXPECT_EQ(Starts(), 1);
  EXPECT_EQ(GetDialedConnectionName(), "isp");
  EXPECT_TRUE(IsDialUpConnected());
  DialUpIfNeeded();  // dial every time: the controller finds it up and starts nothing
  EXPECT_EQ(Starts(), 1);

  WriteIntSetting(1, "Connection", "Dial");
  WriteStringSetting("other", "Connection", "Default");
  DialUpIfNeeded();  // a link is up: only tested
  EXPECT_EQ(Starts(), 1);
  EXPECT_EQ(GetDialedConnectionName(), "isp");

  HangUpDialUp();
  EXPECT_FALSE(IsDialUpConnected());
  DialUpIfNeeded();  // no link now: dials "other"
  EXPECT_EQ(GetDialedConnectionName(), "other");
}

TEST_F(DialUpTest, AFailedDialRaisesItsTextAndKeepsTheEntryDialledBefore) {
  WriteIntSetting(2, "Connection", "Dial");
  WriteStringSetting("isp", "Connection", "Default");
  DialUpIfNeeded();
  HangUpDialUp();
  ::setenv("FAKE_PPPD_MODE", "exit:2", 1);
  WriteStringSetting("nosuchpeer", "Connection", "Default");
  try {
    DialUpIfNeeded();
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage(), Platform::GetLinkErrorText(2));
    EXPECT_EQ(e.GetCode(), 0u);
  }
  EXPECT_EQ(GetDialedConnectionName(), "isp");
}

TEST_F(DialUpTest, TheWholeCodeComesThroughThePipeAndTheExitStatusIsTheFallBack) {
  // Codes that do not fit 8 bits.
  EXPECT_EQ(RunDialer("Pelorn.vek -connected"), Platform::kLinkNoConnection);
  WriteStringSetting((test_home::Root() / "bin/absent").string(), "Connection", "PppdPath");
  EXPECT_EQ(RunDialer("Pelorn.vek -dial \"isp\""), Platform::kLinkPppdMissing);
  EXPECT_EQ(RunDialer("Pelorn.vek   -dial x"), Platform::kLinkBadCommandLine);
  // A controller that writes nothing: its exit status, 255 read as -1.
  EXPECT_EQ(RunDialer("false"), 1u);
  const fs::path script = test_home::Root() / "exits255";
  std::ofstream(script) << "#!/bin/sh\nexit 255\n";
  fs::permissions(script, fs::perms::owner_all);
  EXPECT_EQ(RunDialer(script.string()), Platform::kLinkNoConnection);
}

TEST_F(DialUpTest, AControllerThatCannotStartRaises) {
  try {
    RunDialer("NoSuchController.vek -connected");
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage(), "Failed to start the RAS module. ");
    EXPECT_EQ(e.GetCode(), 2u);
  }
}

TEST_F(DialUpTest, ALongControllerIsEndedByTheLimitOrTheExitRequest) {
  ::setenv("FAKE_PPPD_MODE", "hang", 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(RunDialer("Pelorn.vek -dial \"isp\"", 300ms), CVekException);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitLimit);
  // The controller took with it the pppd it had started (when it was stopped before
  // starting one, there is none): it is gone, and it went by the controller's SIGTERM.
  EXPECT_TRUE(Eventually(NoLinkIsUp));
  EXPECT_EQ(Terminations(), Starts());

  // The worker's dial ends when the program exits.
  const int startsBefore = Starts();
  std::string stopped;
  std::thread worker([&] {
    RegisterWorkerThread();
    try {
      RunDialer("Pelorn.vek -dial \"isp\"");
    } catch (const CVekException& e) {
      stopped = e.GetMessage();
    }
  });
  // The exit comes while the worker's pppd is dialling.
  const bool dialling = Eventually([&] { return Starts() > startsBefore; });
  start = std::chrono::steady_clock::now();
  SetExitRequested(true);
  worker.join();
  ASSERT_TRUE(dialling);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitLimit);
  EXPECT_EQ(stopped, "The dial-up controller was stopped because the program is closing.");
  // Its pppd went with it; the exit path's own call (not on the worker) runs to its end.
  EXPECT_TRUE(Eventually(NoLinkIsUp));
  EXPECT_EQ(Terminations(), Starts());
  SetExitRequested(false);
}

// The limits are short, and safe on a loaded machine: the stand-ins never come up or never
// end, so only the time-out can answer.
TEST_F(DialUpTest, TheControllersTimeLimitsComeBackAsTheirOwnCodes) {
  ::setenv("FAKE_PPPD_MODE", "hang", 1);
  ::setenv("PELORN_DIAL_SECONDS", "0.2", 1);
  EXPECT_EQ(RunDialer("Pelorn.vek -dial \"isp\""), Platform::kLinkDialTimeout);
  ::unsetenv("PELORN_DIAL_SECONDS");
  ::setenv("FAKE_PPPD_MODE", "stubborn", 1);
  ::setenv("PELORN_HANGUP_SECONDS", "0.2", 1);
  EXPECT_EQ(RunDialer("Pelorn.vek -dial \"sticky\""), 0u);
  EXPECT_EQ(RunDialer("Pelorn.vek -hangup \"sticky\""), Platform::kLinkHangUpTimeout);
  ::unsetenv("PELORN_HANGUP_SECONDS");
  ::unsetenv("FAKE_PPPD_MODE");
}

TEST_F(DialUpTest, PhonebookEntriesAreThePeersFiles) {
  for (const char* name : {"b", "a", ".hidden", "x~", "y.dpkg-old"}) std::ofstream(peers_ / name) << "\n";
  fs::create_directories(peers_ / "folder");
  std::vector<std::string> names{"kept"};
  uint32_t error = 99;
  GetRasPhonebookEntries(names, &error);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "a", "b"}));
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(IsDialUpInstalled());

  // A name that is a path is refused before anything is removed: the file it names, which
  // exists beside the peers folder, survives, and the error is the invalid-name one.
  const fs::path victim = peers_.parent_path() / "victim.cfg";
  std::ofstream(victim) << "keep\n";
  for (const std::string& path : {std::string("../victim.cfg"), victim.string(), std::string("./../victim.cfg")}) {
    try {
      DeleteRasPhonebookEntry(path);
      FAIL() << path << ": no exception";
    } catch (const CVekException& e) {
      const std::string invalidName =
          "An error occurred while editing a RAS connection : (" + std::to_string(Platform::kErrorInvalidName) + ") ";
      EXPECT_EQ(e.GetMessage().rfind(invalidName, 0), 0u) << path << ": " << e.GetMessage();
    }
    EXPECT_TRUE(fs::exists(victim)) << path;
  }
  fs::remove(victim);
  // The removal goes through pkexec: a stand-in that records its arguments and runs them.
  const fs::path standIns = test_home::Root() / "stand-ins";
  fs::create_directories(standIns);
  const fs::path argvLog = test_home::Root() / "pkexec.argv";
  {
    std::ofstream script(standIns / "pkexec");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << argvLog.string() << "'\nexec \"$@\"\n";
  }
  fs::permissions(standIns / "pkexec", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (standIns.string() + ":" + path).c_str(), 1);
  EXPECT_EQ(DeleteRasPhonebookEntry("a"), 0);
  EXPECT_FALSE(fs::exists(peers_ / "a"));
  std::ifstream argvIn(argvLog);
  std::vector<std::string> argv;
  for (std::string line; std::getline(argvIn, line);) argv.push_back(line);
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(fs::path(argv[0]).filename(), "rm");
  EXPECT_EQ((std::vector<std::string>(argv.begin() + 1, argv.end())),
            (std::vector<std::string>{"-f", "--", (peers_ / "a").string()}));
  // A folder of the peers folder is no entry and is never handed to the removal.
  try {
    DeleteRasPhonebookEntry("folder");
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("An error occurred while editing a RAS connection : (2) ", 0), 0u) << e.GetMessage();
  }
  EXPECT_TRUE(fs::is_directory(peers_ / "folder"));
  try {
    DeleteRasPhonebookEntry("a");
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("An error occurred while editing a RAS connection : (2) ", 0), 0u) << e.GetMessage();
  }
  ::setenv("PATH", path.c_str(), 1);

  WriteStringSetting((test_home::Root() / "nowhere").string(), "Connection", "PeersFolder");
  EXPECT_FALSE(IsDialUpInstalled());
  try {
    GetRasPhonebookEntries(names, &error);
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("Failed to enumerate the RAS connections : (3) ", 0), 0u) << e.GetMessage();
  }
  EXPECT_EQ(error, 3u);
}

TEST_F(DialUpTest, EditingWithoutItsToolsSaysWhatIsMissing) {
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (test_home::Root() / "empty").c_str(), 1);
  const bool pppconfigInstalled = fs::exists("/usr/sbin/pppconfig") || fs::exists("/sbin/pppconfig");
  try {
    CreateRasPhonebookEntry(nullptr);
    if (!pppconfigInstalled) ADD_FAILURE() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("Failed to create a RAS connection : (2) ", 0), 0u) << e.GetMessage();
    EXPECT_NE(e.GetMessage().find(pppconfigInstalled ? "pkexec" : "pppconfig"), std::string::npos);
  }
  ::setenv("PATH", path.c_str(), 1);
}

TEST(DialUpErrors, EveryCodeHasAText) {
  for (uint32_t code = 1; code <= 19; ++code) {
    EXPECT_EQ(GetRasErrorText(code).find("Unknown"), std::string::npos) << code;
  }
  for (uint32_t code : {Platform::kLinkPppdMissing, Platform::kLinkDialTimeout, Platform::kLinkHangUpTimeout,
                        Platform::kLinkProcessesUnreadable, Platform::kLinkControllerFailed}) {
    EXPECT_EQ(GetRasErrorText(code).find("Unknown"), std::string::npos) << code;
  }
  EXPECT_EQ(GetRasErrorText(691), "Unknown dial-up error 691.");
}

}  // namespace
