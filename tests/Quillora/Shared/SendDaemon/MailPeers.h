// Real mail servers for the client tests: each is started on 127.0.0.1 on a free port
// from a private folder, waited for by polling its port, and stopped by its own process
// id. A peer whose program is missing makes the test skip with a reason.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mail_peers {

namespace fs = std::filesystem;

// A port that nothing listens on right now.
inline unsigned FreePort(int type = SOCK_STREAM) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool PortAnswers(unsigned port, const std::string& host = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

// A child process, killed and reaped by its pid when the object goes.
class Process {
 public:
  Process() = default;
  explicit Process(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null") { Start(argv, logFile); }
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void Start(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null") {
    m_pid = ::fork();
    if (m_pid == 0) {
      std::vector<char*> args;
      for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      FILE* log = std::fopen(logFile.c_str(), "a");
      if (log != nullptr) {
        ::dup2(fileno(log), 1);
        ::dup2(fileno(log), 2);
      }
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }
  // A child found ended is reaped here, and its pid forgotten: Stop must never signal a
  // number that the system may since have given to another process.
  bool Running() const {
    if (m_pid <= 0) return false;
    if (::waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
    m_pid = -1;
    return false;
  }
  pid_t Pid() const { return m_pid; }

 private:
  mutable pid_t m_pid = -1;
};

// Waits up to 30 seconds (a loaded machine) for the port; false when the process died.
inline bool WaitForPort(const Process& process, unsigned port, const std::string& host = "127.0.0.1") {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (PortAnswers(port, host)) return true;
    if (!process.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits (up to a generous minute) until octets that a server on this port sent lie unread
// in the receive queue of a client connected to it (the kernel's /proc/net/tcp shows
// them): what the server sent has reached its client, whatever the machine's load.
inline bool WaitForOctetsAtClient(unsigned serverPort) {
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", serverPort);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      std::ifstream in(table);
      std::string line;
      std::getline(in, line);  // the column names
      while (std::getline(in, line)) {
        // "sl local rem st tx_queue:rx_queue ...": an established (01) client whose remote
        // end is the port, with octets to read.
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const size_t colon = queues.find(':');
        if (state == "01" && remote.size() > 5 && remote.compare(remote.size() - 5, 5, port) == 0 &&
            colon != std::string::npos && std::strtoul(queues.c_str() + colon + 1, nullptr, 16) > 0)
          return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A fresh folder under the build's temporary folder that other users may enter (the
// peers drop privileges).
inline fs::path MakeFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / ("quillora-peer-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0777);
  return folder;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of a folder, sorted by name.
inline std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// postfix's smtp-sink with its options, dumping each message into its own file; on a free
// port of 127.0.0.1 unless told an address and port.
class SmtpSink {
 public:
  explicit SmtpSink(const std::vector<std::string>& options = {}, const std::string& name = "sink",
                    const std::string& host = "127.0.0.1", unsigned port = 0)
      : m_folder(MakeFolder(name)), m_port(port != 0 ? port : FreePort()) {
    std::vector<std::string> argv{"/usr/sbin/smtp-sink"};
    if (::geteuid() == 0) argv.insert(argv.end(), {"-u", "nobody"});
    argv.insert(argv.end(), options.begin(), options.end());
    fs::create_directories(m_folder / "dump");
    ::chmod((m_folder / "dump").c_str(), 0777);
    argv.insert(argv.end(), {"-d", (m_folder / "dump").string() + "/%M.", host + ":" + std::to_string(m_port), "50"});
    m_process.Start(argv, (m_folder / "sink.log").string());
    m_ready = WaitForPort(m_process, m_port, host);
  }
  ~SmtpSink() {
    m_process.Stop();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  bool Ready() const { return m_ready; }
  unsigned Port() const { return m_port; }
  std::vector<fs::path> Dumps() const { return FilesIn(m_folder / "dump"); }
  std::string Log() const { return ReadFile(m_folder / "sink.log"); }

 private:
  fs::path m_folder;
  unsigned m_port;
  Process m_process;
  bool m_ready = false;
};

// An aiosmtpd server with AUTH LOGIN (user "sender", password "right password"), that
// refuses every recipient whose address begins with "refused" and writes each message as
// "MAIL FROM", "RCPT TO" lines and the exact data into its own file.
class AioSmtpServer {
 public:
  explicit AioSmtpServer(bool offerAuth = true) : m_folder(MakeFolder("aiosmtpd")), m_port(FreePort()) {
    std::ofstream(m_folder / "server.py") << R"PY(
import asyncio, os, sys, itertools
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

port, folder, offer_auth = int(sys.argv[1]), sys.argv[2], sys.argv[3] == "1"
counter = itertools.count(1)

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.startswith("refused"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.append(options)
        return "250 OK"
    async def handle_DATA(self, server, session, envelope):
        name = os.path.join(folder, "%06d.msg" % next(counter))
        with open(name + ".tmp", "wb") as out:
            out.write(b"MAIL FROM:" + envelope.mail_from.encode() + b"\n")
            for rcpt, options in zip(envelope.rcpt_tos, envelope.rcpt_options):
                out.write(b"RCPT TO:" + rcpt.encode() + b" " + " ".join(options).encode() + b"\n")
            out.write(b"AUTH:" + str(session.authenticated).encode() + b"\n\n")
            out.write(envelope.original_content)
        os.rename(name + ".tmp", name)
        return "250 OK queued"

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"sender" and auth_data.password == b"right password"
    return AuthResult(success=ok, handled=False)

class Server(Controller):
    def factory(self):
        return SMTP(self.handler, authenticator=authenticator if offer_auth else None,
                    auth_require_tls=False, auth_exclude_mechanism=["PLAIN"] if offer_auth else None,
                    decode_data=False, enable_SMTPUTF8=False)

# The controller waits for its own server thread and gives up after ready_timeout
# seconds (5 by default), which a loaded machine can take just to start the thread.
controller = Server(Handler(), hostname="127.0.0.1", port=port, ready_timeout=300)
controller.start()
try:
    asyncio.get_event_loop().run_forever()
except KeyboardInterrupt:
    pass
)PY";
    fs::create_directories(m_folder / "mail");
    // The free port may be taken between its choice and the server's bind (by another
    // test's server or a client's connection): a server that ended before its port
    // answered is started again on another one.
    for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
      if (attempt > 0) m_port = FreePort();
      m_process.Start({"/usr/bin/python3", (m_folder / "server.py").string(), std::to_string(m_port),
                       (m_folder / "mail").string(), offerAuth ? "1" : "0"},
                      (m_folder / "server.log").string());
      m_ready = WaitForPort(m_process, m_port);
      if (!m_ready) m_process.Stop();
    }
  }
  ~AioSmtpServer() {
    m_process.Stop();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  bool Ready() const { return m_ready; }
  unsigned Port() const { return m_port; }
  std::vector<fs::path> Messages() const {
    std::vector<fs::path> files;
    for (const auto& file : FilesIn(m_folder / "mail"))
      if (file.extension() == ".msg") files.push_back(file);
    return files;
  }
  std::string Log() const { return ReadFile(m_folder / "server.log"); }

 private:
  fs::path m_folder;
  unsigned m_port;
  Process m_process;
  bool m_ready = false;
};

}  // namespace mail_peers
