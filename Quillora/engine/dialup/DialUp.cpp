// Running the dial-up controller, and dialling and hanging up through it.
#include "Quillora/engine/dialup/DialUp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/format.hpp>

#include "Platform/FileDescriptor.h"
#include "Platform/PlatformError.h"
#include "Platform/ProgramSearch.h"
#include "Platform/PppLink.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/DialUpStrings.h"
#include "Quillora/store/StopRequest.h"

extern char** environ;

namespace {

constexpr std::chrono::minutes kDialerLimit{10};
constexpr std::chrono::milliseconds kPollInterval{50};
constexpr int kResultFd = 3;  // the controller's end of the result pipe

// The entry dialled last. The worker writes it; the exit path may read it at the same
// time, hence the lock.
std::mutex g_dialedLock;
std::string g_dialedConnectionName;

[[noreturn]] void ThrowStartFailure(uint32_t code) { ThrowVekExceptionFromResource(IDS_DIALER_START_FAILED, code); }

// The program of a command line's first word: a path as it stands; a bare name in the
// running program's folder, else on PATH. "" when there is none.
std::string FindDialerProgram(const std::string& name) {
  std::vector<std::string> folders{Platform::RunningProgramFolder()};
  for (std::string& folder : Platform::PathFolders()) folders.push_back(std::move(folder));
  return Platform::FindProgram(name, folders);
}

// The caller's environment with the controller's variables set afresh.
std::vector<std::string> DialerEnvironment() {
  const std::string names[] = {Platform::kPppdVariable, Platform::kPeersVariable, Platform::kResultFdVariable};
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool ours = false;
    for (const std::string& name : names) ours = ours || text.rfind(name + "=", 0) == 0;
    if (!ours) environment.push_back(text);
  }
  // Built by appending: GCC 12 warns falsely (array-bounds) on a chain of temporaries here.
  const auto assignment = [](const char* name, const std::string& value) {
    std::string text = name;
    text += '=';
    text += value;
    return text;
  };
  environment.push_back(assignment(Platform::kPppdVariable, GetPppdPath()));
  environment.push_back(assignment(Platform::kPeersVariable, GetPeersFolder()));
  environment.push_back(assignment(Platform::kResultFdVariable, std::to_string(kResultFd)));
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A command line of the string table with the entry name.
std::string FormatCommand(uint32_t id, const std::string& entry) {
  return (boost::format(LoadResourceString(id)) % entry).str();
}

}  // namespace

std::string GetPppdPath() { return ReadStringSetting("Connection", "PppdPath", Platform::kDefaultPppd); }

std::string GetPeersFolder() {
  return ReadStringSetting("Connection", "PeersFolder", Platform::kDefaultPeersFolder);
}

uint32_t RunDialer(const std::string& commandLine) { return RunDialer(commandLine, kDialerLimit); }

uint32_t RunDialer(const std::string& commandLine, std::chrono::milliseconds limit) {
  // The first word names the program; the rest goes to it as one argument, which it
  // parses as its command line.
  const size_t wordEnd = commandLine.find_first_of(" \t");
  const std::string program = commandLine.substr(0, wordEnd);
  const size_t restStart = commandLine.find_first_not_of(" \t", wordEnd == std::string::npos ? commandLine.size() : wordEnd);
  const std::string rest = restStart == std::string::npos ? std::string() : commandLine.substr(restStart);
  const std::string path = FindDialerProgram(program);
  if (path.empty()) ThrowStartFailure(Platform::kErrorFileNotFound);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ThrowStartFailure(Platform::PlatformErrorFromErrno(errno));
  Platform::FileDescriptor readEnd(ends[0]);
  Platform::FileDescriptor writeEnd(ends[1]);
  // dup2 onto the same number would keep close-on-exec set, so a pipe end that has the
  // controller's descriptor number is first moved off it.
  Platform::FileDescriptor movedWriteEnd(
      writeEnd.Get() == kResultFd ? ::fcntl(kResultFd, F_DUPFD_CLOEXEC, kResultFd + 1) : -1);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, movedWriteEnd.IsOpen() ? movedWriteEnd.Get() : writeEnd.Get(),
                                   kResultFd);
  std::vector<std::string> arguments{program};
  if (!rest.empty()) arguments.push_back(rest);
  std::vector<std::string> environment = DialerEnvironment();
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = 0;
  const int spawnError = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) ThrowStartFailure(Platform::PlatformErrorFromErrno(spawnError));
  writeEnd.Close();
  movedWriteEnd.Close();

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) ThrowStartFailure(Platform::PlatformErrorFromErrno(errno));
    // The exit request stops a controller that the worker waits for, so that closing the
    // program is not held up by a dial; the exit path's own hang-up runs to its end.
    const bool exiting = IsExitRequested() && IsWorkerThread();
    if (exiting || std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGTERM);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ThrowVekExceptionFromResource(exiting ? IDS_DIALER_STOPPED_FOR_EXIT : IDS_DIALER_TIMED_OUT);
    }
    std::this_thread::sleep_for(kPollInterval);
  }

  uint32_t code = 0;
  if (::read(readEnd.Get(), &code, sizeof code) == static_cast<ssize_t>(sizeof code)) return code;
  if (!WIFEXITED(status)) return Platform::kLinkControllerFailed;
  // Without the pipe only 8 bits came through; 255 is how -1 arrives.
  const int exitStatus = WEXITSTATUS(status);
  return exitStatus == 255 ? Platform::kLinkNoConnection : static_cast<uint32_t>(exitStatus);
}

void DialUpIfNeeded() {
  const int dial = ReadIntSetting("Connection", "Dial", 0);
  if (dial == 0) return;
  if (dial == 1 && IsDialUpConnected()) return;
  const std::string entry = ReadStringSetting("Connection", "Default", "");
  const uint32_t code = RunDialer(FormatCommand(IDS_DIAL_COMMAND, entry));
  if (code != 0) ThrowVekException(GetRasErrorText(code), 0);
  std::lock_guard<std::mutex> guard(g_dialedLock);
  g_dialedConnectionName = entry;
}

void HangUpDialUp() {
  const std::string entry = GetDialedConnectionName();
  if (entry.empty()) return;
  RunDialer(FormatCommand(IDS_HANGUP_COMMAND, entry));
}

bool IsDialUpConnected() { return RunDialer(LoadResourceString(IDS_CONNECTED_COMMAND)) == 0; }

std::string GetDialedConnectionName() {
  std::lock_guard<std::mutex> guard(g_dialedLock);
  return g_dialedConnectionName;
}

std::string GetRasErrorText(uint32_t code) { return Platform::GetLinkErrorText(code); }

std::string GetRasErrorMessage(uint32_t code) { return GetRasErrorText(code); }

bool IsDialUpInstalled() {
  return ::access(GetPppdPath().c_str(), X_OK) == 0 && ::access(GetPeersFolder().c_str(), R_OK | X_OK) == 0;
}
