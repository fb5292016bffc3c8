// Parsing event-log lines and reading the log file into memory.
#include "Quillora/Shared/Utility/LogReader.h"

#include <cstdio>
#include <optional>

#include "Quillora/Shared/Utility/EventLog.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(kBlanks);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view Trim(std::string_view text) {
  const size_t start = text.find_first_not_of(kBlanks);
  // The test for npos is needed: substr with that start would throw for a text that is empty or
  // all blanks.
  return start == std::string_view::npos ? std::string_view() : TrimRight(text.substr(start));
}

}  // namespace

// The outputs are written one after another, so time may already be set when a bad level makes the
// call return false. Without a "]" the call fails only if level is asked for; otherwise message
// becomes empty.
bool ParseEventLogLine(std::string_view line, std::string* time, int* level, std::string* message) {
  const size_t open = line.find('[');
  if (open == std::string_view::npos) return false;
  if (time != nullptr) *time = std::string(TrimRight(line.substr(0, open)));
  const size_t close = line.find(']', open);
  if (level != nullptr) {
    if (close == std::string_view::npos) return false;
    const std::string_view tag = line.substr(open, close - open + 1);
    int found = -1;
    // Tries the levels as consecutive integers; a level outside these two bounds would not be
    // recognised.
    for (int candidate = LOG_WARNING; candidate <= LOG_DEBUGLVL2; ++candidate) {
      if (GetLogLevelTag(candidate) == tag) found = candidate;
    }
    if (found < 0) return false;
    *level = found;
  }
  if (message != nullptr) {
    *message = close == std::string_view::npos ? std::string() : std::string(Trim(line.substr(close + 1)));
  }
  return true;
}

bool CLogReader::Read(const std::string& path, bool lock, IEventHandler* handler) {
  m_lines.clear();
  std::optional<Platform::NamedMutexLock> held;
  // The mutex is held until the function returns, so the handler's calls also run under it.
  if (lock) held.emplace(GetEventLogMutex());
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string line;
  bool pendingCr = false;
  auto finishLine = [&] {
    if (handler != nullptr) handler->OnLineRead();
    m_lines.push_back(line);
    line.clear();
  };
  // Text mode by hand: CR LF is a line end, a lone CR stays in the line.
  for (int c; (c = std::fgetc(file)) != EOF;) {
    // A CR waits until the next byte shows whether it belongs to a line end. For "a", CR, CR, LF
    // the first CR joins the line, the second waits in turn, and the LF then finishes the line as
    // "a" plus one CR.
    if (pendingCr) {
      pendingCr = false;
      if (c == '\n') {
        finishLine();
        continue;
      }
      line += '\r';
    }
    if (c == '\r') {
      pendingCr = true;
    } else if (c == '\n') {
      finishLine();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (pendingCr) line += '\r';
  // Keeps a last line that has no line feed; a file ending in a line feed adds no empty line.
  if (!line.empty()) finishLine();
  std::fclose(file);
  return true;
}

bool CLogReader::GetEntry(size_t index, std::string& time, std::string& message, int& level) const {
  if (index >= m_lines.size()) return false;
  if (!ParseEventLogLine(m_lines[index], &time, &level, &message)) {
    // The failed parse may have filled time already, so it is emptied here.
    time.clear();
    message = m_lines[index];
    level = LOG_INFO;
  }
  return true;
}
