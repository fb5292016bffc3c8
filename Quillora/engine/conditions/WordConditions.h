// The word conditions of a rule: whether a Subject or a message text holds the rule's
// words.
//
// Plain words have their data fields expanded and are found anywhere in the text without
// regard to ASCII letter case, inside longer words too. "No other text" deletes the words
// from the text, longest first, and asks that only white space remain. Regular-expression
// words are taken as stored and match with regard to case: somewhere in the text, or the
// whole text with "no other text".
#pragma once

#include <functional>
#include <string_view>

#include "Quillora/store/RuleLists.h"

class CRulePattern;

struct WordMatchFlags {
  bool noOtherText = false;
  bool allWords = false;  // every word must be present, else any one
  bool regularExpressions = false;
};

// The compiled pattern of the word at that index (the rule keeps them compiled).
using WordPatternSource = std::function<const CRulePattern&(int index)>;

// True for an empty list. A pattern that fails raises CVekException
// "Error in regular expression ...".
bool MatchWordList(std::string_view text, const CStringArray& words, WordMatchFlags flags,
                   const WordPatternSource& patternAt);
