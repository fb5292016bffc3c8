// CPopClient: our POP3 client over one TCP connection (RFC 1939), and CPopMessageReceiver,
// the connection to one mailbox with its log-in fall-back and cancellation.
//
// The client offers what the receive and clean-up passes ask of a connection, by message
// number: count, size, UID, header lines, the whole message into a file, deletion. The
// UIDs come from one UIDL listing per connection, made the first time one is asked for;
// a server that answers UIDL with -ERR gives no UIDs (the failure is logged once). The
// sizes the download asks for come the same way from one LIST listing, kept for the
// messages the UID listing kept. Header lines come from TOP n 0, or from RETR when the
// server refuses TOP.
//
// A listing keeps at most ListingBound() entries (kMaxReplyLines); the lines after them
// are read to the answer's end and dropped. A filter set by the caller keeps only the
// entries it wants (those of a maildrop over the bound that the caller is looking for),
// so that the room goes to them.
//
// Deletions take effect only when Disconnect sends QUIT. A cancelled connection is closed
// without QUIT, so the server rolls its deletions back and the next pass deletes again.
// Every operation writes a debug line "csclass4.h {tid} - ..."; the log-in line names the
// account and the method, never the password or the APOP digest, and the protocol trace
// masks both.
//
// A server is outside input, so every answer is bounded in time and in size. A status
// line, a listing or a header block must arrive whole within the time-out, counted from
// the command; a message may take longer, by one second for every kMinBytesPerSecond
// octets received, so a slow but steady server finishes while one that trickles a line
// now and then does not. Status and listing lines are bounded in length, listings in
// entries kept and octets, header blocks and messages in octets only: their lines are
// read in pieces, so a line of any length costs no more memory than a short one, and a
// message goes to its file as it arrives, never whole into memory. After an answer that
// broke off (time-out, line or answer too long, a status line that is neither +OK nor
// -ERR) the rest of it may still come, so the connection is closed at once, without QUIT.
//
// The server speaks only to answer: octets that follow a complete answer (a status line,
// or the "." that ends a multi-line one) are a protocol error, since every later answer
// would be read one behind. They are looked for among what came with the answer and, on
// the connection, before every command and before QUIT; when found, the connection is
// closed without QUIT, the operation fails (kErrorBadReply) and nothing read with them
// counts: no message is stored and no deletion is committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Platform/TcpConnection.h"
#include "Quillora/Shared/SendDaemon/MailClientError.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"

class CPopClient {
 public:
  enum LoginMethod { kLoginUserPass = 0, kLoginApop = 1 };
  static constexpr unsigned kDefaultPort = 110;
  // Raised several times a second while an operation waits; the callback may Cancel.
  static constexpr unsigned kEventProgress = 128;
  using EventCallback = void (*)(int handle, unsigned event, unsigned error, void* parameter);
  // The largest message accepted: a never-ending answer ends here.
  static constexpr size_t kMaxMessageBytes = size_t{256} << 20;
  // The largest header block (TOP n 0, or the head of RETR where TOP is refused).
  static constexpr size_t kMaxHeaderBytes = size_t{4} << 20;
  // The slowest a message may arrive once its time-out is spent (about 80 kbit/s).
  static constexpr size_t kMinBytesPerSecond = 10240;

  CPopClient();
  virtual ~CPopClient();
  CPopClient(const CPopClient&) = delete;
  CPopClient& operator=(const CPopClient&) = delete;

  bool Connect(const std::string& host, unsigned port, unsigned timeoutSeconds, unsigned options, void* eventWindow,
               unsigned eventMessage);
  bool Login(const std::string& user, const std::string& password, int method);
  bool EnableTrace(const std::string& traceFile, unsigned flags);
  bool RegisterEvent(unsigned event, EventCallback callback, void* parameter);
  void Cancel();
  // QUIT (unless cancelled) and close.
  void Disconnect();
  unsigned GetLastError();
  int GetErrorString(unsigned code, std::string& text);
  // The server's last status line ("-ERR ..." included).
  const std::string& GetLastReply() const { return m_lastReply; }
  // When the last error is a connection that could not be made: its server, port and
  // reason (DescribeConnectFailure); empty otherwise.
  const std::string& GetConnectFailure() const { return m_connectFailure; }
  // When the last error is a message's file that could not be written (RetrieveMessage):
  // "Error saving file "path": reason", and the platform's code of that reason; empty and
  // 0 otherwise. The error's code alone says only that a file failed.
  const std::string& GetFileFailure() const { return m_fileFailure; }
  uint32_t GetFileFailureCode() const { return m_fileFailureCode; }
  bool IsConnected() const { return m_hClient != -1; }
  // Whether the last Disconnect ended the session with QUIT answered +OK, so that the
  // server committed the deletions.
  bool WasQuitAccepted() const { return m_quitAccepted; }

