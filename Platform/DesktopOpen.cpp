// "xdg-open" started by posix_spawnp and reaped in the background.
#include "Platform/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace Platform {

bool OpenWithDesktop(const std::string& target) {
  std::string program = "xdg-open";
  // "--" is not understood by the opener; a path that starts with '-' is made relative
  // to the current folder instead, so it cannot read as an option.
  std::string argument = !target.empty() && target[0] == '-' ? "./" + target : target;
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace Platform
