// Event-log lines per second. A debug line is dropped at DebugMode 0 and written at
// DebugMode 2, so the two arguments show the cost of the filter alone (the settings reads,
// EnableLogging and DebugMode, served from the settings cache while the file is unchanged)
// and of a whole entry (filter, format, append under the log mutex, hook).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"

namespace {

void PrepareDataFolder() {
  static const bool prepared = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-bench-log-XXXXXX").string();
    const std::string root = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    WriteIntSetting(1, "Service", "EnableLogging");
    WriteIntSetting(0, "Service", "LogErrorsOnly");
    return true;
  }();
  (void)prepared;
}

// Sets DebugMode and lets the settings file go quiet: the settings layer parses a file
// that changed in the last two seconds at every read, and the steady state is what counts.
void UseDebugMode(int32_t mode) {
  if (ReadIntSetting("Execution", "DebugMode", -1) == mode) return;
  WriteIntSetting(mode, "Execution", "DebugMode");
  std::this_thread::sleep_for(std::chrono::seconds(3));
}

void BM_EventLogDebugLine(benchmark::State& state) {
  PrepareDataFolder();
  UseDebugMode(static_cast<int32_t>(state.range(0)));
  TrimEventLog(0);
  int n = 0;
  for (auto _ : state) WriteEventLog(LOG_DEBUG, "CSmtpClient::SendMessage (%s) step %d", "relay.example.org", ++n);
  state.SetItemsProcessed(state.iterations());
  state.counters["log_bytes"] = GetEventLogSize();
  TrimEventLog(0);
}
BENCHMARK(BM_EventLogDebugLine)->ArgName("DebugMode")->Arg(0)->Arg(2);

// The line alone, without the file: a message of plain ASCII, one of UTF-8 characters of
// two, three and four bytes, and one with Latin-1 bytes as an unlabelled received header
// brings them, each about 80 bytes.
void BM_EventLogLineFormat(benchmark::State& state) {
  static const char* const kMessages[] = {
      "Receiving message \"Your order 10234 has shipped\" from \"shop@example.com\" (000a1b2c).",
      "Receiving message \"Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC" "5 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\" from "
      "\"shop@example.com\" (0a1b).",
      "Receiving message \"Caf\xE9 cr\xE8me br\xFBl\xE9" "e \xE0 la carte\" from \"shop@example.com\" (000a1b2c).",
  };
  const std::string message = kMessages[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(FormatEventLogLine(LOG_INFO, message, 1700000000, "3"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventLogLineFormat)->ArgName("ascii_utf8_latin1")->Arg(0)->Arg(1)->Arg(2);

// Several threads writing at once: the log mutex serialises the appends.
void BM_EventLogInfoLineThreads(benchmark::State& state) {
  PrepareDataFolder();
  if (state.thread_index() == 0) {
    UseDebugMode(0);
    TrimEventLog(0);
  }
  int n = 0;
  for (auto _ : state) WriteEventLog(LOG_INFO, "Message %d queued for delivery", ++n);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventLogInfoLineThreads)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
