// What the worker tests share: a private data folder, a recording status sink, a clean
// settings file and event log, flags at rest, and a pass whose steps a test scripts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/StatusSink.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/EngineClock.h"
#include "Quillora/engine/worker/ProcessFlags.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/Schedule.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace engine_test {

// The steps of one pass, each a replaceable function; by default every one lets the
// chain go on. Calls are recorded by name, in order, across passes.
struct Script {
  // The lock guards calls alone, which a worker thread appends to while the test reads. The step
  // functions below are called without it, so set them before a worker thread that may call them
  // starts.
  std::mutex lock;
  std::vector<std::string> calls;
  // A count of 0 ends a full pass before its preparation, and no step is called.
  std::function<int()> count = [] { return 1; };
  std::function<void()> getInAccounts = [] {};
  std::function<int()> receive = [] { return 1; };
  std::function<int()> applyRules = [] { return 1; };
  std::function<int()> followUp = [] { return 1; };
  std::function<int()> cleanUp = [] { return 1; };
  std::function<int()> send = [] { return 1; };

  void Note(const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    calls.emplace_back(name);
  }
  // Returns a copy, so the caller can compare it while a running pass goes on adding names.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

class ScriptedPass : public IPassFunctions {
 public:
  explicit ScriptedPass(Script& script) : script_(script) {}
  // Neither this count nor the account calls are noted, so Calls() holds the five step names
  // alone.
  int CountAutoresponders() override { return script_.count(); }
  void GetInAccounts() override { script_.getInAccounts(); }
  void GetOutAccounts() override {}
  bool RemoveUnusedInboxFolders() override { return true; }
  bool RemoveUnusedOutboxFolders() override { return true; }
  int ReceiveAll() override { return Run("receive", script_.receive); }
  int ApplyRules() override { return Run("rules", script_.applyRules); }
  int FollowUp() override { return Run("followup", script_.followUp); }
  int CleanUpAll() override { return Run("cleanup", script_.cleanUp); }
  int SendAll() override { return Run("send", script_.send); }

 private:
  // Notes the name before the step runs, so a step that throws still shows up in Calls().
  int Run(const char* name, const std::function<int()>& step) {
    script_.Note(name);
    return step();
  }
  Script& script_;
};

inline std::time_t g_now = 1773136800;  // 2026-03-10 10:00:00 UTC
inline std::time_t TestClock() { return g_now; }

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    test_home::Root();
    std::filesystem::remove(GetSettingsFilePath());
    std::filesystem::remove(GetEventLogPath());
    WriteIntSetting(2, "Execution", "DebugMode");
    SetServerStopRequested(false);
    SetExitRequested(false);
    // Called for their side effect: a request left by an earlier test would otherwise start a pass
    // in this one.
    TakeUserPassRequest();
    TakeSendOnceRequest();
    g_now = 1773136800;
    SetEngineClock(&TestClock);
    Platform::RegisterStatusSink(&sink_);
    // Each pass gets a new ScriptedPass over the same script_, so the recorded calls add up across
    // passes. The lambda holds this, so TearDown has to replace it before the fixture is
    // destroyed.
    SetPassFunctionsFactory([this] { return std::make_unique<ScriptedPass>(script_); });
  }
  void TearDown() override {
    SetPassFunctionsFactory({});
    // The sink is a member of the fixture and must not stay registered after it is gone.
    Platform::RegisterStatusSink(nullptr);
    SetEngineClock(nullptr);
    SetServerStopRequested(false);
    SetExitRequested(false);
  }

  // Empties the sink: each call returns the codes posted since the previous one, so a loop can
  // compare one round at a time.
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const Platform::StatusPost& post : sink_.TakeAll()) codes.push_back(post.code);
    return codes;
  }

  // A log file that does not exist reads as empty text, so CountInLog then gives 0.
  static std::string LogText() {
    std::ifstream in(GetEventLogPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static int CountInLog(const std::string& needle) {
    const std::string log = LogText();
    int count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }
  // The default of -7 tells a missing value from 0, which is what Send/receive writes.
  static int LastCompleted() { return ReadIntSetting("Service", "LastCompleted", -7); }

  Platform::QueuedStatusSink sink_;
  Script script_;
};

}  // namespace engine_test
