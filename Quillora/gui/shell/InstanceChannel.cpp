// The activation socket: the listener of the running instance and the second start's
// request.
#include "Quillora/gui/shell/InstanceChannel.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/SystemFolders.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
// A connected peer that sends nothing is dropped after this, so it cannot hold up the
// next request for long.
constexpr int kRequestMilliseconds = 2000;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Reads until a line feed, the peer's end, or the time is up; what arrived.
std::string ReadLine(int fd, int milliseconds) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (text.find('\n') == std::string::npos && text.size() < 64) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    // Rounded up: the wait never ends before the limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

void SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string GetInstanceSocketPath(const std::string& dataFolder) {
  const std::string beside = JoinPath(dataFolder, "instance.sock");
  if (beside.size() < sizeof(sockaddr_un{}.sun_path)) return beside;
  // FNV-1a of the folder keeps one name per data folder.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : dataFolder) hash = (hash ^ c) * 1099511628211ull;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime != nullptr && runtime[0] == '/' ? runtime : Platform::GetSystemTempFolder();
  char name[40];
  std::snprintf(name, sizeof(name), "quillora-%016llx.sock", static_cast<unsigned long long>(hash));
  return JoinPath(folder, name);
}

bool ActivateRunningInstance(const std::string& socketPath, std::chrono::milliseconds limit) {
  sockaddr_un address{};
  if (!FillAddress(socketPath, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    SendAll(fd, kRequest);
    answered = ReadLine(fd, static_cast<int>(limit.count())) == kAnswer;
  }
  ::close(fd);
  return answered;
}

bool CInstanceListener::Start(const std::string& path, Activate activate) {
  Stop();
  sockaddr_un address{};
  if (!FillAddress(path, address)) return false;
  m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) return false;
  // Left by an instance that ended without cleaning up; the caller holds the lock, so no
  // live instance listens there.
  ::unlink(path.c_str());
  if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(m_listenFd, 4) != 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
    ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  }
  m_path = path;
  m_activate = std::move(activate);
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void CInstanceListener::Stop() {
  if (m_thread.joinable()) {
    const char stop = 1;
    (void)!::write(m_stopPipe[1], &stop, 1);
    m_thread.join();
  }
  for (int* fd : {&m_listenFd, &m_stopPipe[0], &m_stopPipe[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (!m_path.empty()) ::unlink(m_path.c_str());
  m_path.clear();
}

void CInstanceListener::Serve() {
  for (;;) {
    pollfd waits[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & POLLIN) == 0) continue;
    const int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    ::close(connection);
  }
}

void CInstanceListener::Answer(int connection) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  // Only the program's own user may bring its window up.
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    ++m_refused;
    return;
  }
  if (ReadLine(connection, kRequestMilliseconds) != kRequest) return;
  if (m_activate && m_activate()) {
    ++m_activations;
    SendAll(connection, kAnswer);
  }
}
