// The connection's bounds, with the far end a plain socket of this test (the protocols
// are tested against real servers in the send daemon's tests): a line longer than its
// bound and a line that never ends fail with LineTooLong after a bounded read, while the
// same lines read in pieces arrive whole; a silent peer times out, a deadline shared by
// several reads ends a trickle, a cancel from the progress callback ends a wait at once,
// and a refused connection tells the system's reason.
#include "Platform/TcpConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Platform::ConnectionError;
using Platform::TcpConnection;

// A listening socket on a free loopback port; Accept gives the far end of one connection.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(m_fd); }
  unsigned Port() const { return m_port; }
  int Accept() const { return ::accept(m_fd, nullptr, nullptr); }

 private:
  int m_fd = -1;
  unsigned m_port = 0;
};

TEST(TcpConnectionTest, LinesAreBoundedAndSplitOnEitherLineEnd) {
  Listener listener;
  TcpConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 5s));
  const int peer = listener.Accept();
  const std::string sent = "first\r\nsecond\n" + std::string(100, 'x') + "\r\n";
  ASSERT_EQ(::send(peer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
  std::string line;
  ASSERT_TRUE(connection.ReadLine(line, 100, 5s));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(connection.ReadLine(line, 100, 5s));
  EXPECT_EQ(line, "second");
  EXPECT_FALSE(connection.ReadLine(line, 99, 5s));
  EXPECT_EQ(connection.GetLastError(), ConnectionError::LineTooLong);
  ::close(peer);
}

// Unread input is what a client asks before reusing a connection: bytes it did not ask for,
// kept in the buffer or still in the socket, and the peer's close all count.
TEST(TcpConnectionTest, UnreadInputShowsBufferedBytesArrivalsAndThePeersClose) {
  Listener listener;
  TcpConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 5s));
  const int peer = listener.Accept();
  EXPECT_FALSE(connection.HasUnreadInput());
  const std::string sent = "250 one\r\n250 two\r\n";
  ASSERT_EQ(::send(peer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
  EXPECT_TRUE(connection.HasUnreadInput());
  std::string line;
  ASSERT_TRUE(connection.ReadLine(line, 100, 5s));
  EXPECT_TRUE(connection.HasUnreadInput());  // the second line waits in the buffer
  ASSERT_TRUE(connection.ReadLine(line, 100, 5s));
  EXPECT_FALSE(connection.HasUnreadInput());
  ::close(peer);
  EXPECT_TRUE(connection.HasUnreadInput());
}

// In pieces, a line of any length arrives whole: no piece over the bound, the line end
// only on its last piece (also when the bound falls just before a CR LF, or on a carriage
// return of the line itself).
TEST(TcpConnectionTest, LinesReadInPiecesArriveWholeWhateverTheirLength) {
  Listener listener;
  TcpConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 5s));
  const int peer = listener.Accept();
  const std::vector<std::string> lines = {"short", std::string(25, 'x'), std::string(8, 'y'), std::string(9, 'z'),
                                          "cr\rin the middle", std::string(7, 'c') + "\r\r", ""};
  std::string sent;
  for (const std::string& line : lines) sent += line + "\r\n";
  sent += "bare line feed\n";
  ASSERT_EQ(::send(peer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
  std::vector<std::string> received(1);
  while (received.size() <= lines.size() + 1) {
    std::string piece;
    bool lineEnds = false;
    ASSERT_TRUE(connection.ReadLinePiece(piece, 8, std::chrono::steady_clock::now() + 5s, lineEnds));
    EXPECT_LE(piece.size(), 8u);
    received.back() += piece;
    if (lineEnds) received.emplace_back();
  }
  received.pop_back();
  std::vector<std::string> expected = lines;
  expected.push_back("bare line feed");
  EXPECT_EQ(received, expected);
  ::close(peer);
}

TEST(TcpConnectionTest, ARefusedConnectionTellsTheSystemsReason) {
  unsigned port = 0;
  {
    Listener closed;  // a port that was free a moment ago, and nobody listens on now
    port = closed.Port();
  }
  TcpConnection connection;
  EXPECT_FALSE(connection.Connect("127.0.0.1", port, 5s));
  EXPECT_EQ(connection.GetLastError(), ConnectionError::Connect);
  EXPECT_EQ(connection.GetConnectFailureReason(), "Connection refused");
}

TEST(TcpConnectionTest, ALineThatNeverEndsFailsAfterItsBound) {
  Listener listener;
  TcpConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 5s));
  const int peer = listener.Accept();
  std::atomic<bool> done{false};
  std::thread endless([&] {
    const std::string chunk(65536, 'y');
    while (!done.load() && ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  std::string line;
  EXPECT_FALSE(connection.ReadLine(line, 8192, 10s));
  EXPECT_EQ(connection.GetLastError(), ConnectionError::LineTooLong);
  done.store(true);
  connection.Close();
  ::shutdown(peer, SHUT_RDWR);
  endless.join();
  ::close(peer);
}

TEST(TcpConnectionTest, ASilentPeerTimesOutAndACancelFromTheCallbackEndsTheWait) {
  Listener listener;
  TcpConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 5s));
  const int peer = listener.Accept();
  std::string line;
  EXPECT_FALSE(connection.ReadLine(line, 100, 200ms));
  EXPECT_EQ(connection.GetLastError(), ConnectionError::TimedOut);
  int calls = 0;
  connection.SetProgressCallback([&] {
    if (++calls == 3) connection.Cancel();
  });
  EXPECT_FALSE(connection.ReadLine(line, 100, 60s));
  EXPECT_EQ(connection.GetLastError(), ConnectionError::Cancelled);
  EXPECT_EQ(calls, 3);
  ::close(peer);
}

TEST(TcpConnectionTest, ADeadlineSharedBySeveralReadsEndsATrickleThatEachReadWouldSurvive) {
  Listener listener;
  TcpConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", listener.Port(), 5s));
  const int peer = listener.Accept();
  // A line every 100 ms for five seconds; the reads share one deadline of half a second.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int i = 0; i < 50 && !done.load(); ++i) {
      if (::send(peer, "line\r\n", 6, MSG_NOSIGNAL) != 6) break;
      std::this_thread::sleep_for(100ms);
    }
  });
  const TcpConnection::Deadline deadline = std::chrono::steady_clock::now() + 500ms;
  std::string line;
  int lines = 0;
  while (connection.ReadLine(line, 100, deadline)) ++lines;
  EXPECT_EQ(connection.GetLastError(), ConnectionError::TimedOut);
  EXPECT_LT(lines, 50);
  done.store(true);
  trickle.join();
  ::close(peer);
}

}  // namespace
