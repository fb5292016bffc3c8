// Dialling, hanging up and testing pppd links.
#include "Pelorn/LinkControl.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/format.hpp>

#include "Pelorn/CommandLine.h"
#include "Pelorn/PelornStrings.h"
#include "Platform/PppLink.h"
#include "Quillora/Shared/Utility/VekException.h"

extern char** environ;

namespace {

using Platform::kLinkSuccess;
constexpr std::chrono::milliseconds kPoll{50};

std::atomic<pid_t> g_dialing{0};

std::string Basename(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// argv of a process; empty for kernel threads, zombies and processes that went away.
std::vector<std::string> ProcessArguments(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\0', start), text.size());
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// Whether the process is gone (or only a zombie waiting for its parent).
bool IsGone(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || (paren + 2 < line.size() && line[paren + 2] == 'Z');
}

// The code of a failure, carried by the exception that reports it.
[[noreturn]] void Fail(uint32_t code, const std::string& text) { ThrowVekException(text, code); }

// The text of a failure: the table's format with the code (signed, so -1 reads as -1)
// and its description, after the entry name where the format names one.
std::string FailureText(uint32_t id, uint32_t code) {
  return (boost::format(LoadResourceString(id)) % static_cast<int32_t>(code) % Platform::GetLinkErrorText(code)).str();
}

std::string DialFailureText(const std::string& entry, uint32_t code) {
  return (boost::format(LoadResourceString(IDS_PELORN_DIAL_FAILED)) % entry % static_cast<int32_t>(code) %
          Platform::GetLinkErrorText(code))
      .str();
}

std::vector<pid_t> ListOrFail(const LinkSettings& settings, const std::string* entry) {
  std::vector<pid_t> found;
  if (!FindPppdProcesses(settings.pppd, entry, found)) {
    Fail(Platform::kLinkProcessesUnreadable,
         FailureText(IDS_PELORN_ENUM_FAILED, Platform::kLinkProcessesUnreadable));
  }
  return found;
}

std::chrono::milliseconds SecondsVariable(const char* name, std::chrono::milliseconds fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::chrono::milliseconds(static_cast<long long>(std::atof(value) * 1000));
}

// Waits for a child with a limit; false when the limit passed.
bool WaitChild(pid_t pid, std::chrono::milliseconds limit, int& status) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return true;
    if (ended < 0 && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

LinkSettings LinkSettingsFromEnvironment() {
  LinkSettings settings;
  const char* pppd = std::getenv(Platform::kPppdVariable);
  settings.pppd = pppd != nullptr && *pppd != '\0' ? pppd : Platform::kDefaultPppd;
  settings.dialLimit = SecondsVariable("PELORN_DIAL_SECONDS", settings.dialLimit);
  settings.hangUpLimit = SecondsVariable("PELORN_HANGUP_SECONDS", settings.hangUpLimit);
  return settings;
}

bool FindPppdProcesses(const std::string& pppd, const std::string* entry, std::vector<pid_t>& found) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  const pid_t self = ::getpid();
  const std::string bareName = Basename(pppd);
  while (const dirent* item = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    if (end == item->d_name || *end != '\0' || pid == self) continue;
    const std::vector<std::string> arguments = ProcessArguments(static_cast<pid_t>(pid));
    if (arguments.empty() || (arguments[0] != pppd && arguments[0] != bareName)) continue;
    bool matches = entry == nullptr;
    for (size_t i = 1; !matches && i + 1 < arguments.size(); ++i) {
      matches = arguments[i] == "call" && arguments[i + 1] == *entry;
    }
    if (matches) found.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  std::sort(found.begin(), found.end());
  return true;
}

uint32_t DialLink(const LinkSettings& settings, const std::string& entry) {
  if (!ListOrFail(settings, &entry).empty()) return kLinkSuccess;  // up already
  const auto dialFailure = [&entry](uint32_t code) { Fail(code, DialFailureText(entry, code)); };
  if (::access(settings.pppd.c_str(), X_OK) != 0) dialFailure(Platform::kLinkPppdMissing);

  std::string program = settings.pppd;
  std::string call = "call";
  std::string name = entry;
  std::string updetach = "updetach";
  char* argv[] = {program.data(), call.data(), name.data(), updetach.data(), nullptr};
  // SIGTERM waits while pppd starts, so that the handler always knows whom to stop; pppd
  // itself starts with no signal blocked and SIGTERM at its default.
  sigset_t term;
  sigset_t previous;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term, &previous);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &term);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawnError = ::posix_spawn(&pid, settings.pppd.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawnError == 0) g_dialing = pid;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (spawnError != 0) dialFailure(Platform::kLinkPppdMissing);
  int status = 0;
  const bool ended = WaitChild(pid, settings.dialLimit, status);
  if (!ended) {
    // pppd that neither came up nor gave up: end it, so no half-open link stays behind.
    ::kill(pid, SIGTERM);
    if (!WaitChild(pid, std::chrono::seconds(5), status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }
  g_dialing = 0;
  if (!ended) dialFailure(Platform::kLinkDialTimeout);
  const uint32_t code = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 5;  // 5: ended by a signal
  if (code != kLinkSuccess) dialFailure(code);
  return kLinkSuccess;
}

uint32_t HangUpLink(const LinkSettings& settings, const std::string& entry) {
  const std::vector<pid_t> found = ListOrFail(settings, &entry);
  if (found.empty()) return kLinkSuccess;
  const pid_t pid = found.front();  // only the first; others of the name stay up
  if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) {
    Fail(Platform::kLinkProcessesUnreadable,
         FailureText(IDS_PELORN_HANGUP_FAILED, Platform::kLinkProcessesUnreadable));
  }
  const auto end = std::chrono::steady_clock::now() + settings.hangUpLimit;
  while (!IsGone(pid)) {
    if (std::chrono::steady_clock::now() >= end) {
      Fail(Platform::kLinkHangUpTimeout, FailureText(IDS_PELORN_HANGUP_FAILED, Platform::kLinkHangUpTimeout));
    }
    std::this_thread::sleep_for(kPoll);
  }
  return kLinkSuccess;
}

uint32_t TestLinks(const LinkSettings& settings) {
  return ListOrFail(settings, nullptr).empty() ? Platform::kLinkNoConnection : kLinkSuccess;
}

uint32_t RunPelorn(std::string_view commandLine, const LinkSettings& settings) {
  PelornRequest request;
  if (!ParsePelornCommandLine(commandLine, request)) return Platform::kLinkBadCommandLine;
  try {
    switch (request.command) {
      case PelornCommand::Dial: return DialLink(settings, request.entry);
      case PelornCommand::HangUp: return HangUpLink(settings, request.entry);
      case PelornCommand::Connected: return TestLinks(settings);
    }
  } catch (const CVekException& e) {
    // Nothing is shown or logged: the code is the whole answer.
    return e.GetCode();
  } catch (...) {
    return Platform::kLinkControllerFailed;
  }
  return Platform::kLinkControllerFailed;
}

void StopDialInProgress() {
  const pid_t pid = g_dialing.load();
  if (pid > 0) ::kill(pid, SIGTERM);
}
