// A child program with its standard input and output on pipes, for tests that look at a
// whole program from outside: lines are read with a time limit, the child is waited for
// (or killed) when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

class ChildProgram {
 public:
  ChildProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~ChildProgram() {
    if (m_in >= 0) ::close(m_in);
    if (m_pid > 0 && !m_waited) {
      ::kill(m_pid, SIGKILL);
      Wait(std::chrono::seconds(30));
    }
    if (m_out >= 0) ::close(m_out);
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t Pid() const { return m_pid; }

  // The next line of its output; "" at its end or when the time is up.
  std::string ReadLine(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const size_t feed = m_buffer.find('\n');
      if (feed != std::string::npos) {
        std::string line = m_buffer.substr(0, feed);
        m_buffer.erase(0, feed + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd wait{m_out, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(m_out, chunk, sizeof(chunk));
      if (n <= 0) return {};
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  // Lines until one equals stop (included) or the output ends.
  std::vector<std::string> ReadUntil(const std::string& stop) {
    std::vector<std::string> lines;
    for (std::string line = ReadLine(); !line.empty() || HasMore(); line = ReadLine()) {
      if (line.empty()) break;
      lines.push_back(line);
      if (line == stop) break;
    }
    return lines;
  }
  void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(m_in, text.data(), text.size());
  }
  // Its exit status (-1 when it was ended by a signal). A child that has not ended
  // within the limit is killed, so a test that fails never hangs on it.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!m_waited) {
      int status = 0;
      const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_waited = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (done < 0) {
        break;
      } else if (std::chrono::steady_clock::now() >= end) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_waited = true;
        m_status = -1;
      } else {
        ::usleep(10000);
      }
    }
    return m_status;
  }

 private:
  bool HasMore() const { return !m_buffer.empty(); }

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
  bool m_waited = false;
  int m_status = -1;
};
