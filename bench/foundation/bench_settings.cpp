// Settings reads per second. The event log reads three settings for every line it is
// asked to write, also for lines it then drops, so a read must cost a stat and a lookup,
// not a parse of the file. Reads that must parse show what the cache saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

void WriteTypicalSections(std::ofstream& out) {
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

// A settings file of the size the program keeps: some 120 keys in nine sections. Its
// times are set `age` seconds back (a negative age puts them in the future).
void WriteTypicalSettingsFile(const std::string& path, int age) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteTypicalSections(out);
  }
  const timespec when{std::time(nullptr) - age, 0};
  const timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string JustChangedFile() { return GetAppDataFolder() + "just-changed.cfg"; }

class SettingsFile : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    static const bool prepared = [] {
      std::string pattern = (std::filesystem::temp_directory_path() / "quillora-bench-XXXXXX").string();
      static const std::string home = ::mkdtemp(pattern.data());
      ::setenv("XDG_DATA_HOME", home.c_str(), 1);
      std::atexit([] { std::filesystem::remove_all(home); });
      // Settings that nobody changed lately, as during a processing pass.
      WriteTypicalSettingsFile(GetSettingsFilePath(), 3600);
      // A file whose times lie ahead: it always looks just changed, so every read parses.
      WriteTypicalSettingsFile(JustChangedFile(), -3600);
      // Setting the times back is itself a change (the change time is now): a file counts
      // as settled two seconds after its last change, as it would during a pass.
      std::this_thread::sleep_for(std::chrono::seconds(3));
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

// The cost the cache saves: a read that has to parse the file.
BENCHMARK_DEFINE_F(SettingsFile, ReadThatParses)(benchmark::State& state) {
  const std::string path = JustChangedFile();
  for (auto _ : state) benchmark::DoNotOptimize(ReadIniString(path, "Execution", "DebugMode", "0"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(SettingsFile, ReadThatParses);

// Every read follows a write by another thread: the write itself renames a new file in.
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
