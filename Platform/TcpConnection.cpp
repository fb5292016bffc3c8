// Client TCP connections with bounded, cancellable waits.
#include "Platform/TcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Platform {
namespace {

// How often a wait looks at the cancel flag and calls the progress callback.
constexpr std::chrono::milliseconds kSlice{50};

std::string SystemErrorText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form, which may ignore the buffer
}

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_drained = true;
  m_buffer.clear();
  m_bufferStart = 0;
}

bool TcpConnection::Fail(ConnectionError error) {
  m_error = error;
  return false;
}

void TcpConnection::ReportProgress() {
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastProgress < kSlice) return;
  m_lastProgress = now;
  if (m_progress) m_progress();
}

bool TcpConnection::WaitFor(short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    ReportProgress();
    if (m_cancelled.load()) return Fail(ConnectionError::Cancelled);
    if (m_fd < 0) return Fail(ConnectionError::Closed);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Fail(ConnectionError::TimedOut);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd entry{m_fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kSlice).count()) + 1);
    if (ready > 0) return true;  // errors and hang-ups show in the next call
    if (ready < 0 && errno != EINTR) return Fail(ConnectionError::Io);
  }
}

bool TcpConnection::Connect(const std::string& host, unsigned port, std::chrono::milliseconds timeout) {
  Close();
  m_error = ConnectionError::None;
  m_connectFailure.clear();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (host.empty()) {
    m_connectFailure = "No host name";
    return Fail(ConnectionError::Resolve);
  }
  const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0 || found == nullptr) {
    m_connectFailure = resolved == EAI_SYSTEM ? SystemErrorText(errno) : ::gai_strerror(resolved);
    return Fail(ConnectionError::Resolve);
  }
  ConnectionError last = ConnectionError::Connect;
  int reason = ECONNREFUSED;
  for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
    m_fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (m_fd < 0) {
      reason = errno;
      continue;
    }
    const bool started = ::connect(m_fd, address->ai_addr, address->ai_addrlen) == 0;
    if (!started) reason = errno;
    if (started || (errno == EINPROGRESS && WaitFor(POLLOUT, deadline))) {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::freeaddrinfo(found);
        m_error = ConnectionError::None;
        return true;
      }
      reason = error != 0 ? error : errno;
    } else if (m_error == ConnectionError::Cancelled || m_error == ConnectionError::TimedOut) {
      last = m_error;
      reason = m_error == ConnectionError::TimedOut ? ETIMEDOUT : 0;
      ::close(m_fd);
      m_fd = -1;
      break;
    }
    ::close(m_fd);
    m_fd = -1;
  }
  ::freeaddrinfo(found);
  // The reason of the last address tried: with one address (the usual case), the reason.
  if (reason != 0) m_connectFailure = SystemErrorText(reason);
  return Fail(last);
}

bool TcpConnection::SendAll(std::string_view bytes, std::chrono::milliseconds timeout) {
  return SendAll(bytes, std::chrono::steady_clock::now() + timeout);
}

bool TcpConnection::SendAll(std::string_view bytes, Deadline deadline) {
  if (m_fd < 0) return Fail(ConnectionError::Closed);
  while (!bytes.empty()) {
    ReportProgress();
    if (m_cancelled.load()) return Fail(ConnectionError::Cancelled);
    if (m_fd < 0) return Fail(ConnectionError::Closed);
    const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      m_drained = true;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT, deadline)) return false;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return Fail(errno == EPIPE || errno == ECONNRESET ? ConnectionError::Closed : ConnectionError::Io);
    }
  }
  return true;
}

