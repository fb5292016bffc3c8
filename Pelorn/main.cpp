// The dial-up controller's entry: runs the one command of its command line and answers
// with its code, as the exit status (8 bits) and, when the caller passed a result pipe,
// as 4 bytes on it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "Pelorn/CommandLine.h"
#include "Pelorn/LinkControl.h"
#include "Platform/PppLink.h"

namespace {

// The caller's pipe, kept away from the pppd that the controller starts (pppd stays up
// after the controller ends and must not hold the pipe).
int TakeResultDescriptor() {
  const char* text = std::getenv(Platform::kResultFdVariable);
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  if (*end != '\0' || fd < 3 || ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return -1;
  return static_cast<int>(fd);
}

void OnTerminate(int) {
  StopDialInProgress();
  ::_exit(5);
}

}  // namespace

int main(int argc, char** argv) {
  const int resultFd = TakeResultDescriptor();
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  ::sigaction(SIGTERM, &action, nullptr);

  const uint32_t code = RunPelorn(JoinArguments(argc, argv), LinkSettingsFromEnvironment());
  if (resultFd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(resultFd, &code, sizeof code);
  }
  return static_cast<int>(code & 0xFFu);
}
