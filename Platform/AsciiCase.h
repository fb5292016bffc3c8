// "Without regard to case", the one way the whole program means it: ASCII A-Z fold to
// a-z, every other byte (UTF-8 sequences included) stays as it is, and bytes compare as
// unsigned values. Stored index orders depend on this; it must never change.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

constexpr char FoldAsciiChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string FoldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldAsciiChar(c);
  return folded;
}

// <0, 0 or >0 like memcmp, after folding.
constexpr int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(FoldAsciiChar(a[i]));
    const auto y = static_cast<unsigned char>(FoldAsciiChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

}  // namespace Platform