bool TcpConnection::SendSome(std::string_view bytes, size_t& sent) {
  sent = 0;
  if (m_fd < 0) return Fail(ConnectionError::Closed);
  if (m_cancelled.load()) return Fail(ConnectionError::Cancelled);
  for (;;) {
    const ssize_t taken = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (taken >= 0) {
      sent = static_cast<size_t>(taken);
      m_drained = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return Fail(errno == EPIPE || errno == ECONNRESET ? ConnectionError::Closed : ConnectionError::Io);
  }
}

bool TcpConnection::Fill(std::chrono::steady_clock::time_point deadline) {
  if (m_fd < 0) return Fail(ConnectionError::Closed);
  if (m_bufferStart > 0) {
    m_buffer.erase(0, m_bufferStart);
    m_bufferStart = 0;
  }
  char chunk[16384];
  for (;;) {
    // Also while data keeps coming, so that a long download notices a cancel.
    ReportProgress();
    if (m_cancelled.load()) return Fail(ConnectionError::Cancelled);
    if (m_fd < 0) return Fail(ConnectionError::Closed);
    // The wait first when the receive would most likely find nothing: one system call
    // fewer per answer, and the same calls as before when the guess is wrong.
    if (m_drained) {
      m_drained = false;
      if (!WaitFor(POLLIN, deadline)) return false;
    }
    const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (got > 0) {
      m_buffer.append(chunk, static_cast<size_t>(got));
      m_drained = static_cast<size_t>(got) < sizeof chunk;
      return true;
    }
    if (got == 0) return Fail(ConnectionError::Closed);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(ConnectionError::Io);
    if (!WaitFor(POLLIN, deadline)) return false;
  }
}

bool TcpConnection::ReadLine(std::string& line, size_t maxLength, std::chrono::milliseconds timeout) {
  return ReadLine(line, maxLength, std::chrono::steady_clock::now() + timeout);
}

bool TcpConnection::ReadLine(std::string& line, size_t maxLength, Deadline deadline) {
  size_t searched = m_bufferStart;
  for (;;) {
    const size_t end = m_buffer.find('\n', searched);
    if (end != std::string::npos) {
      size_t length = end - m_bufferStart;
      if (length > 0 && m_buffer[end - 1] == '\r') --length;
      if (length > maxLength) return Fail(ConnectionError::LineTooLong);
      line.assign(m_buffer, m_bufferStart, length);
      m_bufferStart = end + 1;
      return true;
    }
    // The bound is checked before reading more, so an endless line costs at most the
    // bound plus one chunk of memory.
    if (m_buffer.size() - m_bufferStart > maxLength + 1) return Fail(ConnectionError::LineTooLong);
    const size_t kept = m_buffer.size() - m_bufferStart;
    if (!Fill(deadline)) return false;
    searched = kept;  // Fill moved the unread bytes to the front
  }
}

bool TcpConnection::ReadLinePiece(std::string& piece, size_t maxLength, Deadline deadline, bool& lineEnds) {
  size_t searched = m_bufferStart;
  for (;;) {
    const size_t end = m_buffer.find('\n', searched);
    const size_t available = (end == std::string::npos ? m_buffer.size() : end) - m_bufferStart;
    if (end != std::string::npos) {
      size_t length = available;
      if (length > 0 && m_buffer[end - 1] == '\r') --length;
      if (length <= maxLength) {
        piece.assign(m_buffer, m_bufferStart, length);
        m_bufferStart = end + 1;
        lineEnds = true;
        return true;
      }
    }
    // More than the bound before the line end (or before what has arrived): the octet
    // after the piece is known and is no line feed, so a carriage return in the piece is
    // the line's own, never half of its end.
    if (available > maxLength) {
      piece.assign(m_buffer, m_bufferStart, maxLength);
      m_bufferStart += maxLength;
      lineEnds = false;
      return true;
    }
    const size_t kept = m_buffer.size() - m_bufferStart;
    if (!Fill(deadline)) return false;
    searched = kept;  // Fill moved the unread bytes to the front
  }
}

bool TcpConnection::HasUnreadInput() const {
  if (m_buffer.size() > m_bufferStart) return true;
  if (m_fd < 0) return false;
  pollfd entry{m_fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) != 0;  // readable, hung up, failed, or poll itself failed
}

bool TcpConnection::HasUnreadBytes() const {
  if (m_buffer.size() > m_bufferStart) return true;
  if (m_fd < 0) return false;
  char octet = 0;
  return ::recv(m_fd, &octet, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool TcpConnection::ReadExactly(std::string& bytes, size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (m_buffer.size() - m_bufferStart < count)
    if (!Fill(deadline)) return false;
  bytes.assign(m_buffer, m_bufferStart, count);
  m_bufferStart += count;
  return true;
}

}  // namespace Platform
