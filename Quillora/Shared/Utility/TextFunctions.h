// Case-insensitive search, replace and comparison of 8-bit texts.
//
// Texts are UTF-8 bytes. "Without regard to case" folds the ASCII letters A-Z only, so a
// multi-byte sequence is never changed or split and every byte of it must match exactly.
// Index orders stored on disk depend on this folding: it must never follow a locale.
#pragma once

#include <string>
#include <string_view>

#include "Platform/AsciiCase.h"

// 'A'-'Z' become 'a'-'z'; every other byte stays.
inline std::string ToLowerAscii(std::string_view text) { return Platform::FoldAscii(text); }

// The first place in text where pattern occurs, or nullptr when there is none, when the
// text is null or empty, or when the pattern is null. With an empty pattern the result is
// text itself, provided text is not empty.
const char* StrStrNoCase(const char* text, const char* pattern);

// Index of the first occurrence of pattern at or after start; -1 when there is none or
// when start lies outside the text.
int FindNoCase(std::string_view text, std::string_view pattern, int start = 0);

// Replaces every occurrence of oldText by newText (inserted verbatim and never searched
// again); returns the number of replacements. An empty oldText changes nothing.
int ReplaceNoCase(std::string& text, std::string_view oldText, std::string_view newText);

// Case-sensitive equality.
bool StringEquals(std::string_view a, std::string_view b);

// True when every character is a digit 0-9; true for an empty text.
bool IsAllDigits(std::string_view text);

// True when text is at least as long as prefix and begins with it, case folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The text as one sentence of a longer line: trailing line feeds and blanks dropped, and
// a full stop added unless it ends a sentence already (error texts come either way).
std::string AsSentence(std::string text);

// The text without leading and trailing blanks, tabs, line feeds, carriage returns,
// vertical tabs and form feeds.
std::string TrimText(std::string_view text);
bool IsTrimmedSpace(char c);

// Splits at runs of blanks, tabs and line feeds. A single word goes to first; with two
// words, the second goes to last; with three or more, middle takes the second word and
// last takes all later words, joined by single blanks.
void SplitFullName(const std::string& fullName, std::string& first, std::string& middle, std::string& last);
// The trimmed parts that are not empty, joined with single blanks.
std::string JoinFullName(const std::string& first, const std::string& middle, const std::string& last);
