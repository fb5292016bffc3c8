// Messages per second that the send daemon delivers to postfix's smtp-sink through the SMTP
// relay sender with 1, 4, 8 and 16 connections, side by side with postfix's smtp-source
// sending the same number of 4 KiB messages over as many connections to the same sink:
// first with -d, which keeps each connection for all its messages as the daemon does (the
// fair comparison), then without, a new connection per message (a labelled row of its own).
//
// The daemon runs twice per round, once for each kind of account: one that asks for
// extended SMTP (as every account with a login does; here through the switch that turns
// off delivery notifications, since the sink offers no AUTH), which greets with EHLO and,
// as the sink announces PIPELINING, sends each envelope as one group; and one without a
// login or that switch, which greets with HELO and sends one command at a time, as
// smtp-source does.
//
// The runs are interleaved: three rounds of the four, one after the other, and the median
// of each side's rounds, so that a burst of load on the machine during one run does not
// decide the ratio. The sink runs on a free loopback port and is stopped by its process id.
//
//   bench_smtp [messages [connections...]]   (default 2000 messages over 1, 4, 8 and 16
//   connections; the reference run uses 20000)
//   bench_smtp --daemon-only [--plain] messages connections   (one daemon run and nothing
//   else, for profiling the daemon under perf, strace or callgrind; --plain: the account
//   without extended SMTP)
//
// Besides the table it prints one "SUMMARY|..." line per connection count for the closing
// table of scripts/bench.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace {

using Clock = std::chrono::steady_clock;

unsigned FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