  bool GetMessageCount(int& count);
  bool GetMessageSize(int number, int& size);
  // The size of a message the UID listing kept, from one LIST listing per connection;
  // false with the error set when it cannot be had or the server does not list it.
  bool GetListedSize(int number, long long& size);
  bool GetMessageUid(int number, std::string& uid);
  // The UIDL listing by message number (made once per connection, like the UIDs): every
  // entry, or the first ListingBound() of them that the filter keeps; null with the error
  // set when it cannot be had or the server refuses UIDL.
  const std::map<int, std::string>* GetUidListing();
  // Whether the bound left entries out of the listing (those the filter did not want
  // aside): when not, every message the filter wants is in it.
  bool IsUidListingCut() const { return m_uidListingCut; }
  // Only entries whose UID the filter accepts are kept by the listings made after this
  // call (on this connection and the next ones); an empty filter keeps every entry.
  void SetListingFilter(std::function<bool(const std::string& uid)> keep) { m_listingFilter = std::move(keep); }
  bool HasListingFilter() const { return static_cast<bool>(m_listingFilter); }
  // The most entries one listing keeps: kMaxReplyLines.
  static size_t ListingBound();
  // Tests set a smaller bound (0 restores kMaxReplyLines), so that a maildrop over it
  // stays small.
  static void SetListingBoundForTests(size_t bound);
  // The header block, lines ending in a line feed.
  bool GetMessageHeaders(int number, std::string& headers);
  // The message into the file behind the prefix, lines ending in CR LF.
  bool RetrieveMessage(int number, const std::string& filePath, const std::string& prefix = {});
  bool DeleteMessage(int number);

 protected:
  // Runs several times a second while an operation waits, before the registered events.
  virtual void OnWait() {}

  int m_hClient = -1;

 private:
  using Deadline = Platform::TcpConnection::Deadline;
  // What a multi-line answer holds: listing lines (each bounded in length), a header
  // block or a message (lines of any length, in pieces; a message's deadline grows with
  // what it received).
  enum class Answer { Listing, Headers, Message };
  // Sends the command and reads its status line by the deadline; multiLine: a +OK opens
  // a multi-line answer, so octets after it are expected.
  bool Command(const std::string& line, const std::string& traced, Deadline deadline, bool multiLine = false);
  bool Command(const std::string& line, const std::string& traced);
  bool ReadStatus(Deadline deadline, bool multiLine = false);
  // True when nothing unasked waits on the connection; otherwise the connection is
  // given up.
  bool NothingUnasked();
  // Calls onPiece (content, whether it ends its line, octets received so far) with the
  // unstuffed lines of the multi-line answer to the command sent at that time, until its
  // end: each line whole, or for header blocks and messages in pieces of at most
  // kMaxServerLine octets. False when the answer breaks off, unasked octets follow it, or
  // onPiece answers false (having set the error); the connection is closed then.
  template <class OnPiece>
  bool ReadMultiLine(Deadline sent, Answer answer, OnPiece&& onPiece);
  // The "n value" lines of a listing, the malformed ones skipped.
  template <class OnEntry>
  bool ReadListing(Deadline sent, OnEntry&& onEntry);
  // The header block of a multi-line answer; the rest is read and dropped.
  bool ReadHeaderBlock(Deadline sent, Answer answer, std::string& headers);
  Deadline CommandDeadline() const;
  Deadline AnswerDeadline(Deadline sent, bool message, size_t received) const;
  bool LoadUids();
  bool LoadSizes();
  bool Fail(unsigned error);
  bool FailFromConnection();
  // The answer broke off: the error, and the connection closed without QUIT.
  bool Abandon(unsigned error);
  void OnProgress();

  bool m_initialised = false;
  Platform::TcpConnection m_connection;
  std::chrono::milliseconds m_timeout{60000};
  std::string m_greeting;
  std::string m_lastReply;
  std::string m_connectFailure;
  std::string m_fileFailure;
  uint32_t m_fileFailureCode = 0;
  bool m_lastOk = false;
  bool m_quitAccepted = false;
  unsigned m_lastError = 0;  // a SendDaemon::MailClientError
  bool m_uidsLoaded = false;
  bool m_uidlRefused = false;
  bool m_uidListingCut = false;
  std::map<int, std::string> m_uids;
  bool m_sizesLoaded = false;
  std::map<int, long long> m_sizes;
  std::function<bool(const std::string&)> m_listingFilter;
  std::map<unsigned, std::pair<EventCallback, void*>> m_callbacks;
  SendDaemon::ProtocolTrace m_trace;
};

// Stores the client's text for its last error as the thread's last error ("Unknown
// error" when there is none; the server, port and reason of a connection that could not
// be made), followed by the server's reply when it refused. A message's file that could
// not be written is told with its path and reason, and its code is the platform's last
// error again: a storage failure (IsLastErrorStorageFailure) when the code is one.
void ReportPopClientError(CPopClient& client);

class CPopMessageReceiver : public CPopClient {
 public:
  CPopMessageReceiver() = default;
  ~CPopMessageReceiver() override = default;

  void SetConnection(const std::string& host, const std::string& login, const std::string& password, unsigned port,
                     unsigned timeoutSeconds) {
    m_host = host;
    m_login = login;
    m_password = password;
    m_port = port;
    m_timeout = timeoutSeconds;
  }
  // Asked during every wait; true cancels the operation and closes the connection.
  void SetStopRequested(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }
  // With [Execution] DebugMode not 0, Open starts the protocol trace into the data
  // folder's "PopTrace.txt", or into this file when one is set.
  void SetTraceFile(const std::string& traceFile) { m_traceFile = traceFile; }

  // Connects and logs in with APOP, else on a second connection with USER and PASS.
  bool Open();

 protected:
  void OnWait() override;

 private:
  std::string m_host;
  std::string m_login;
  std::string m_password;
  unsigned m_port = 0;
  unsigned m_timeout = 60;
  std::string m_traceFile;
  std::function<bool()> m_stopRequested;
};
