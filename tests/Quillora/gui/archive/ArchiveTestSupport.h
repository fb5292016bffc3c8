// Helpers of the data-archive tests: a scratch folder holding a data folder and whatever
// lies beside it, whole-tree snapshots, and Python's zipfile (zip_tool.py) as the
// independent reader and writer of archives.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive_test {

namespace fs = std::filesystem;

inline std::string ToolPath() {
  const char* source = std::getenv("QUILLORA_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/tests/Quillora/gui/archive/zip_tool.py";
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below root, links not followed: "F:<bytes>", "D" or "L:<target>".
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink())
      tree[name] = "L:" + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      tree[name] = "D";
    else
      tree[name] = "F:" + ReadFile(it->path());
  }
  return tree;
}

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

struct ZipEntry {
  std::string kind;  // file, stored, dir, link, fifo
  std::string name;
  std::string data;
};

// An archive written by Python's zipfile.
inline void MakeZip(const fs::path& archive, const std::vector<ZipEntry>& entries) {
  const std::string command = "/usr/bin/python3 '" + ToolPath() + "' make '" + archive.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  for (const ZipEntry& entry : entries) {
    const std::string line = entry.kind + "\t" + entry.name + "\t" + Hex(entry.data) + "\n";
    std::fwrite(line.data(), 1, line.size(), pipe);
  }
  ASSERT_EQ(::pclose(pipe), 0) << "zipfile could not write " << archive;
}

// What Python's zipfile reads: one line per entry and the CRC verdict.
inline std::vector<std::string> ReadZip(const fs::path& archive) {
  const std::string command = "/usr/bin/python3 '" + ToolPath() + "' read '" + archive.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  for (size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (pipe != nullptr) ::pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fresh folder per test: root/3 is the data folder, root is what lies beside it.
class CScratch {
 public:
  CScratch() {
    std::string pattern = (fs::temp_directory_path() / "archivetest.XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
    fs::create_directories(Data());
  }
  ~CScratch() { fs::remove_all(m_root); }
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;

  const fs::path& Root() const { return m_root; }
  fs::path Data() const { return m_root / "sub" / "3"; }

 private:
  fs::path m_root;
};

}  // namespace archive_test
