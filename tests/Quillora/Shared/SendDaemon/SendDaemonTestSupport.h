// Helpers of the send daemon's tests: message texts, file counts over an account's
// folders, and file times.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/FileUtilities.h"

namespace senddaemon_test {

namespace fs = std::filesystem;

// A message with the given sender and recipient headers and a body that names it.
inline std::string MessageText(const std::string& marker, const std::string& from = "a@example.com",
                               const std::string& to = "b@example.com") {
  std::string text;
  if (!from.empty()) text += "From: " + from + "\n";
  if (!to.empty()) text += "To: " + to + "\n";
  text += "Subject: " + marker + "\n\nbody of " + marker + "\n";
  return text;
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The "*.eml" files in the batches of a folder (not in the folder itself).
inline std::vector<fs::path> MessagesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& batch : fs::directory_iterator(folder)) {
    if (!batch.is_directory() || batch.path().filename().string()[0] == '.') continue;
    for (const auto& file : fs::directory_iterator(batch.path()))
      if (file.path().extension() == ".eml") files.push_back(file.path());
  }
  return files;
}

inline size_t CountIn(const fs::path& folder) { return MessagesIn(folder).size(); }

// count empty "preN.eml" files in folder, made the way another program would; the names
// cannot meet the decimal names that the daemon gives.
inline void MakeEmptyFiles(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const int fd = ::open((folder / ("pre" + std::to_string(i) + ".eml")).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
}

inline int64_t TimeOf(const fs::path& path) {
  int64_t time = 0;
  EXPECT_TRUE(GetFileCreationTime(path.string(), time));
  return time;
}

inline void SetTime(const fs::path& path, int64_t time) { ASSERT_TRUE(SetFileCreationTime(path.string(), time)); }

}  // namespace senddaemon_test
