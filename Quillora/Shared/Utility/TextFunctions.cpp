// Case-insensitive search, replace and comparison of 8-bit texts (ASCII case folding).
#include "Quillora/Shared/Utility/TextFunctions.h"

#include <utility>
#include <vector>


namespace {

// The unsigned subtraction needs at to be no greater than text.size(), which both callers keep to.
// An empty pattern matches at every such place.
bool EqualsNoCaseAt(std::string_view text, size_t at, std::string_view pattern) {
  if (text.size() - at < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (Platform::FoldAsciiChar(text[at + i]) != Platform::FoldAsciiChar(pattern[i])) return false;
  }
  return true;
}

// npos when there is no occurrence at or after from.
size_t FindFoldedFrom(std::string_view text, std::string_view pattern, size_t from) {
  if (pattern.size() > text.size()) return std::string_view::npos;
  // Adding the lengths, rather than subtracting them, lets from lie at the end of text without
  // wrapping. For "abc" and "bc" the places tried are 0 and 1.
  for (size_t at = from; at + pattern.size() <= text.size(); ++at) {
    if (EqualsNoCaseAt(text, at, pattern)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

const char* StrStrNoCase(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr || *text == '\0') return nullptr;
  const std::string_view haystack(text);
  const size_t at = FindFoldedFrom(haystack, pattern, 0);
  // The view begins at text, so the index is also the offset into the caller's buffer, and the
  // result lives only as long as that buffer.
  return at == std::string_view::npos ? nullptr : text + at;
}

int FindNoCase(std::string_view text, std::string_view pattern, int start) {
  // A start equal to the length counts as outside, so even an empty pattern gives -1 there.
  if (start < 0 || static_cast<size_t>(start) >= text.size()) return -1;
  const size_t at = FindFoldedFrom(text, pattern, static_cast<size_t>(start));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int ReplaceNoCase(std::string& text, std::string_view oldText, std::string_view newText) {
  // An empty pattern would match without moving the scan forward, and the loops below would never
  // end.
  if (oldText.empty()) return 0;
  // Count first so the result is allocated once; the scan then runs over the original
  // text, which keeps an inserted newText from ever being searched again.
  int count = 0;
  // Going on behind the whole match keeps matches from overlapping: "aa" is found once in "aaa".
  for (size_t at = FindFoldedFrom(text, oldText, 0); at != std::string_view::npos;
       at = FindFoldedFrom(text, oldText, at + oldText.size())) {
    ++count;
  }
  if (count == 0) return 0;
  std::string result;
  // Ten bytes with two matches of three bytes, each replaced by five, need 10 + 10 - 6 = 14.
  result.reserve(text.size() + static_cast<size_t>(count) * newText.size() -
                 static_cast<size_t>(count) * oldText.size());
  size_t copied = 0;
  for (size_t at = FindFoldedFrom(text, oldText, 0); at != std::string_view::npos;
       at = FindFoldedFrom(text, oldText, at + oldText.size())) {
    // copied is the end of the previous match, so this appends the untouched bytes between two
    // matches in their original case.
    result.append(text, copied, at - copied);
    result.append(newText);
    copied = at + oldText.size();
  }
  result.append(text, copied, std::string::npos);
  // Assigned only after the last scan, so oldText and newText may be views into text itself.
  text = std::move(result);
  return count;
}

bool StringEquals(std::string_view a, std::string_view b) { return a == b; }

bool IsAllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCaseAt(text, 0, prefix);
}

bool IsTrimmedSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string TrimText(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsTrimmedSpace(text[first])) ++first;
  while (last > first && IsTrimmedSpace(text[last - 1])) --last;
  // For a text of blanks only, first has reached the length and last stays there, which gives an
  // empty string.
  return std::string(text.substr(first, last - first));
}

// fullName must not be one of the three outputs, since they are cleared before it is read.
void SplitFullName(const std::string& fullName, std::string& first, std::string& middle, std::string& last)
{
  first.clear();
  middle.clear();
  last.clear();
  std::vector<std::string> words;
  size_t pos = 0;
  static const char kSeparators[] = " \t\n";
  while ((pos = fullName.find_first_not_of(kSeparators, pos)) != std::string::npos) {
    const size_t end = fullName.find_first_of(kSeparators, pos);
    words.push_back(fullName.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    // After the last word this is npos, from which the next search finds nothing, and the loop
    // ends.
    pos = end;
  }
  if (words.empty())
    return;
  first = words[0];
  if (words.size() == 2) {
    last = words[1];
  } else if (words.size() > 2) {
    middle = words[1];
    // "Anna Maria van Berg" gives "van Berg" here; the blank goes before each word but the first.
    for (size_t i = 2; i < words.size(); ++i)
      last += (i > 2 ? " " : "") + words[i];
  }
}

std::string JoinFullName(const std::string& first, const std::string& middle, const std::string& last)
{
  std::string joined;
  for (const std::string* part : {&first, &middle, &last}) {
    const std::string trimmed = TrimText(*part);
    if (trimmed.empty())
      continue;
    // The blank waits for a part that follows another, so an empty middle leaves no double blank.
    if (!joined.empty())
      joined += ' ';
    joined += trimmed;
  }
  return joined;
}

std::string AsSentence(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Emptiness is tested first because back() needs a character; an empty text becomes ".".
  if (text.empty() || std::string_view(".?!").find(text.back()) == std::string_view::npos) text += '.';
  return text;
}
