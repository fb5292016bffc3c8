// Messages per second that the receive pass downloads from dovecot's POP3 server into an
// inbox folder, side by side with fetchmail fetching the same maildrop in keep mode into a
// BSMTP file, interleaved, each run from scratch (an empty inbox and identifier store for
// ours; fetchall for fetchmail). Both log in with APOP and retrieve every message once; ours
// stores each one as a file of its own, held until its UID is recorded.
// dovecot runs on a free loopback port from a private folder and is stopped by its process
// id. The program reports; it never fails on a time.
//
//   bench_receive [messages] [rounds]   (default 5000 messages, 3 rounds)
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/receive/ReceivePass.h"
#include "Quillora/store/AccountInfo.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mail_peers::DovecotPop3;

// A message of about 3 KiB with LF line ends, as dovecot keeps it.
std::string BenchMessage(int number) {
  std::string text = "From: Sender " + std::to_string(number) + " <sender" + std::to_string(number) +
                     "@example.com>\nTo: reader@example.com\nSubject: Question number " + std::to_string(number) +
                     "\nMessage-ID: <" + std::to_string(number) + "@bench.example.com>\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
                     "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n";
  for (int line = 0; line < 40; ++line)
    text += "Line " + std::to_string(line) + " of the question: what does the offer include, and when?\n";
  return text;
}

int CountFiles(const fs::path& folder) {
  int count = 0;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".eml" && entry.path().string().find("/.") == std::string::npos) ++count;
  return count;
}

double RunOurs(const CAccountInfo& account, int messages) {
  fs::remove_all(account.AccountFolder);
  const auto start = Clock::now();
  const bool ok = ReceiveFromServer(account);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const int stored = CountFiles(account.AccountFolder);
  if (!ok || stored != messages) std::fprintf(stderr, "receive pass stored %d of %d messages\n", stored, messages);
  return seconds;
}

double RunFetchmail(const fs::path& base, const fs::path& rc, int messages) {
  const fs::path out = base / "fetchmail.bsmtp";
  fs::remove(out);
  const std::string command = "FETCHMAILHOME='" + (base / "fetchmail").string() + "' /usr/bin/fetchmail -f '" +
                              rc.string() + "' --bsmtp '" + out.string() + "' --nosyslog --silent >'" +
                              (base / "fetchmail.log").string() + "' 2>&1";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  int fetched = 0;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("MAIL FROM:", 0) == 0) ++fetched;
  if (fetched != messages)
    std::fprintf(stderr, "fetchmail (status %d) fetched %d of %d messages: %s\n", status, fetched, messages,
                 mail_peers::ReadFile(base / "fetchmail.log").c_str());
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  char pattern[] = "/tmp/bench-receive-XXXXXX";
  const fs::path base = ::mkdtemp(pattern);
  ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  fs::create_directories(base / "data");
  fs::create_directories(base / "fetchmail");

  double oursMedian = 0, fetchmailMedian = 0;
  {
    DovecotPop3 server(true);
    if (!server.Ready()) {
      std::fprintf(stderr, "dovecot did not start: %s\n", server.Log().c_str());
      return 1;
    }
    for (int number = 1; number <= messages; ++number) server.Deliver(std::to_string(number), BenchMessage(number));
    WriteIntSetting(static_cast<int32_t>(server.Port()), "Service", "Pop3Port");
    WriteIntSetting(0, "Execution", "DebugMode");

    const fs::path rc = base / "fetchmailrc";
    std::ofstream(rc) << "poll 127.0.0.1 protocol apop port " << server.Port() << " user \"" << DovecotPop3::kUser
                      << "\" password \"" << DovecotPop3::kPassword << "\" sslproto '' keep fetchall\n";
    ::chmod(rc.c_str(), 0600);

    CAccountInfo account;
    account.HostAddress = "127.0.0.1";
    account.LoginName = DovecotPop3::kUser;
    account.LoginPassword = DovecotPop3::kPassword;
    account.AccountFolder = (base / "data/Mail/Inbox/reader@127.0.0.1").string();
    account.ListNames = "bench";
    account.IsActive = 1;

    // dovecot builds its index of the maildrop on the first session: a warm-up each.
    RunOurs(account, messages);
    RunFetchmail(base, rc, messages);
    std::vector<double> ours, fetchmail;
    for (int round = 0; round < rounds; ++round) {
      ours.push_back(RunOurs(account, messages));
      fetchmail.push_back(RunFetchmail(base, rc, messages));
      std::printf("round %d: receive pass %.3f s, fetchmail %.3f s\n", round + 1, ours.back(), fetchmail.back());
    }
    oursMedian = Median(ours);
    fetchmailMedian = Median(fetchmail);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("messages: %d, rounds: %d (median)\n", messages, rounds);
  std::printf("receive pass: %.3f s, %.0f messages/s, peak memory %ld MiB\n", oursMedian, messages / oursMedian,
              usage.ru_maxrss / 1024);
  std::printf("fetchmail --bsmtp: %.3f s, %.0f messages/s\n", fetchmailMedian, messages / fetchmailMedian);
  std::printf("time ratio (receive pass / fetchmail): %.2f\n", oursMedian / fetchmailMedian);
  fs::remove_all(base);
  return 0;
}
