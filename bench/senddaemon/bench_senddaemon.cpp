// Messages per second that the send daemon dispatches to the null sender with 1, 4 and 16
// sender threads. The null sender holds each message about 300 ms, so n threads can take
// at most n / 0.3 messages a second; the figure that matters is how close the dispatch
// loop comes to that. Two loops do the same work, interleaved: the one the processing
// thread uses (wait until a sender became idle) and a loop with a fixed 1 ms pause
// between steps.
//
//   bench_senddaemon [messages per thread]   (default 10)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace {

using Clock = std::chrono::steady_clock;

double RunOnce(int threads, int messages, bool waitForIdle) {
  char pattern[] = "/tmp/bench-senddaemon-XXXXXX";
  const std::string base = ::mkdtemp(pattern);
  const std::string root = JoinPath(base, "Outbox");
  double rate = 0;
  {
    SendDaemon::CSendDaemon daemon;
    if (!daemon.Initialize(root)) std::abort();
    std::string account;
    if (!daemon.RegisterAccount(account)) std::abort();
    daemon.SetAccountConfigValue(account, "SendMethod", "NullMessageSender");
    daemon.SetAccountConfigValue(account, "TargetFolder", JoinPath(base, "delivered"));
    daemon.SetAccountConfigValue(account, "MaxConnections", std::to_string(threads));
    std::vector<std::string> names;
    int index = 0;
    for (int i = 0; i < messages; ++i) {
      const std::string text = "From: a@example.com\nTo: b" + std::to_string(i) +
                               "@example.com\nSubject: bench\n\nA message of the benchmark.\n";
      if (!SendDaemon::QueueMessageText(text, account, index, names)) std::abort();
    }
    const auto start = Clock::now();
    while (daemon.Dispatch()) {
      if (waitForIdle)
        daemon.WaitForSenderIdle(std::chrono::seconds(1));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (daemon.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int sent = 0;
    daemon.GetSentMessageCount(sent);
    if (sent != messages) std::abort();
    rate = sent / seconds;
  }
  DeleteFolderTree(base);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  const int perThread = argc > 1 ? std::atoi(argv[1]) : 10;
  std::printf("%-8s %-9s %-16s %-16s %-10s\n", "threads", "messages", "idle-wait msg/s", "1ms-pause msg/s",
              "ceiling");
  for (int threads : {1, 4, 16}) {
    const int messages = perThread * threads;
    const double ceiling = threads / 0.3;
    const double idle = RunOnce(threads, messages, true);
    const double pause = RunOnce(threads, messages, false);
    std::printf("%-8d %-9d %-7.2f (%3.0f%%)  %-7.2f (%3.0f%%)  %.2f\n", threads, messages, idle,
                100 * idle / ceiling, pause, 100 * pause / ceiling, ceiling);
  }
  return 0;
}
