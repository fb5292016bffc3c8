// A fresh private folder under the system's temporary folder for one test; the test
// removes it. "" when it cannot be made.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}
