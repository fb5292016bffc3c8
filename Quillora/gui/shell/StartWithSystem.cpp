// The autostart entry: reading, writing and removing it.
#include "Quillora/gui/shell/StartWithSystem.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Platform/SystemFolders.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace {

std::string RunningProgramPath() {
  char buffer[4096];
  // readlink adds no terminating zero, so the string is built from the returned length; a failure
  // gives an empty path.
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // A carriage return is dropped at the end too, so "Hidden=true" from a file with CRLF line ends
  // still yields "true".
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The keys of the [Desktop Entry] group that decide whether the entry is on. Localised
// keys ("Name[de]") and other groups do not matter here.
struct EntryKeys {
  bool sawGroup = false;
  std::string type;
  std::string hidden;
};

// False means the file did not open. A file without the group still answers true, with sawGroup
// left false; of a repeated key the last value counts.
bool ReadEntryKeys(const std::string& path, EntryKeys& keys) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  bool inGroup = false;
  while (std::getline(file, line)) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      inGroup = text == "[Desktop Entry]";
      keys.sawGroup = keys.sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    // Splits at the first "=", so a value may hold more of them.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(std::string_view(text).substr(0, equals));
    const std::string value = Trim(std::string_view(text).substr(equals + 1));
    if (key == "Type") keys.type = value;
    if (key == "Hidden") keys.hidden = value;
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself: a symbolic link does not count, even when its target is a
  // regular file.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked, so the loop goes on from what is done.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string GetAutostartEntryPath() {
  const std::string config = Platform::GetXdgConfigHome();
  if (config.empty()) return {};
  return JoinPath(JoinPath(config, "autostart"), kAutostartEntryName);
}

std::string AutostartExecValue(std::string_view programPath) {
  // The command line's own quoting: inside double quotes a backslash goes before '"',
  // '`', '$' and '\'. A "%" is a field code unless doubled.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = programPath.find_first_of(kReserved) != std::string_view::npos;
  std::string argument;
  for (char c : programPath) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    argument += c;
    if (c == '%') argument += '%';
  }
  if (quote) argument = '"' + argument + '"';
  // The file's string escapes on top: a backslash becomes two, and the control
  // characters a line cannot hold become their escapes.
  std::string value;
  // This pass must come second, because the backslashes added by the quoting need doubling as
  // well. The path /opt/my $app/50% first becomes "/opt/my \$app/50%%" and then "/opt/my
  // \\$app/50%%", with the double quotes part of the value.
  for (char c : argument) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

bool IsStartWithSystemEnabled() {
  const std::string path = GetAutostartEntryPath();
  if (path.empty() || !IsRegularFile(path)) return false;
  EntryKeys keys;
  // An entry without a Hidden key leaves that string empty and counts as on.
  return ReadEntryKeys(path, keys) && keys.sawGroup && keys.type == "Application" && keys.hidden != "true";
}

// Writes the whole entry to a temporary file and renames it over the real one, so a failure on the
// way leaves an earlier entry untouched. An empty programPath stands for the running executable.
bool EnableStartWithSystem(const std::string& programPath) {
  const std::string path = GetAutostartEntryPath();
  const std::string program = programPath.empty() ? RunningProgramPath() : programPath;
  if (path.empty() || program.empty()) return false;
  const std::string folder = GetFolderPath(path);
  if (!Platform::EnsurePrivateFolder(folder)) return false;

  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Quillora\n"
        << "Comment=Answers and follows up e-mail automatically\n"
        << "Exec=" << AutostartExecValue(program) << "\n"
        << "Terminal=false\n";

  // In the same folder as the entry, since rename cannot cross file systems. mkstemp overwrites
  // the six X in place.
  std::string temporary = JoinPath(folder, ".quillora.desktop.XXXXXX");
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner alone, hence the wider mode. The fsync puts the content
  // on disk before the rename gives it the real name.
  const bool written = WriteAll(fd, entry.str()) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  // Closed whether or not the writing worked, so the descriptor does not leak.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool DisableStartWithSystem() {
  // An entry that is already off, through Hidden=true for instance, counts as success and its file
  // stays.
  if (!IsStartWithSystemEnabled()) return true;
  return ::unlink(GetAutostartEntryPath().c_str()) == 0;
}
