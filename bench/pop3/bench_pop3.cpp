// Messages per second downloaded from dovecot's POP3 server by our POP3 client, side by side
// with fetchmail against the same maildrop, interleaved: three rounds of the two, one after
// the other, and the median of each side's rounds. Both keep the messages on the server and
// write every one to disk: ours as the receive pass does (STAT, one UIDL listing, the
// listed size of each message from one LIST listing, then RETR of each message into a
// file of its own), fetchmail in keep mode into one BSMTP file (`fetchmail --bsmtp FILE -k
// -a`, with `sslproto ''` so that it does not ask for STLS). dovecot runs from a private
// folder on a free loopback port and is stopped by its process id.
//
// Then the two parts of our client's work that fetchmail does not do, each on its own: the
// whole-mailbox LIST listing that the sizes come from, and the look for octets the server
// sent unasked, made before every command (one non-blocking peek at the connection).
//
//   bench_pop3 [messages]   (default 5000 messages of about 4 KiB)
//
// Besides the table it prints "SUMMARY|..." lines for the closing table of scripts/bench.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/TcpConnection.h"
#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using mail_peers::DovecotPop3;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Downloads every message with our client; the rate, or 0 when a step failed.
double RunClient(unsigned port, int messages, const fs::path& work) {
  const fs::path folder = work / "client";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto start = Clock::now();
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, port, 60);
  int count = 0;
  if (!receiver.Open() || !receiver.GetMessageCount(count)) {
    std::fprintf(stderr, "our client could not start: %s\n", GetLastErrorText().c_str());
    return 0;
  }
  for (int number = 1; number <= count; ++number) {
    std::string uid;
    long long size = 0;
    if (!receiver.GetMessageUid(number, uid) || !receiver.GetListedSize(number, size) ||
        !receiver.RetrieveMessage(number, (folder / (std::to_string(number) + ".eml")).string())) {
      std::fprintf(stderr, "our client failed at message %d: %s\n", number, receiver.GetLastReply().c_str());
      return 0;
    }
  }
  receiver.Disconnect();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (count != messages) std::fprintf(stderr, "our client saw %d of %d messages\n", count, messages);
  fs::remove_all(folder);
  return count / seconds;
}

// Downloads every message with fetchmail; the rate, or 0 when it failed.
double RunFetchmail(unsigned port, int messages, const fs::path& work) {
  const fs::path home = work / "fetchmail";
  fs::remove_all(home);
  fs::create_directories(home);
  const fs::path rc = home / "fetchmailrc";
  std::ofstream(rc) << "poll 127.0.0.1 with proto POP3 port " << port << "\n  user \"" << DovecotPop3::kUser
                    << "\" with password \"" << DovecotPop3::kPassword << "\"\n";
  ::chmod(rc.c_str(), 0600);
  const fs::path mailbox = home / "mail.bsmtp";
  const std::vector<std::string> argv{"/usr/bin/fetchmail", "-f",        rc.string(), "--bsmtp", mailbox.string(),
                                      "-k",                 "-a",        "--nosyslog", "--sslproto", "",
                                      "--idfile",           (home / "ids").string()};
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("FETCHMAILHOME", home.c_str(), 1);
    const int log = ::open((home / "fetchmail.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // fetchmail's exit code 0 means mail was retrieved.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "fetchmail failed (status %d): %s\n", status,
                 mail_peers::ReadFile(home / "fetchmail.log").c_str());
    return 0;
  }
  const std::string text = mail_peers::ReadFile(mailbox);
  int fetched = 0;
  for (size_t at = text.find("MAIL FROM:"); at != std::string::npos; at = text.find("MAIL FROM:", at + 1)) ++fetched;
  if (fetched != messages) std::fprintf(stderr, "fetchmail wrote %d of %d messages\n", fetched, messages);
  fs::remove_all(home);
  return fetched / seconds;
}

