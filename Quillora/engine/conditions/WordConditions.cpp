// Word conditions; see WordConditions.h.
#include "Quillora/engine/conditions/WordConditions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Quillora/Shared/Mime/DataFieldPlaceholders.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/RulePattern.h"

namespace {

bool MatchPatterns(std::string_view text, size_t count, WordMatchFlags flags, const WordPatternSource& patternAt) {
  size_t matched = 0;
  // Every pattern is tried, so a pattern that fails is reported whatever stands before it.
  for (size_t i = 0; i < count; ++i) {
    const CRulePattern& pattern = patternAt(static_cast<int>(i));
    if (flags.noOtherText ? pattern.MatchesWhole(text) : pattern.Search(text)) ++matched;
  }
  return flags.allWords ? matched == count : matched >= 1;
}

// The word as it is looked for: fields expanded for a plain-text target, lower-cased.
std::string PreparedWord(const std::string& word) {
  std::string prepared = word;
  if (ContainsDataField(prepared)) ExpandDataFields(&prepared, false);
  return ToLowerAscii(prepared);
}

void EraseEvery(std::string& text, const std::string& word) {
  // A word that expanded to nothing deletes nothing.
  if (word.empty()) return;
  std::string rest;
  size_t from = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, from)) {
    rest.append(text, from, at - from);
    from = at + word.size();
  }
  rest.append(text, from, std::string::npos);
  text = std::move(rest);
}

bool OnlyWhiteSpaceLeft(const std::string& text) { return TrimText(text).empty(); }

bool NothingButWords(const std::string& lowerText, std::vector<std::string> words, bool allWords) {
  // Longest first: a word inside a longer one ("subscribe" in "unsubscribe") must not
  // break the longer one apart before it is deleted whole.
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  if (allWords) {
    std::string text = lowerText;
    for (const std::string& word : words) EraseEvery(text, word);
    return OnlyWhiteSpaceLeft(text);
  }
  for (const std::string& word : words) {
    std::string text = lowerText;
    EraseEvery(text, word);
    if (OnlyWhiteSpaceLeft(text)) return true;
  }
  return false;
}

}  // namespace

bool MatchWordList(std::string_view text, const CStringArray& words, WordMatchFlags flags,
                   const WordPatternSource& patternAt) {
  if (words.empty()) return true;
  if (flags.regularExpressions) return MatchPatterns(text, words.size(), flags, patternAt);

  const std::string lowerText = ToLowerAscii(text);
  std::vector<std::string> prepared;
  prepared.reserve(words.size());
  size_t present = 0;
  for (const std::string& word : words) {
    prepared.push_back(PreparedWord(word));
    if (lowerText.find(prepared.back()) != std::string::npos) ++present;
  }
  if (present == 0) return false;
  if (flags.allWords && present < words.size()) return false;
  if (!flags.noOtherText) return true;
  return NothingButWords(lowerText, std::move(prepared), flags.allWords);
}