pid_t Spawn(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The process's use of the processor and its waits around the last daemon run's sending
// (after the messages were queued).
rusage g_sendingStart{};
rusage g_sendingEnd{};

enum class Account { Extended, Plain };

double RunDaemon(unsigned port, int connections, int messages, Account kind) {
  char pattern[] = "/tmp/bench-smtp-XXXXXX";
  const std::string base = ::mkdtemp(pattern);
  double rate = 0;
  {
    SendDaemon::CSendDaemon daemon;
    if (!daemon.Initialize(JoinPath(base, "Outbox"))) std::abort();
    std::string account;
    if (!daemon.RegisterAccount(account)) std::abort();
    daemon.SetAccountConfigValue(account, "SendMethod", "SmtpMessageSender2");
    daemon.SetAccountConfigValue(account, "HostName", "127.0.0.1");
    daemon.SetAccountConfigValue(account, "Port", std::to_string(port));
    daemon.SetAccountConfigValue(account, "MaxConnections", std::to_string(connections));
    if (kind == Account::Extended) daemon.SetAccountConfigValue(account, "TurnOffDeliveryNotifications", "True");
    std::vector<std::string> names;
    int index = 0;
    std::string body;
    while (body.size() < 4096) body += "A line of the benchmark's message, long enough to fill four KiB.\n";
    for (int i = 0; i < messages; ++i) {
      const std::string text = "From: a@example.com\nTo: b" + std::to_string(i) + "@example.com\nSubject: bench\n\n" + body;
      if (!SendDaemon::QueueMessageText(text, account, index, names)) std::abort();
    }
    ::getrusage(RUSAGE_SELF, &g_sendingStart);
    const auto start = Clock::now();
    while (daemon.Dispatch()) daemon.WaitForSenderIdle(std::chrono::seconds(1));
    while (daemon.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::getrusage(RUSAGE_SELF, &g_sendingEnd);
    int sent = 0;
    daemon.GetSentMessageCount(sent);
    if (sent != messages) std::fprintf(stderr, "only %d of %d messages sent\n", sent, messages);
    rate = sent / seconds;
  }
  DeleteFolderTree(base);
  return rate;
}

// reuse: smtp-source -d, one connection per session for all its messages, as the daemon
// keeps its connections; without it, a new connection for every message.
double RunSmtpSource(unsigned port, int connections, int messages, bool reuse) {
  const auto start = Clock::now();
  std::vector<std::string> argv{"/usr/sbin/smtp-source"};
  if (reuse) argv.push_back("-d");
  argv.insert(argv.end(), {"-s", std::to_string(connections), "-m", std::to_string(messages), "-l", "4096", "-f",
                           "a@example.com", "-t", "b@example.com", "127.0.0.1:" + std::to_string(port)});
  const pid_t pid = Spawn(argv);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return messages / std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool daemonOnly = argc > 1 && std::string(argv[1]) == "--daemon-only";
  if (daemonOnly) {
    --argc;
    ++argv;
  }
  const bool plainOnly = daemonOnly && argc > 1 && std::string(argv[1]) == "--plain";
  if (plainOnly) {
    --argc;
    ++argv;
  }
  const int messages = argc > 1 ? std::atoi(argv[1]) : 2000;
  const unsigned port = FreePort();
  std::vector<std::string> sink{"/usr/sbin/smtp-sink"};
  if (::geteuid() == 0) sink.insert(sink.end(), {"-u", "nobody"});
  sink.insert(sink.end(), {"127.0.0.1:" + std::to_string(port), "256"});
  const pid_t sinkPid = Spawn(sink);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (daemonOnly) {
    const int connections = argc > 2 ? std::atoi(argv[2]) : 1;
    // The processor time and the waits per message do not depend on the machine's load as
    // much as the rate does.
    const double rate = RunDaemon(port, connections, messages, plainOnly ? Account::Plain : Account::Extended);
    const rusage& before = g_sendingStart;
    const rusage& after = g_sendingEnd;
    const auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
    const double cpu = micros(after.ru_utime) + micros(after.ru_stime) - micros(before.ru_utime) - micros(before.ru_stime);
    std::printf("daemon, %d messages, %d connections: %.0f msg/s, %.0f us processor time and %.1f waits per message "
                "while sending\n",
                messages, connections, rate, cpu / messages,
                static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / messages);
    ::kill(sinkPid, SIGTERM);
    ::waitpid(sinkPid, nullptr, 0);
    return 0;
  }
  constexpr int kRounds = 3;
  std::printf("%-12s %-9s %-16s %-6s %-16s %-6s %-16s %-16s %-6s\n", "connections", "messages", "daemon ESMTP", "ratio",
              "daemon SMTP", "ratio", "smtp-source -d", "smtp-source", "ratio");
  std::vector<int> counts{1, 4, 8, 16};
  if (argc > 2) counts.clear();
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  for (int connections : counts) {
    std::vector<double> extendedRates, plainRates, reuseRates, sourceRates;
    for (int round = 0; round < kRounds; ++round) {
      extendedRates.push_back(RunDaemon(port, connections, messages, Account::Extended));
      plainRates.push_back(RunDaemon(port, connections, messages, Account::Plain));
      reuseRates.push_back(RunSmtpSource(port, connections, messages, true));
      sourceRates.push_back(RunSmtpSource(port, connections, messages, false));
    }
    const double extended = Median(extendedRates);
    const double plain = Median(plainRates);
    const double reuse = Median(reuseRates);
    const double source = Median(sourceRates);
    std::printf("%-12d %-9d %-16.0f %-6.2f %-16.0f %-6.2f %-16.0f %-16.0f %.2f\n", connections, messages, extended,
                extended / reuse, plain, plain / reuse, reuse, source, extended / source);
    const char* plural = connections == 1 ? "" : "s";
    std::printf("SUMMARY|SMTP delivery to smtp-sink, %d messages of 4 KiB, %d connection%s kept, account with "
                "extended SMTP: EHLO, envelope pipelined (msg/s, median of %d)|%.0f|smtp-source -d|%.0f|%.2f\n",
                messages, connections, plural, kRounds, extended, reuse, extended / reuse);
    std::printf("SUMMARY|SMTP delivery to smtp-sink, %d messages of 4 KiB, %d connection%s kept, account without: "
                "HELO, one command at a time (msg/s, median of %d)|%.0f|smtp-source -d|%.0f|%.2f\n",
                messages, connections, plural, kRounds, plain, reuse, plain / reuse);
    std::printf("SUMMARY|SMTP delivery to smtp-sink, %d messages of 4 KiB, %d connection%s, account with extended "
                "SMTP, peer reconnecting per message (msg/s, median of %d)|%.0f|smtp-source|%.0f|%.2f\n",
                messages, connections, plural, kRounds, extended, source, extended / source);
    std::fflush(stdout);
  }
  ::kill(sinkPid, SIGTERM);
  ::waitpid(sinkPid, nullptr, 0);
  return 0;
}
