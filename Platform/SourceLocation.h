// The calling place (file and line) of a function, taken as a default argument.
//
// std::source_location would do, but the clang that builds our fuzz targets predates it;
// the compiler built-ins below exist in every compiler we build with and give the same
// answer when used as default arguments.
#pragma once

#include <cstdint>

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  constexpr SourceLocation(const char* file, std::uint_least32_t line) : file_(file), line_(line) {}
  const char* file_;
  std::uint_least32_t line_;
};
