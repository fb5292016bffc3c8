// Reply lines of SMTP and POP3 servers.
#include "Quillora/Shared/SendDaemon/ServerReplies.h"

#include <cctype>

#include "Platform/AsciiCase.h"

namespace SendDaemon {

// Splits SMTP and POP3 answer lines into codes, flags and text; the lines are handed in, and no
// connection is touched here. SmtpReply::Add runs each line through ParseSmtpReplyLine and stores
// a copy until the reply is complete, and ParseEhloExtensions takes such full lines, code
// included. The string_view results point into the caller's line and must not outlive it.
bool ParseSmtpReplyLine(std::string_view line, SmtpReplyLine& parsed) {
  if (line.size() < 3) return false;
  int code = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    code = code * 10 + (line[i] - '0');
  }
  if (code < 200 || code > 599) return false;
  parsed.code = code;
  if (line.size() == 3) {
    parsed.last = true;
    parsed.text = {};
    return true;
  }
  // "250-SIZE" gives code 250, text "SIZE" and more to follow, while "2500" is refused. The code
  // is already stored when this fails.
  if (line[3] != ' ' && line[3] != '-') return false;
  parsed.last = line[3] == ' ';
  parsed.text = line.substr(4);
  return true;
}

// A refused line changes nothing in the reply. Clear must come before the next reply, or its lines
// are held to the old code and appended to the old ones.
SmtpReply::State SmtpReply::Add(std::string_view line) {
  SmtpReplyLine parsed;
  if (!ParseSmtpReplyLine(line, parsed)) return State::Malformed;
  if (!m_lines.empty() && parsed.code != m_code) return State::Malformed;
  // Whole lines count, code and separator included: with 65530 octets held, a line of 6 still fits
  // and one of 7 does not.
  if (m_lines.size() >= kMaxReplyLines || m_bytes + line.size() > kMaxSmtpReplyBytes) return State::TooLarge;
  m_bytes += line.size();
  m_code = parsed.code;
  m_lines.emplace_back(line);
  return parsed.last ? State::Complete : State::NeedMore;
}

void SmtpReply::Clear() {
  m_code = 0;
  m_bytes = 0;
  m_lines.clear();
}

std::string SmtpReply::GetText() const {
  std::string text;
  for (const auto& line : m_lines) {
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

uint32_t ParseEhloExtensions(const std::vector<std::string>& replyLines) {
  uint32_t options = 0;
  // The first line is the greeting of the EHLO reply, not an extension.
  for (size_t i = 1; i < replyLines.size(); ++i) {
    // The min keeps substr from throwing on a bare "250", which yields an empty keyword.
    std::string_view text = std::string_view(replyLines[i]).substr(std::min<size_t>(4, replyLines[i].size()));
    const std::string folded = Platform::FoldAscii(text);
    const std::string_view keyword = std::string_view(folded).substr(0, folded.find_first_of(" ="));
    if (keyword == "dsn") options |= kSmtpOptionDsn;
    if (keyword == "pipelining") options |= kSmtpOptionPipelining;
    if (keyword == "size") options |= kSmtpOptionSize;
    if (keyword == "auth") {
      // "AUTH PLAIN LOGIN" and the old "AUTH=LOGIN" form (folded to lower case here)
      const std::string mechanisms = " " + (folded.size() > 5 ? folded.substr(5) : std::string()) + " ";
      // The added spaces make only whole words match: "auth plain login" is searched as " plain
      // login ".
      if (mechanisms.find(" login ") != std::string::npos) options |= kSmtpOptionAuthLogin;
    }
  }
  return options;
}

bool ParsePopStatus(std::string_view line, bool& ok, std::string_view& text) {
  const auto rest = [&line](size_t length) {
    std::string_view after = line.substr(length);
    if (!after.empty() && after.front() == ' ') after.remove_prefix(1);
    return after;
  };
  if (line.substr(0, 3) == "+OK") {
    ok = true;
    text = rest(3);
    return true;
  }
  if (line.substr(0, 4) == "-ERR") {
    ok = false;
    text = rest(4);
    return true;
  }
  return false;
}

std::string FindApopTimestamp(std::string_view greeting) {
  const size_t open = greeting.find('<');
  if (open == std::string_view::npos) return {};
  const size_t close = greeting.find('>', open);
  if (close == std::string_view::npos) return {};
  const std::string_view stamp = greeting.substr(open, close - open + 1);
  if (stamp.find('@') == std::string_view::npos) return {};
  return std::string(stamp);
}

// "..a" yields ".a"; at the terminator content is left untouched.
bool UnstuffPopLine(std::string_view line, std::string_view& content) {
  if (line == ".") return false;
  content = !line.empty() && line.front() == '.' ? line.substr(1) : line;
  return true;
}

bool ParsePopNumberedLine(std::string_view line, int& number, std::string& value) {
  size_t i = 0;
  long parsed = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    parsed = parsed * 10 + (line[i] - '0');
    // Checking after each digit ensures that the value fits the int cast below: 2147483647 passes,
    // 2147483648 fails.
    if (parsed > 0x7fffffff) return false;
    ++i;
  }
  if (i == 0 || i >= line.size() || line[i] != ' ') return false;
  while (i < line.size() && line[i] == ' ') ++i;
  size_t end = line.size();
  while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  // Only blanks followed the number. The outputs are written after this last check, so a false
  // return leaves both unchanged.
  if (end == i) return false;
  number = static_cast<int>(parsed);
  value.assign(line.substr(i, end - i));
  return true;
}

}  // namespace SendDaemon
