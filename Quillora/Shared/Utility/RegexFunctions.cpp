// Regular expressions through Boost.Regex with its default complexity and memory limits.
#include "Quillora/Shared/Utility/RegexFunctions.h"

#include <boost/regex.hpp>
#include <exception>

#include "Quillora/Shared/Utility/VekException.h"

std::string RegexErrorText(std::string_view pattern, std::string_view reason) {
  std::string text = "Error in regular expression \"";
  text.append(pattern).append("\": ").append(reason);
  return text;
}

bool RegexExtract(const std::string& text, const std::string& pattern, const std::string& format,
                  std::string* result) {
  try {
    const boost::regex expression(pattern, boost::regex::perl);
    boost::smatch match;
    // The engine throws std::runtime_error (complexity or stack limit) while matching;
    // that is a failure of the pattern, reported the same way as a compile error.
    if (!boost::regex_search(text, match, expression)) return false;
    std::string formatted = match.format(format, boost::format_all);
    if (result != nullptr) *result = std::move(formatted);
    return true;
  } catch (const std::exception& e) {
    ThrowVekException(RegexErrorText(pattern, e.what()), 0);
  }
}

void CheckRegexSyntax(const std::string& pattern) {
  try {
    const boost::regex expression(pattern, boost::regex::perl);
  } catch (const std::exception& e) {
    ThrowVekException("Invalid regular expression \"" + pattern + "\": " + e.what(), 0);
  }
}
