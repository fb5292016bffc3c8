// CPopClient: our POP3 client over one TCP connection (RFC 1939), and CPopMessageReceiver,
// the connection to one mailbox with its log-in fall-back and cancellation.
//
// The client offers what the receive and clean-up passes ask of a connection, by message
// number: count, size, UID, header lines, the whole message into a file, deletion. The
// UIDs come from one UIDL listing per connection, made the first time one is asked for;
// a server that answers UIDL with -ERR gives no UIDs (the failure is logged once). Header
// lines come from TOP n 0, or from RETR when the server refuses TOP.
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
// now and then does not. Lines are bounded in length, listings in lines and octets,
// header blocks and messages in octets; a message goes to its file as it arrives, never
// whole into memory. After an answer that broke off (time-out, line or answer too long,
// a status line that is neither +OK nor -ERR) the rest of it may still come, so the
// connection is closed at once, without QUIT.
#pragma once

#include <cstddef>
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
  bool IsConnected() const { return m_hClient != -1; }
  // Whether the last Disconnect ended the session with QUIT answered +OK, so that the
  // server committed the deletions.
  bool WasQuitAccepted() const { return m_quitAccepted; }

  bool GetMessageCount(int& count);
  bool GetMessageSize(int number, int& size);
  bool GetMessageUid(int number, std::string& uid);
  // The whole UIDL listing by message number (made once per connection, like the UIDs);
  // null with the error set when it cannot be had or the server refuses UIDL.
  const std::map<int, std::string>* GetUidListing();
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
  // Sends the command and reads its status line by the deadline.
  bool Command(const std::string& line, const std::string& traced, Deadline deadline);
  bool Command(const std::string& line, const std::string& traced);
  bool ReadStatus(Deadline deadline);
  // Calls onLine (content, octets received so far) with each unstuffed line of the
  // multi-line answer to the command sent at that time, until its end. False when the
  // answer breaks off or onLine answers false (having set the error); the connection is
  // closed then. A message's deadline grows with what it received.
  template <class OnLine>
  bool ReadMultiLine(Deadline sent, bool message, OnLine&& onLine);
  // The header block of a multi-line answer; the rest is read and dropped.
  bool ReadHeaderBlock(Deadline sent, bool message, std::string& headers);
  Deadline CommandDeadline() const;
  Deadline AnswerDeadline(Deadline sent, bool message, size_t received) const;
  bool LoadUids();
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
  bool m_lastOk = false;
  bool m_quitAccepted = false;
  unsigned m_lastError = 0;  // a SendDaemon::MailClientError
  bool m_uidsLoaded = false;
  bool m_uidlRefused = false;
  std::map<int, std::string> m_uids;
  std::map<unsigned, std::pair<EventCallback, void*>> m_callbacks;
  SendDaemon::ProtocolTrace m_trace;
};

// Stores the client's text for its last error as the thread's last error ("Unknown
// error" when there is none), followed by the server's reply when it refused.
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
