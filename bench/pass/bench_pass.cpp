// One whole processing pass (RunProcessingPass after the program's start-up) over a
// generated data folder, at two sizes: dovecot on loopback holds the incoming messages,
// postfix's smtp-sink takes the replies, five autoresponders share the mailbox (four simple
// ones, each answering the messages of its own topic, and one sequential one whose
// prospects all had their first follow-up an hour ago, so its follow-up walk sends
// nothing), and the prospects are spread evenly over the five. Every message gets one
// reply and leaves the server in the same pass.
//
// Reported per size: wall time of each step, taken from the moments the status posts
// arrived; the whole pass; messages per second; peak memory (getrusage, so far in the
// run); and between the sizes the slope (extra time per extra message) and the time ratio
// against the size ratio. The program reports; it never fails on a time.
//
//   [BENCH_PASS_FOLDER=dir] bench_pass [messages] [large messages]
//   (default 1000 and 2000 messages, 10 prospects per message, data folder in /dev/shm;
//   10000 messages take under a minute here, in memory or on the disk, unless the
//   machine is loaded)
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/engine/pass/PassWorld.h"

namespace {

using pass_world::PassWorld;
using pass_world::TimedStatusSink;
using Clock = std::chrono::steady_clock;

constexpr int kTopics = 4;  // simple autoresponders; the fifth is sequential
constexpr int kProspectsPerMessage = 10;

struct StepTime {
  const char* name;
  ServerStatus from;
  double seconds = 0;
};

struct Result {
  int messages = 0;
  int prospects = 0;
  double passSeconds = 0;
  std::vector<StepTime> steps;
  size_t delivered = 0;
  size_t leftOnServer = 0;
  long peakMegabytes = 0;
};

// A question of about 2 KiB on one topic, with LF line ends as dovecot keeps it.
std::string Question(int number) {
  std::string body;
  for (int line = 0; line < 25; ++line)
    body += "Line " + std::to_string(line) + " of the question: what does the offer include, and when?\n";
  return pass_world::IncomingMessage(
      "\"Sender " + std::to_string(number) + "\" <sender" + std::to_string(number) + "@example.org>",
      "Question on topic" + std::to_string(number % kTopics), body,
      "Message-ID: <" + std::to_string(number) + "@bench.example.org>\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n");
}

void AddProspects(CMailingList& list, int first, int count, const std::string& lastFollowUp, int64_t when) {
  std::unique_ptr<CMembers> members = list.GetMembers();
  for (int i = first; i < first + count; ++i) {
    CMember member = members->GetAt(members->Add("prospect" + std::to_string(i) + "@example.net", "Pat Doe"));
    if (!lastFollowUp.empty()) {
      member.SetLastFollowUpId(lastFollowUp);
      member.SetLastFollowUpTime(when);
    }
  }
}

void Generate(PassWorld& world, int messages, int prospects) {
  const int share = prospects / (kTopics + 1);
  for (int topic = 0; topic < kTopics; ++topic) {
    const std::string word = "topic" + std::to_string(topic);
    CMailingList list = PassWorld::NewSimpleReplier(
        "Topic " + std::to_string(topic),
        "From: \"Desk " + std::to_string(topic) + "\" <desk" + std::to_string(topic) +
            "@example.com>\nSubject: About $(Original-Subject)\nContent-Type: text/plain\n\nThe answer.\n",
        [&word](CRule& rule) {
          rule.SetSubjectCondition(1);
          rule.GetSubjectWords().push_back(word);
        });
    AddProspects(list, topic * share, share, "", 0);
  }
  CMailingList course = PassWorld::NewAutoresponder(true, "Course");
  AddProspects(course, kTopics * share, prospects - kTopics * share, PassWorld::AddTwoLessons(course),
               std::time(nullptr) - 3600);
  for (int i = 0; i < messages; ++i) world.Pop().Deliver(std::to_string(i), Question(i));
}

Result Measure(int messages) {
  Result result;
  result.messages = messages;
  result.prospects = messages * kProspectsPerMessage;
  PassWorld world;
  if (!world.Ready()) {
    std::fprintf(stderr, "servers did not start:\n%s\n", world.ServerLogs().c_str());
    return result;
  }
  Generate(world, messages, result.prospects);
  world.Status().TakeAll();

  const auto start = Clock::now();
  const PassOutcome outcome = RunProcessingPass(false);
  const auto end = Clock::now();
  result.passSeconds = std::chrono::duration<double>(end - start).count();
  if (outcome != PassOutcome::Finished) std::fprintf(stderr, "the pass finished with errors\n");

  // Each step lasts from its own post to the next step's (the last one to the pass's end);
  // the preparation from the start to the first step.
  result.steps = {{"preparation", ServerStatus::Preparing},  {"receive", ServerStatus::Receiving},
                  {"rules", ServerStatus::ApplyingRules},    {"follow-up", ServerStatus::FollowingUp},
                  {"clean-up", ServerStatus::CleaningUp},    {"send", ServerStatus::Sending}};
  const std::vector<TimedStatusSink::Arrival> posts = world.Status().TakeAll();
  auto firstPost = [&posts](ServerStatus code) {
    for (const auto& arrival : posts)
      if (arrival.code == static_cast<int>(code)) return arrival.at;
    return Clock::time_point{};
  };
  for (size_t i = 0; i < result.steps.size(); ++i) {
    const Clock::time_point from = i == 0 ? start : firstPost(result.steps[i].from);
    const Clock::time_point to = i + 1 < result.steps.size() ? firstPost(result.steps[i + 1].from) : end;
    if (from != Clock::time_point{} && to != Clock::time_point{})
      result.steps[i].seconds = std::chrono::duration<double>(to - from).count();
  }
  result.delivered = world.Sink().Dumps().size();
  result.leftOnServer = world.Pop().MessageCount();
  if (result.delivered != static_cast<size_t>(messages) || result.leftOnServer != 0)
    std::fprintf(stderr, "%d messages: %zu replies at the relay, %zu messages left on the server\n", messages,
                 result.delivered, result.leftOnServer);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  result.peakMegabytes = usage.ru_maxrss / 1024;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a file
  const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int large = argc > 2 ? std::atoi(argv[2]) : 2000;
  // The data folder's file system decides part of the time: every message's files are
  // made, renamed and removed there several times. By default the folder is made in
  // memory (/dev/shm), which measures the engine's own work; BENCH_PASS_FOLDER chooses
  // another place (a folder on a disk for the cost of its journal).
  const char* chosen = std::getenv("BENCH_PASS_FOLDER");
  const std::string base = chosen != nullptr ? chosen : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/bench-pass-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  // The summary rows name the kind of file system, so that the two runs of scripts/bench
  // (memory and disk) stay apart in its table.
  struct statfs fileSystem {};
  const bool inMemory = ::statfs(root.c_str(), &fileSystem) == 0 && fileSystem.f_type == TMPFS_MAGIC;
  const char* where = inMemory ? "data in memory" : "data on disk";
  std::printf("data folder in %s (%s)\n", root.parent_path().c_str(), where);
  ::chmod(root.c_str(), 0711);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

  std::vector<Result> results;
  for (const int size : {small, large}) results.push_back(Measure(size));
  for (const Result& r : results) {
    std::printf("%d messages, %d prospects, 5 autoresponders: pass %.2f s, %.0f messages/s, %zu replies delivered, "
                "peak memory so far %ld MB\n",
                r.messages, r.prospects, r.passSeconds, r.messages / r.passSeconds, r.delivered, r.peakMegabytes);
    for (const StepTime& step : r.steps) {
      std::printf("  %-12s %8.3f s\n", step.name, step.seconds);
      std::printf("SUMMARY|pass step %s, %d messages, %d prospects, %s (s)|%.3f|-|-|-\n", step.name, r.messages,
                  r.prospects, where, step.seconds);
    }
    std::printf("SUMMARY|whole pass, %d messages, %d prospects, %s (messages/s)|%.0f|-|-|-\n", r.messages,
                r.prospects, where, r.messages / r.passSeconds);
    std::printf("SUMMARY|whole pass, %d messages, %s, peak memory so far (MB)|%ld|-|-|-\n", r.messages, where,
                r.peakMegabytes);
  }
  const Result& a = results[0];
  const Result& b = results[1];
  if (b.messages > a.messages && a.passSeconds > 0) {
    const double slope = (b.passSeconds - a.passSeconds) / (b.messages - a.messages);
    const double exponent = std::log(b.passSeconds / a.passSeconds) / std::log(double(b.messages) / a.messages);
    std::printf("slope: %.2f ms per extra message; %.1fx the time for %.0fx the messages (exponent %.2f; 1 is "
                "linear)\n",
                slope * 1e3, b.passSeconds / a.passSeconds, double(b.messages) / a.messages, exponent);
    std::printf("SUMMARY|whole pass, slope %d to %d messages, %s (ms per extra message)|%.2f|-|-|-\n", a.messages,
                b.messages, where, slope * 1e3);
    std::printf("SUMMARY|whole pass, growth exponent %d to %d messages, %s (1 is linear)|%.2f|-|-|-\n",
                a.messages, b.messages, where, exponent);
  }
  std::filesystem::remove_all(root);
  return 0;
}
