// Position-based scanners over 8-bit texts; every access is checked against the length.
#include "Quillora/Shared/Utility/TextScanners.h"

#include <algorithm>
#include <climits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Succeeds even when there is nothing to skip, with after equal to position. after may also be the
// text's length, which the other scanners refuse as a position.
bool SkipWhitespace(std::string_view text, int position, int* after) {
  if (!IsPositionInside(text, position) || after == nullptr) return false;
  size_t at = static_cast<size_t>(position);
  while (at < text.size() && (text[at] == '\t' || text[at] == '\n' || text[at] == ' ')) ++at;
  *after = static_cast<int>(at);
  return true;
}

bool ScanDigits(std::string_view text, int position, int* end) {
  // The position is checked first, so text[position] is read only when it exists.
  if (!IsPositionInside(text, position) || end == nullptr || !IsDigit(text[position])) return false;
  size_t at = static_cast<size_t>(position);
  while (at < text.size() && IsDigit(text[at])) ++at;
  *end = static_cast<int>(at);
  return true;
}

int ReadTypedNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  // One sign at most is taken: "+-5" stops at the second sign and gives 0.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // The limit is one above INT_MAX so that the digits of INT_MIN pass whole before the sign is
    // applied. Stopping here also keeps value far from overflowing, however many digits follow.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // the rest cannot bring it back
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool ParseNumber(std::string_view text, int position, int* end, int* value) {
  int digitsEnd = 0;
  // Scanning into a local leaves the caller's end untouched on failure.
  if (end == nullptr || !ScanDigits(text, position, &digitsEnd)) return false;
  *end = digitsEnd;
  if (value != nullptr) {
    // atoi's value: a run that fits an int is exact; a longer one ends as the C
    // library's does (strtol stops at LONG_MAX, which is then cut to an int).
    long accumulated = 0;
    for (int i = position; i < digitsEnd; ++i) {
      const int digit = text[i] - '0';
      // Tested before multiplying, as signed overflow is undefined. If LONG_MAX were 127, 12
      // followed by 7 would pass (120 / 10 = 12), while 12 followed by 8 would be capped (119 / 10
      // = 11).
      if (accumulated > (LONG_MAX - digit) / 10) {
        accumulated = LONG_MAX;
        break;
      }
      accumulated = accumulated * 10 + digit;
    }
    *value = static_cast<int>(accumulated);
  }
  return true;
}

bool ParseDelimited(std::string_view text, int position, std::string_view startChars,
                    std::string_view endChars, int* end, std::string* token) {
  if (!IsPositionInside(text, position) || end == nullptr) return false;
  if (startChars.find(text[position]) == std::string_view::npos) return false;
  // The search starts behind the opening character, so the same character may open and close. For
  // "(ab)c" at 0, close is 3, token "ab" and end 4.
  const size_t close = text.find_first_of(endChars, static_cast<size_t>(position) + 1);
  if (close == std::string_view::npos || endChars.empty()) return false;
  if (token != nullptr) token->assign(text.substr(position + 1, close - position - 1));
  *end = static_cast<int>(close + 1);
  return true;
}

bool ParseQuotedString(std::string_view text, int position, int* end, std::string* value) {
  if (!IsPositionInside(text, position) || end == nullptr) return false;
  const char quote = text[position];
  // Without a quote at position, end keeps its value; ParseQuotedOrComment relies on that.
  if (quote != '"' && quote != '\'') return false;
  for (size_t at = static_cast<size_t>(position) + 1; at < text.size(); ++at) {
    if (text[at] == '\\') {
      // A backslash as the last character moves at past the end, so the string counts as unclosed.
      ++at;  // the escaped character is ordinary, even a quote
      continue;
    }
    if (text[at] == quote) {
      if (value != nullptr) value->assign(text.substr(position + 1, at - position - 1));
      *end = static_cast<int>(at + 1);
      return true;
    }
  }
  // The loop above runs across line feeds, so a closed string may span lines; only an unclosed one
  // ends at the first line feed.
  const size_t lineFeed = text.find('\n', static_cast<size_t>(position));
  *end = static_cast<int>(lineFeed == std::string_view::npos ? text.size() : lineFeed);
  return false;
}

bool FindOneOfFrom(std::string_view text, int position, std::string_view set, int* found,
                   std::string* before) {
  if (!IsPositionInside(text, position)) return false;
  const size_t at = text.find_first_of(set, static_cast<size_t>(position));
  if (at == std::string_view::npos) return false;
  if (found != nullptr) *found = static_cast<int>(at);
  // When the character at position is itself in set, before becomes empty.
  if (before != nullptr) before->assign(text.substr(position, at - position));
  return true;
}

bool ParseQuotedOrComment(std::string_view text, int position, int* end, std::string* value) {
  if (!IsPositionInside(text, position) || end == nullptr) return false;
  // Starts at position because ParseQuotedString leaves it alone when no quote stands there. Being
  // a local, it also keeps the caller's end unchanged if both attempts fail.
  int commentStart = position;
  if (ParseQuotedString(text, position, &commentStart, value)) {
    *end = commentStart;
    return true;
  }
  return ParseDelimited(text, commentStart, "(", ")", end, value);
}
