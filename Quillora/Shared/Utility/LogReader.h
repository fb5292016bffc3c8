// Reading the event log back: parsing one line into time, level and message, and the
// lines of the log file held in memory for the event-log window (GUI thread only).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a log line. False when the line has no "[", or when the level is asked for and
// the bracketed word (from the first "[" to the next "]") is not one of the six tags,
// compared exactly. time: the text before the "[", trimmed on the right; message: the
// text after the "]", trimmed on both sides.
bool ParseEventLogLine(std::string_view line, std::string* time, int* level, std::string* message);

class CLogReader {
 public:
  class IEventHandler {
   public:
    virtual ~IEventHandler() = default;
    // Called before each line is added while reading.
    virtual void OnLineRead() = 0;
  };

  // Empties the list and reads the file's lines (CR LF read as a line end), holding the
  // log mutex meanwhile when lock is true. False, with the list empty, when the file
  // cannot be opened.
  bool Read(const std::string& path, bool lock, IEventHandler* handler = nullptr);
  void AddLine(const std::string& line) { m_lines.push_back(line); }
  bool Clear() {
    m_lines.clear();
    return true;
  }
  // False for an index outside the list. If the line cannot be split into its parts, time
  // is left empty, message is the complete line and level is LOG_INFO.
  bool GetEntry(size_t index, std::string& time, std::string& message, int& level) const;

  size_t GetCount() const { return m_lines.size(); }
  const std::vector<std::string>& GetLines() const { return m_lines; }

 private:
  std::vector<std::string> m_lines;
};
