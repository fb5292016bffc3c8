// Settings reads per second. The event log reads three settings for every line it is
// asked to write, also for lines it then drops, so a read must cost a stat and a lookup,
// not a parse of the file. Reads after a change to the file show the parse cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

// A settings file of the size the program keeps: some 120 keys in nine sections.
void WriteTypicalSettingsFile() {
  std::ofstream out(GetSettingsFilePath(), std::ios::binary | std::ios::trunc);
  const char* sections[] = {"Service", "Execution", "General", "MailServers", "Connection",
                            "Layout", "Log Details Window", "Help Window", "AutoComplete"};
  for (const char* section : sections) {
    out << '[' << section << "]\r\n";
    for (int i = 0; i < 12; ++i) out << "Key" << i << '=' << i * 37 << "\r\n";
  }
  out << "[Service]\r\nEnableLogging=1\r\n";
  out << "[Execution]\r\nDebugMode=0\r\n";
  for (int i = 0; i < 20; ++i) out << "[AutoComplete]\r\nAddress" << i << "=someone" << i << "@example.com\r\n";
}

class SettingsFile : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    static const bool prepared = [] {
      std::string pattern = (std::filesystem::temp_directory_path() / "quillora-bench-XXXXXX").string();
      ::setenv("XDG_DATA_HOME", ::mkdtemp(pattern.data()), 1);
      WriteTypicalSettingsFile();
      return true;
    }();
    (void)prepared;
  }
};

BENCHMARK_DEFINE_F(SettingsFile, ReadIntSetting)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadIntSetting("Execution", "DebugMode", 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(SettingsFile, ReadIntSetting)->ThreadRange(1, 4)->UseRealTime();

// The three reads the event log makes for one line.
BENCHMARK_DEFINE_F(SettingsFile, EventLogLineReads)(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadIntSetting("Service", "EnableLogging", 1));
    benchmark::DoNotOptimize(ReadIntSetting("Service", "LogErrorsOnly", 0));
    benchmark::DoNotOptimize(ReadIntSetting("Execution", "DebugMode", 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(SettingsFile, EventLogLineReads);

BENCHMARK_DEFINE_F(SettingsFile, ReadStringSetting)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadStringSetting("AutoComplete", "Address7", ""));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(SettingsFile, ReadStringSetting);

// Every read follows a write by another thread or process: the file is parsed again.
BENCHMARK_DEFINE_F(SettingsFile, ReadAfterChange)(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    WriteIntSetting(++value, "Service", "LastCompleted");
    benchmark::DoNotOptimize(ReadIntSetting("Service", "LastCompleted", 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(SettingsFile, ReadAfterChange);

}  // namespace

BENCHMARK_MAIN();
