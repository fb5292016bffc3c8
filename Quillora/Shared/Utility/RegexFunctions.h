// Regular expressions of rules, parse fields and data fields: Perl syntax, case-sensitive.
//
// Patterns come from users and rules and are applied to received mail, so a pattern must
// never crash or hang its caller: one that does not compile, or whose match runs into the
// engine's complexity or memory limits, ends in a CVekException (code 0) instead.
#pragma once

#include <string>
#include <string_view>

// Searches text for the first match of pattern. When there is one, result becomes the
// match formatted with format (Perl-style references such as "$1" or "$&") and the answer
// is true; otherwise the answer is false and result is untouched. Throws CVekException
// "Error in regular expression \"<pattern>\": <reason>" for a pattern that does not
// compile or a match that the engine gives up on.
bool RegexExtract(const std::string& text, const std::string& pattern, const std::string& format,
                  std::string* result);

// Compiles pattern only. Throws CVekException "Invalid regular expression \"<pattern>\":
// <reason>" when it does not compile.
void CheckRegexSyntax(const std::string& pattern);

// "Error in regular expression \"<pattern>\": <reason>": the text with which every failing
// pattern of the program is reported, also by the rules' own matching.
std::string RegexErrorText(std::string_view pattern, std::string_view reason);
