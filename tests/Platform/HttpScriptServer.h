// The scripted web server of the HTTP tests (http_script_server.py) as a child process on
// loopback: started by the constructor, ended by the destructor. The request path picks
// the answer; every request is logged, and Requests() reads the log.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace http_test {

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

inline std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

struct LoggedRequest {
  std::string path;  // with its query
  std::string userAgent;
  std::string cacheControl;
  std::string pragma;
  // The query's keys and values in order, as the server decoded them.
  std::vector<std::pair<std::string, std::string>> query;
};

class CScriptedHttpServer {
 public:
  CScriptedHttpServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "httpserver.XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    m_log = m_folder + "/requests.log";
    std::ofstream(m_log).close();
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    const std::string script = std::string(source != nullptr ? source : ".") + "/tests/Platform/http_script_server.py";
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"/usr/bin/python3", script.c_str(), m_log.c_str(), nullptr};
    if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The first line says the port; it comes once the server listens.
    FILE* reader = ::fdopen(out[0], "r");
    char line[64] = {};
    if (reader != nullptr && std::fgets(line, sizeof line, reader) != nullptr) std::sscanf(line, "PORT %d", &m_port);
    if (reader != nullptr) std::fclose(reader);
    EXPECT_GT(m_port, 0) << "the scripted web server did not start";
  }
  ~CScriptedHttpServer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    std::filesystem::remove_all(m_folder);
  }
  CScriptedHttpServer(const CScriptedHttpServer&) = delete;
  CScriptedHttpServer& operator=(const CScriptedHttpServer&) = delete;

  int Port() const { return m_port; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // The address of an answer with that status and body; rest is appended as path.
  std::string Reply(int status, const std::string& body, const std::string& rest = "/script") const {
    return Base() + "/reply/" + std::to_string(status) + "/" + Hex(body) + rest;
  }
  // The address whose n-th request is answered with the n-th body (status 200); the last
  // one repeats. Each call gives a path of its own, counted from 0.
  std::string Sequence(const std::vector<std::string>& bodies, const std::string& rest = "/script") {
    std::string steps;
    for (const std::string& body : bodies) steps += (steps.empty() ? "" : ",") + std::string("200-") + Hex(body);
    return Base() + "/sequence/" + steps + "/" + std::to_string(m_sequences++) + rest;
  }

  std::vector<LoggedRequest> Requests() const {
    std::vector<LoggedRequest> requests;
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      LoggedRequest request;
      std::getline(fields, request.path, '\t');
      std::getline(fields, request.userAgent, '\t');
      std::getline(fields, request.cacheControl, '\t');
      std::getline(fields, request.pragma, '\t');
      std::string pairs;
      std::getline(fields, pairs, '\t');
      std::istringstream pairList(pairs);
      for (std::string pair; std::getline(pairList, pair, ',');) {
        const size_t colon = pair.find(':');
        request.query.emplace_back(Unhex(pair.substr(0, colon)), Unhex(pair.substr(colon + 1)));
      }
      requests.push_back(request);
    }
    return requests;
  }

 private:
  std::string m_folder;
  std::string m_log;
  pid_t m_pid = -1;
  int m_port = 0;
  int m_sequences = 0;
};

// A loopback port that refuses connections: bound, never listening.
class CRefusingPort {
 public:
  CRefusingPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~CRefusingPort() { ::close(m_fd); }
  CRefusingPort(const CRefusingPort&) = delete;
  CRefusingPort& operator=(const CRefusingPort&) = delete;
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace http_test