// The time of the whole-mailbox LIST listing on a new session whose UIDL listing is in
// hand (as in the download, which lists the UIDs first); seconds, or 0 when it failed.
double TimeSizeListing(unsigned port) {
  CPopMessageReceiver receiver;
  receiver.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, port, 60);
  int count = 0;
  long long size = 0;
  if (!receiver.Open() || !receiver.GetMessageCount(count) || receiver.GetUidListing() == nullptr) return 0;
  const auto start = Clock::now();
  const bool listed = receiver.GetListedSize(1, size);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  receiver.Disconnect();
  return listed ? seconds : 0;
}

// The look for unasked octets as the client makes it before a command, on an idle session
// after the greeting; microseconds per look.
double TimeUnaskedOctetsCheck(unsigned port) {
  Platform::TcpConnection connection;
  std::string greeting;
  if (!connection.Connect("127.0.0.1", port, std::chrono::seconds(10)) ||
      !connection.ReadLine(greeting, 512, std::chrono::seconds(10)))
    return 0;
  constexpr int kLooks = 200000;
  int unasked = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kLooks; ++i) unasked += connection.HasUnreadBytes() ? 1 : 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (unasked != 0) std::fprintf(stderr, "the idle session had unread octets\n");
  return seconds / kLooks * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 5000;
  DovecotPop3 server(true);
  if (!server.Ready()) {
    std::fprintf(stderr, "dovecot did not start: %s\n", server.Log().c_str());
    return 1;
  }
  std::string body;
  while (body.size() < 4096) body += "A line of the benchmark's message, long enough to fill four KiB.\n";
  for (int i = 0; i < messages; ++i)
    server.Deliver(std::to_string(i), "From: a@example.com\nTo: reader@example.com\nSubject: bench " +
                                          std::to_string(i) + "\n\n" + body);
  {
    // Untimed: the first session moves the delivered messages into the maildir's cur/ and
    // builds dovecot's index, work that no timed round should carry.
    CPopMessageReceiver warmUp;
    warmUp.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, server.Port(), 60);
    int count = 0;
    if (!warmUp.Open() || !warmUp.GetMessageCount(count) || count != messages) {
      std::fprintf(stderr, "dovecot does not serve the maildrop: %s\n", server.Log().c_str());
      return 1;
    }
  }
  const fs::path work = mail_peers::MakeFolder("bench-pop3-work");
  constexpr int kRounds = 3;
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(RunClient(server.Port(), messages, work));
    theirs.push_back(RunFetchmail(server.Port(), messages, work));
  }
  fs::remove_all(work);
  const double client = Median(ours);
  const double fetchmail = Median(theirs);
  const double ratio = fetchmail > 0 ? client / fetchmail : 0;
  std::printf("%-9s %-15s %-16s %-6s\n", "messages", "our client/s", "fetchmail/s", "ratio");
  std::printf("%-9d %-15.0f %-16.0f %.2f\n", messages, client, fetchmail, ratio);
  std::printf("SUMMARY|POP3 download from dovecot, %d messages of 4 KiB, kept on the server (msg/s, median of %d)|"
              "%.0f|fetchmail|%.0f|%.2f\n",
              messages, kRounds, client, fetchmail, ratio);

  std::vector<double> listings;
  for (int round = 0; round < kRounds; ++round) listings.push_back(TimeSizeListing(server.Port()));
  const double listing = Median(listings);
  const double look = TimeUnaskedOctetsCheck(server.Port());
  std::printf("whole-mailbox LIST of %d messages: %.1f ms (median of %d); look for unasked octets: %.2f us\n", messages,
              listing * 1e3, kRounds, look);
  std::printf("SUMMARY|POP3 client: whole-mailbox LIST of %d messages (ms, median of %d)|%.1f|-|-|-\n", messages,
              kRounds, listing * 1e3);
  std::printf("SUMMARY|POP3 client: look for unasked octets before a command (us)|%.2f|-|-|-\n", look);
  return client > 0 && fetchmail > 0 ? 0 : 1;
}
