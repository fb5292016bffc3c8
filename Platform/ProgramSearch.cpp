// Program lookup in folder lists.
#include "Platform/ProgramSearch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace Platform {

std::vector<std::string> PathFolders() {
  std::vector<std::string> folders;
  const char* path = std::getenv("PATH");
  // An unset PATH gives no folders at all, while one that is set but empty gives ".".
  if (path == nullptr) return folders;
  const std::string list = path;
  size_t start = 0;
  // With "<=" a trailing colon still counts: for "/bin:" start reaches 5, the size, and one more
  // pass adds ".".
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    folders.push_back(end > start ? list.substr(start, end - start) : ".");
    start = end + 1;
  }
  return folders;
}

std::string RunningProgramFolder() {
  char self[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  const std::string exe(self, static_cast<size_t>(length));
  return exe.substr(0, exe.rfind('/'));
}

std::string FindProgram(const std::string& name, const std::vector<std::string>& folders) {
  if (name.empty()) return {};
  // A name with a slash never uses the folder list: "bin/tool" is tested against the current
  // folder alone.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace Platform
