// The follow-up step (FollowUp) over one sequential autoresponder with 10,000 and 100,000
// prospects and a series of three follow-ups: first a pass in which nobody is due (the walk
// every pass makes), then one in which every hundredth prospect is due and gets its
// follow-up prepared and queued. Wall time of each, per prospect, and the slope between
// the sizes (time ratio for ten times the prospects; 10 is linear), the CPU time per
// follow-up beside the wall time, and the peak memory at the end.
//
// Runs in a private data folder made here. Usage: bench_followup [small] [large]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/followup/FollowUpPass.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

namespace {

constexpr int64_t kHour = 3600;

struct Timing {
  double idleSeconds = 0;
  double dueSeconds = 0;
  double dueCpuSeconds = 0;  // user + system: less at the mercy of a loaded machine
};

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SecondsOf(const std::function<void()>& work, double* cpuSeconds = nullptr) {
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  if (cpuSeconds != nullptr) *cpuSeconds = CpuSeconds() - cpuStart;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One autoresponder with `prospects` prospects, all of whom had follow-up A an hour ago
// (B is due after a day); every hundredth had it two days ago.
CMailingList Prepare(int prospects) {
  CMailingList list = GetMailingLists().GetAt(GetMailingLists().Add());
  list.SetName("Bench " + std::to_string(prospects));
  list.SetSimple(false);
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  CFollowUpsInMem series(*table);
  for (const auto& [name, hours] : {std::pair<const char*, int>{"A", 0}, {"B", 24}, {"C", 48}}) {
    series.emplace_back();
    series.back().SetName(name);
    series.back().SetIntervalHours(hours);
    series.back().GetMessage().Parse(std::string("From: auto@example.com\nSubject: ") + name +
                                     " for $(First-Name)\nContent-Type: text/plain\n\nHello $(First-Name).\n");
  }
  series.Save();
  const std::string first = table->GetAt(0).GetIdentifier();
  const int64_t now = std::time(nullptr);
  std::unique_ptr<CMembers> members = list.GetMembers();
  for (int i = 0; i < prospects; ++i) {
    CMember member = members->GetAt(members->Add("prospect" + std::to_string(i) + "@example.org", "Pat Doe"));
    member.SetLastFollowUpId(first);
    member.SetLastFollowUpTime(i % 100 == 0 ? now - 48 * kHour : now - kHour);
  }
  return list;
}

Timing Measure(int prospects) {
  CMailingList list = Prepare(prospects);
  Timing timing;
  // The due prospects first, so that the idle walk afterwards finds nobody due.
  timing.dueSeconds = SecondsOf([] { FollowUp(GetMailingLists()); }, &timing.dueCpuSeconds);
  timing.idleSeconds = SecondsOf([] { FollowUp(GetMailingLists()); });
  list.SetEnabled(false);  // out of the next size's passes
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int large = argc > 2 ? std::atoi(argv[2]) : 100000;
  char pattern[] = "/tmp/bench-followup-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  // A settings file as the program has one (log levels are read from it per line); the
  // blocked test of each preparation opens "blocked.db3"; signing stays off.
  WriteIntSetting(0, "Execution", "DebugMode");
  SetSentMessageSigner([](CMessage&) {});

  const Timing a = Measure(small);
  const Timing b = Measure(large);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  for (const auto& [size, t] : {std::pair<int, Timing>{small, a}, {large, b}}) {
    std::printf("%d prospects: nobody due %.3f s (%.2f us/prospect); 1%% due %.3f s (%.2f ms per follow-up, "
                "%.2f ms of CPU)\n",
                size, t.idleSeconds, t.idleSeconds * 1e6 / size, t.dueSeconds, t.dueSeconds * 1e3 / (size / 100),
                t.dueCpuSeconds * 1e3 / (size / 100));
    std::printf("SUMMARY|follow-up walk, nobody due, %d prospects (s)|%.3f|-|-|-\n", size, t.idleSeconds);
    std::printf("SUMMARY|follow-up pass, 1%% due, %d prospects (s)|%.3f|-|-|-\n", size, t.dueSeconds);
  }
  std::printf("slope for %.0fx the prospects: walk %.1fx, pass %.1fx; peak memory %ld MB\n",
              static_cast<double>(large) / small, b.idleSeconds / a.idleSeconds, b.dueSeconds / a.dueSeconds,
              usage.ru_maxrss / 1024);
  std::filesystem::remove_all(root);
  return 0;
}
