// The misbehaving POP3 server of hostile_pop3.py (beside this file) for the client and
// download tests: started with the system's python3 on a free loopback port in one of its
// modes, waited for by polling the port, stopped by its own process id. Its log names
// every connection and command, so a test waits for what the server has seen instead of
// waiting a time. Also the process's peak memory, for the tests that bound it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "MailPeers.h"

namespace mail_peers {

class HostilePop3 {
 public:
  static constexpr const char* kUser = "reader";

  explicit HostilePop3(const std::string& mode) : m_folder(MakeFolder("hostile-pop3-" + mode)), m_port(FreePort()) {
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    const fs::path script = source != nullptr
                                ? fs::path(source) / "tests/Quillora/Shared/SendDaemon/hostile_pop3.py"
                                : fs::path(__FILE__).parent_path() / "hostile_pop3.py";
    m_process.Start({"/usr/bin/python3", script.string(), std::to_string(m_port), LogPath().string(), mode},
                    (m_folder / "stderr.log").string());
    m_ready = WaitForPort(m_process, m_port);
  }
  ~HostilePop3() {
    m_process.Stop();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  bool Ready() const { return m_ready; }
  unsigned Port() const { return m_port; }
  // Lets a server that waits for the test go on.
  void Release() const { std::ofstream(LogPath().string() + ".go").put('\n'); }
  // What the server saw: "CONNECT", "C: <command>", "COMMITTED <n>", "CLOSED", ...
  std::string Log() const { return ReadFile(LogPath()) + ReadFile(m_folder / "stderr.log"); }
  int Count(const std::string& line) const {
    const std::string log = "\n" + ReadFile(LogPath());
    int count = 0;
    for (size_t at = log.find("\n" + line + "\n"); at != std::string::npos; at = log.find("\n" + line + "\n", at + 1))
      ++count;
    return count;
  }
  // Waits (up to a generous minute) until the server logged the line that many times.
  bool WaitFor(const std::string& line, int times = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Count(line) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  fs::path LogPath() const { return m_folder / "server.log"; }

  fs::path m_folder;
  unsigned m_port;
  Process m_process;
  bool m_ready = false;
};

// The largest resident size of this process since the last Reset, in bytes.
class PeakMemory {
 public:
  PeakMemory() { Reset(); }
  // Where the kernel lets it, starts the peak afresh from the present size; otherwise the
  // peak counts from the process's start, which only makes a bound harder to meet.
  void Reset() { std::ofstream("/proc/self/clear_refs") << "5"; }
  static size_t Bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
  }
};

}  // namespace mail_peers
