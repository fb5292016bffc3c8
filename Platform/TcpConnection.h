// TcpConnection: one client TCP connection for the line-based mail protocols (SMTP, POP3)
// and DNS over TCP, over POSIX sockets.
//
// Every wait (connect, send, receive) is bounded by a time-out, or by a deadline that a
// caller shares among several reads (one reply of many lines), and sliced into short
// polls; between slices the progress callback runs, and a Cancel from it (or from any
// thread) ends the wait at once with ConnectionError::Cancelled. Lines are read with a
// length bound: a line longer than the bound is an error, never unbounded memory. Nothing
// here interprets the protocol.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Platform {

enum class ConnectionError { None, Resolve, Connect, TimedOut, Closed, LineTooLong, Cancelled, Io };

class TcpConnection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // Called between poll slices while a wait lasts.
  using ProgressCallback = std::function<void()>;

  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Resolves the host (name or address) and connects to the first address that answers
  // within the time-out. Closes an open connection first. When it fails,
  // GetConnectFailureReason tells the system's reason ("Connection refused").
  bool Connect(const std::string& host, unsigned port, std::chrono::milliseconds timeout);
  // The system's words for why the last Connect failed (the resolver's or the socket's);
  // empty after a Connect that succeeded or was cancelled.
  const std::string& GetConnectFailureReason() const { return m_connectFailure; }
  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  bool SendAll(std::string_view bytes, std::chrono::milliseconds timeout);
  bool SendAll(std::string_view bytes, Deadline deadline);
  // One attempt to send, without waiting: sent tells how many octets the connection took
  // (0 when it would have to wait). False on a broken connection or a cancel.
  bool SendSome(std::string_view bytes, size_t& sent);
  // One line without its CR LF (or bare LF). False on time-out, close, cancel or a line
  // longer than maxLength octets.
  bool ReadLine(std::string& line, size_t maxLength, std::chrono::milliseconds timeout);
  bool ReadLine(std::string& line, size_t maxLength, Deadline deadline);
  // A line of any length, in pieces of at most maxLength octets: the whole line when it
  // fits (lineEnds true, its CR LF or bare LF removed), else its next maxLength octets
  // (lineEnds false; the following calls give the rest). The memory stays within the
  // bound however long the line. False on time-out, close or cancel.
  bool ReadLinePiece(std::string& piece, size_t maxLength, Deadline deadline, bool& lineEnds);
  // Exactly count octets.
  bool ReadExactly(std::string& bytes, size_t count, std::chrono::milliseconds timeout);
  // True when something arrived that nobody has read yet (bytes, the peer's close, an
  // error), without waiting: on a connection where the peer speaks only when asked, the
  // sign that it has gone away or announced that it will.
  bool HasUnreadInput() const;
  // True when octets arrived that nobody has read yet (the peer's close alone is not
  // such an octet), without waiting.
  bool HasUnreadBytes() const;
  // The same for the octets already read from the socket and not yet taken (no system
  // call): what came together with the last line read.
  bool HasBufferedBytes() const { return m_buffer.size() > m_bufferStart; }

  void SetProgressCallback(ProgressCallback callback) { m_progress = std::move(callback); }
  // Safe from any thread and from the progress callback.
  void Cancel() { m_cancelled.store(true); }
  void ClearCancel() { m_cancelled.store(false); }
  bool IsCancelled() const { return m_cancelled.load(); }

  ConnectionError GetLastError() const { return m_error; }

 private:
  // Polls for the events until the deadline; false with m_error set.
  bool WaitFor(short events, std::chrono::steady_clock::time_point deadline);
  bool Fill(std::chrono::steady_clock::time_point deadline);
  bool Fail(ConnectionError error);
  // Calls the progress callback when a slice has passed since the last call.
  void ReportProgress();

  int m_fd = -1;
  std::string m_buffer;
  size_t m_bufferStart = 0;
  ProgressCallback m_progress;
  std::chrono::steady_clock::time_point m_lastProgress{};
  std::atomic<bool> m_cancelled{false};
  ConnectionError m_error = ConnectionError::None;
  std::string m_connectFailure;
  // Nothing is expected to be waiting: the last receive took less than it could, or we
  // have just sent (a request's answer is not there yet). A read then waits first instead
  // of trying a receive that would only find nothing.
  bool m_drained = true;
};

}  // namespace Platform
