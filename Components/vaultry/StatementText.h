// Statement text from a template: "%1%", "%2%" ... replaced by the arguments in order.
//
// Only names (of tables and columns, given by the caller or read from a schema), numbers the
// library chose and the caller's own WHERE text go in this way; values are bound instead.
#pragma once

#include <boost/format.hpp>
#include <string>
#include <vector>

namespace vaultry {

template <typename... Args>
std::string Sql(const char* pattern, const Args&... args) {
  boost::format text(pattern);
  (text % ... % args);
  return text.str();
}

// Names joined with ", " for a column list.
inline std::string JoinNames(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

}  // namespace vaultry
