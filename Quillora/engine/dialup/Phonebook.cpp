// Listing, creating, editing and deleting pppd peers.
#include "Quillora/engine/dialup/Phonebook.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <boost/format.hpp>

#include "Platform/PlatformError.h"
#include "Platform/ProgramSearch.h"
#include "Platform/PppLink.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/engine/dialup/DialUpStrings.h"

extern char** environ;

namespace {

[[noreturn]] void ThrowPhonebookError(uint32_t id, uint32_t code, const std::string& text) {
  ThrowVekException((boost::format(LoadResourceString(id)) % code % text).str(), 0);
}

// A tool on PATH or in the system folders (pppconfig lives in /usr/sbin, which a user's
// PATH often leaves out); "" when there is none.
std::string FindTool(const std::string& name) {
  std::vector<std::string> folders = Platform::PathFolders();
  folders.insert(folders.end(), {"/usr/sbin", "/sbin"});
  return Platform::FindProgram(name, folders);
}

// Starts "terminal -e pkexec pppconfig [entry]" and leaves it running.
void OpenPppconfig(uint32_t errorId, const std::string& entry) {
  const std::string pppconfig = FindTool("pppconfig");
  const std::string pkexec = FindTool("pkexec");
  const std::string terminal = FindTool("x-terminal-emulator");
  const char* missing = pppconfig.empty() ? "pppconfig is not installed."
                        : pkexec.empty()  ? "pkexec is not installed."
                        : terminal.empty() ? "No terminal program (x-terminal-emulator) is installed."
                                           : nullptr;
  if (missing != nullptr) ThrowPhonebookError(errorId, Platform::kErrorFileNotFound, missing);
  std::vector<std::string> arguments{terminal, "-e", pkexec, pppconfig};
  if (!entry.empty()) arguments.push_back(entry);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, terminal.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    const uint32_t code = Platform::PlatformErrorFromErrno(error);
    ThrowPhonebookError(errorId, code, GetWin32ErrorText(code));
  }
  // The terminal lives on its own; a thread that waits for it keeps it from lingering as
  // a zombie once it ends.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
}

// pkexec's statuses: the user dismissed the authentication dialog, or was not allowed.
constexpr int kPkexecDismissed = 126;

// Runs "pkexec rm -f -- path" (argv only, no shell) and waits for it, keeping the window's
// events flowing. rm removes a symbolic link itself, never what it points to. A dismissed
// authentication is the user's cancel and no error.
void RemovePeerFile(const std::string& path) {
  const std::string pkexec = FindTool("pkexec");
  const std::string rm = FindTool("rm");
  const char* missing = pkexec.empty() ? "pkexec is not installed." : rm.empty() ? "rm is not installed." : nullptr;
  if (missing != nullptr) ThrowPhonebookError(IDS_RAS_DELETE_FAILED, Platform::kErrorFileNotFound, missing);
  std::vector<std::string> arguments{pkexec, rm, "-f", "--", path};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, pkexec.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    const uint32_t code = Platform::PlatformErrorFromErrno(error);
    ThrowPhonebookError(IDS_RAS_DELETE_FAILED, code, GetWin32ErrorText(code));
  }
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    (void)IsWaitCancelled();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kPkexecDismissed)) return;
  ThrowPhonebookError(IDS_RAS_DELETE_FAILED, Platform::kErrorAccessDenied, GetWin32ErrorText(Platform::kErrorAccessDenied));
}

}  // namespace

void GetRasPhonebookEntries(std::vector<std::string>& names, uint32_t* error) {
  uint32_t local = 0;
  uint32_t& code = error != nullptr ? *error : local;
  code = 0;
  if (!Platform::ListPeers(GetPeersFolder(), names)) {
    code = Platform::GetLastPlatformError();
    ThrowPhonebookError(IDS_RAS_ENUM_FAILED, code, GetWin32ErrorText(code));
  }
}

int CreateRasPhonebookEntry(void* /*parent*/) {
  OpenPppconfig(IDS_RAS_CREATE_FAILED, std::string());
  return 0;
}

int EditRasPhonebookEntry(void* /*parent*/, const std::string& entry) {
  if (!Platform::IsValidPeerName(entry)) {
    ThrowPhonebookError(IDS_RAS_EDIT_FAILED, Platform::kErrorInvalidName, GetWin32ErrorText(Platform::kErrorInvalidName));
  }
  OpenPppconfig(IDS_RAS_EDIT_FAILED, entry);
  return 0;
}

int DeleteRasPhonebookEntry(const std::string& entry) {
  // A name is never a path: "../x" must not reach outside the peers folder. Only a name
  // the listing shows is removed, so the privileged removal meets nothing else.
  uint32_t code = Platform::kErrorInvalidName;
  if (Platform::IsValidPeerName(entry)) {
    std::vector<std::string> names;
    GetRasPhonebookEntries(names);
    code = Platform::kErrorFileNotFound;
    if (std::find(names.begin(), names.end(), entry) != names.end()) {
      RemovePeerFile(GetPeersFolder() + "/" + entry);
      return 0;
    }
  }
  ThrowPhonebookError(IDS_RAS_DELETE_FAILED, code, GetWin32ErrorText(code));
}
