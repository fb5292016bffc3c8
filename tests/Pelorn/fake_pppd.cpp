// A stand-in for pppd in the controller's tests, steered by FAKE_PPPD_MODE:
//   up (default)  like "updetach" that connects: a child stays up until SIGTERM, the
//                 parent exits 0 once the child runs;
//   stubborn      the same, but the child ignores SIGTERM (for ten seconds at most);
//   hang          never comes up, ends only by a signal (exit 5, as pppd does);
//   exit:N        exits with status N at once.
// When FAKE_PPPD_LOG names a file, each start appends "start <arguments>" and each
// SIGTERM "terminated"; a child that stays up writes "up <its process id>".
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("FAKE_PPPD_LOG");
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// The log's path, kept where the signal handler can read it without calling the library.
char g_logPath[4096];

// Only async-signal-safe calls: a handler that allocates (stdio) can deadlock, and the
// thread sanitizer stops the process for it.
void OnTerm(int) {
  if (g_logPath[0] != '\0') {
    const int fd = ::open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      static const char kLine[] = "terminated\n";
      const ssize_t written = ::write(fd, kLine, sizeof kLine - 1);
      (void)written;
      ::close(fd);
    }
  }
  ::_exit(5);
}

// Detached as pppd is: no terminal, no inherited output that a test runner waits on.
// The answer to SIGTERM is in place before the link reports itself up: a hang-up that
// comes at once must meet the behaviour the mode asks for, however late this child runs.
void PrepareToStayUp(bool ignoreTerm, int seconds) {
  ::setsid();
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
  if (ignoreTerm) {
    ::signal(SIGTERM, SIG_IGN);
  } else {
    ::signal(SIGTERM, OnTerm);
  }
  ::alarm(static_cast<unsigned>(seconds));  // never outlives a test run by much
}

}  // namespace

int main(int argc, char** argv) {
  // A SIGTERM that comes while the start is logged waits for the handler, so the log
  // never shows a start without its end or an end without its start.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term, nullptr);
  if (const char* path = std::getenv("FAKE_PPPD_LOG"); path != nullptr && std::strlen(path) < sizeof g_logPath)
    std::strcpy(g_logPath, path);
  ::signal(SIGTERM, OnTerm);
  std::string line = "start";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  Log(line);
  const char* modeText = std::getenv("FAKE_PPPD_MODE");
  const std::string mode = modeText != nullptr ? modeText : "up";
  if (mode.rfind("exit:", 0) == 0) return std::atoi(mode.c_str() + 5);
  ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
  if (mode == "hang") {
    ::alarm(60);
    for (;;) ::pause();
  }
  const bool stubborn = mode == "stubborn";
  int ready[2];
  if (::pipe(ready) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::close(ready[0]);
    PrepareToStayUp(stubborn, stubborn ? 10 : 120);
    Log("up " + std::to_string(::getpid()));
    ::close(ready[1]);  // tells the parent the link is "up"
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  [[maybe_unused]] const ssize_t got = ::read(ready[0], &byte, 1);
  return 0;
}
