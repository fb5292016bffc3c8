// Position-based scanners over 8-bit texts.
//
// A scanner starts at a zero-based position and reports where its match ends. Every one
// returns false without touching any output if the position lies outside the text
// (negative included) or a required output pointer is null; optional outputs may be null.
// They never throw and never read outside the text.
#pragma once

#include <string>
#include <string_view>

// True when position indexes a character of text.
inline bool IsPositionInside(std::string_view text, int position) {
  return position >= 0 && static_cast<size_t>(position) < text.size();
}

// Skips tabs, line feeds and blanks (not carriage returns).
bool SkipWhitespace(std::string_view text, int position, int* after);

// Needs a digit at position; end is the first non-digit (or the text's length).
bool ScanDigits(std::string_view text, int position, int* end);

// ScanDigits, and the digit run converted as atoi would convert it.
bool ParseNumber(std::string_view text, int position, int* end, int* value = nullptr);

// A number typed into a box, read as the C library's atoi reads it: leading blanks and a
// sign are taken, reading stops at the first non-digit, and a text without a digit is 0.
// A value beyond the int range is clamped to it.
int ReadTypedNumber(std::string_view text);

// Expects one of startChars at position. token receives what follows it until the next
// character from endChars, and end points just past that closing character; false if none
// of endChars appears.
bool ParseDelimited(std::string_view text, int position, std::string_view startChars,
                    std::string_view endChars, int* end, std::string* token = nullptr);

// A string in double or single quotes at position, closed by the same kind of quote; a
// backslash makes the next character ordinary and is kept in the value. Without a closing
// quote the answer is false and end moves to the first line feed after position (or the
// text's length).
bool ParseQuotedString(std::string_view text, int position, int* end, std::string* value = nullptr);

// From position, the first character that is in set: its index and the text before it.
bool FindOneOfFrom(std::string_view text, int position, std::string_view set, int* found = nullptr,
                   std::string* before = nullptr);

// A quoted string, or else a comment in parentheses (not nested), which is looked for
// where an unclosed quoted string left the position.
bool ParseQuotedOrComment(std::string_view text, int position, int* end, std::string* value = nullptr);
