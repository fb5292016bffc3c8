// Column names as SQLite compares them: ASCII letters without regard to case.
//
// A caller may spell a column differently from the table's schema ("address" for
// "ADDRESS"); keying rows by the folded name keeps one entry per column, so a statement
// never names the same column twice.
#pragma once

#include <string>

namespace vaultry {

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameColumnName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::string::size_type i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

struct ColumnNameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    const std::string::size_type n = a.size() < b.size() ? a.size() : b.size();
    for (std::string::size_type i = 0; i < n; ++i) {
      const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
      const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

}  // namespace vaultry
