// Scratch folders and the sqlite3 shell for the vaultry tests.
#include "tests/Components/vaultry/VaultryTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Gives the tests a private TMPDIR, two ways to drive the sqlite3 shell, and a raw byte reader.
// ScratchFolder redirects TMPDIR on construction and puts the old state back on destruction. Both
// shell helpers start their process through SpawnShell, which hands back the parent's two pipe
// ends; the caller must close them and reap the process. ShellQuery does so within one call,
// InteractiveShell in its destructor.
extern char** environ;

namespace vaultry_test {

namespace {

// Starts the shell with pipes on its standard input and output.
pid_t SpawnShell(const std::vector<std::string>& arguments, int* input, int* output) {
  int toChild[2];
  int fromChild[2];
  // Close-on-exec keeps the parent's pipe ends out of the shell: a copy of toChild[1] held there
  // would hide end of file on its input. The dup2 copies at 0 and 1 lack the flag and stay open.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // While the parent held this write end, reading the shell's output would not reach end of file.
  close(fromChild[1]);
  if (rc != 0) throw std::runtime_error("cannot start sqlite3");
  *input = toChild[1];
  *output = fromChild[0];
  return pid;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  // temp_directory_path follows TMPDIR, so it is asked before TMPDIR is redirected.
  std::string pattern = (std::filesystem::temp_directory_path() / "vaultry-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  temp_ = root_ / "tmp";
  std::filesystem::create_directory(temp_);
  // An unset TMPDIR and an empty one differ, so a flag records which it was.
  if (const char* old = getenv("TMPDIR")) {
    hadTmpdir_ = true;
    savedTmpdir_ = old;
  }
  setenv("TMPDIR", temp_.c_str(), 1);
}

ScratchFolder::~ScratchFolder() {
  if (hadTmpdir_) {
    setenv("TMPDIR", savedTmpdir_.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::vector<std::filesystem::path> ScratchFolder::TempFiles() const {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(temp_)) files.push_back(entry.path());
  return files;
}

std::string ShellQuery(const std::filesystem::path& database, const std::string& sql) {
  int input = -1;
  int output = -1;
  const pid_t pid = SpawnShell({"sqlite3", "-batch", database.string(), sql}, &input, &output);
  close(input);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(output, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(output);
  int status = 0;
  // Reaping comes after the output is drained; a shell blocked on a full pipe would not exit.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sqlite3 failed on: " << sql;
  return text;
}

InteractiveShell::InteractiveShell(const std::filesystem::path& database) {
  pid_ = SpawnShell({"sqlite3", "-batch", database.string()}, &input_, &output_);
}

InteractiveShell::~InteractiveShell() {
  // End of input makes the shell leave, so this must precede waitpid.
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  int status = 0;
  if (pid_ > 0) waitpid(pid_, &status, 0);
}

void InteractiveShell::Send(const std::string& lines) {
  std::string::size_type written = 0;
  while (written < lines.size()) {
    const ssize_t n = write(input_, lines.data() + written, lines.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to sqlite3");
    written += static_cast<std::string::size_type>(n);
  }
}

bool InteractiveShell::WaitForLine(const std::string& mark) {
  for (;;) {
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      // Text after the mark stays for the next call: with the lines "a", "ready", "b", waiting for
      // "ready" drops "a" and leaves "b".
      pending_.erase(0, end + 1);
      if (line == mark) return true;
      continue;
    }
    char buffer[1024];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace vaultry_test
