// What the vaultry tests share: a private folder per test that also serves as the
// temporary folder (so journal files can be seen), the real sqlite3 shell as a second
// connection, and reading a file's bytes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vaultry_test {

// A fresh folder that TMPDIR points into while the object lives; removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path Path(const std::string& name) const { return root_ / name; }
  // The folder that TMPDIR names: where the library makes its journal files.
  const std::filesystem::path& Temp() const { return temp_; }
  std::vector<std::filesystem::path> TempFiles() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path temp_;
  std::string savedTmpdir_;
  bool hadTmpdir_ = false;
};

// Runs the sqlite3 shell once on a database with the SQL as its argument; its output, with
// "|" between columns and a line feed after each row. Fails the test when the shell fails.
std::string ShellQuery(const std::filesystem::path& database, const std::string& sql);

// A sqlite3 shell kept running on a database: lines are written to its standard input and
// its output read back, so it can hold a lock while the library waits for it.
class InteractiveShell {
 public:
  explicit InteractiveShell(const std::filesystem::path& database);
  ~InteractiveShell();
  InteractiveShell(const InteractiveShell&) = delete;
  InteractiveShell& operator=(const InteractiveShell&) = delete;

  void Send(const std::string& lines);
  // Reads output until a line equal to the mark arrives; false on end of output.
  bool WaitForLine(const std::string& mark);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

std::string ReadBytes(const std::filesystem::path& file);

}  // namespace vaultry_test
