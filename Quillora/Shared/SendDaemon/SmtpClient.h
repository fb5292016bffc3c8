// CSmtpClient: our SMTP client over one TCP connection (RFC 5321), with the operations the
// SMTP relay sender drives: connect (EHLO when extended SMTP is asked, HELO otherwise or
// when EHLO is refused), AUTH LOGIN, RSET, one message from a file with a separate
// envelope, announced extensions, the never-notify delivery option, cancellation from a
// progress callback, and the error and last-reply texts.
//
// Every operation writes one debug line to the event log, "csclass4 {tid} - ..."; the
// AUTH line names the login and method only, and the protocol trace masks the AUTH LOGIN
// exchange. Lines from the server are read with a length bound, and each reply with a
// bound on its lines and its octets and one deadline for the whole of it (the time-out),
// however slowly its lines come. The reply to the final "." is awaited at least 600
// seconds (RFC 5321 4.5.3.2.6), so a slow server is never sent a message again that it
// has accepted; a cancel still ends any wait at once, and a cancelled transfer never sends
// the final ".". Only 250 to the final "." means the message was taken.
//
// When the server announces PIPELINING (RFC 2920) after EHLO, the envelope of a message
// goes out as one group: MAIL FROM, every RCPT TO and DATA in one write, then their
// replies are read in order, so a message costs two round trips instead of three plus
// one per recipient. A message of more than kMaxGroupRecipients recipients, and every
// message to a server without PIPELINING, sends its envelope one command at a time.
// Either way, DATA is the last command before the server must answer: the message data
// follows only its 354, and the "." only the whole message.
//
// Apart from the replies to a group, the server speaks once per command: octets that
// arrive beyond a complete reply, before a command or during the message data are a
// protocol error. The connection is looked at for them before every command (or group)
// that follows a pause, after the 354 and during the message (so nothing unasked can
// pass for the answer to the final "."); between the envelope commands sent one at a
// time, which follow each other at once, only what came with the reply is looked at, so
// that the server gets the next command without the delay of one more system call. Such
// an error, a reply that is malformed, too long or too large, a time-out and any broken
// read or write close the connection (IsConnected turns false): what is left on it would
// be taken as the answer to the next command. Octets after the reply to the final "."
// close it too, but a 250 there still took the message: it counts as sent, so that it
// never goes out twice.
//
// Reset sends RSET only while a mail transaction is open. After a completed transaction
// (or a reset) the server's state is already clear (RFC 5321 4.1.1.5), so the connection
// is only tested: when nothing unasked has arrived on it, it serves; otherwise RSET goes
// out and reads whatever the server said (a 421 or the close), so that a connection the
// server dropped fails the reset and is replaced.
//
// Recipients that the server refuses while others are accepted do not fail the message:
// GetRefusedRecipients names each with the server's reply. When every recipient is
// refused, the send fails with the last refusal; when the sender is refused, with that
// refusal. Either way the connection serves the next message. GetTransactionStep tells
// which of its commands a refused message got as far as (the sender, the recipients, or
// DATA and the message).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/TcpConnection.h"
#include "Quillora/Shared/SendDaemon/MailClientError.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"
#include "Quillora/Shared/SendDaemon/ServerReplies.h"

class CSmtpClient {
 public:
  // Connect options.
  static constexpr unsigned kOptionExtended = 1;
  // Delivery options.
  static constexpr uint32_t kDeliveryNeverNotify = 1;
  // Events: 2 after a connection is made, 0x80 while an operation waits (several times a
  // second), where the callback may Cancel.
  static constexpr unsigned kEventConnected = 2;
  static constexpr unsigned kEventProgress = 0x80;
  // The most recipients whose RCPT TO commands go out in one group: the group and its
  // replies stay far inside what the two sides' socket buffers hold, so neither can stall
  // writing while the other does.
  static constexpr size_t kMaxGroupRecipients = 100;
  using EventCallback = void (*)(CSmtpClient* client, unsigned event, void* argument);


  CSmtpClient();
  virtual ~CSmtpClient();
  CSmtpClient(const CSmtpClient&) = delete;
  CSmtpClient& operator=(const CSmtpClient&) = delete;

  bool Connect(const std::string& host, unsigned port, unsigned timeoutSeconds, unsigned options, unsigned reserved1,
               unsigned reserved2);
  bool RegisterEvent(unsigned event, EventCallback callback, void* argument);
  bool Authenticate(const std::string& login, const std::string& password, int method);
  bool GetExtendedOptions(uint32_t& options);
  bool SetDeliveryOptions(uint32_t options);
  bool Reset();
  bool SendMessage(const std::string& sender, const std::string& recipients, const std::string& filePath);
  // The same for a message already in memory (lines ending in a line feed).
  bool SendMessageText(const std::string& sender, const std::string& recipients, const std::string& text);
  // Work for the next SendMessage / SendMessageText to run once, after the whole message
  // and its "." have gone out and before the server's answer is read: the wait for that
  // answer is the longest of a message. Forgotten when the send ends before that point.
  void SetFinalReplyWork(std::function<void()> work) { m_finalReplyWork = std::move(work); }
  bool EnableTrace(const std::string& traceFile, unsigned options);
  bool Cancel();
  void Disconnect();
  unsigned GetLastError();
  int GetErrorString(unsigned code, std::string& text);
  int GetResultString(std::string& text);
  // When the last error is a connection that could not be made: its server, port and
  // reason (DescribeConnectFailure); empty otherwise.
  const std::string& GetConnectFailure() const { return m_connectFailure; }

  bool IsConnected() const { return m_hClient != -1; }
  // Host and port of the open connection, as given to Connect.
  const std::string& GetConnectedHost() const { return m_host; }
  unsigned GetConnectedPort() const { return m_port; }
  // The recipients refused by the last SendMessage, each with the server's reply.
  const std::vector<std::pair<std::string, std::string>>& GetRefusedRecipients() const { return m_refused; }
  // How far the last SendMessage got in its mail transaction: MAIL FROM, the RCPT TO
  // commands, or DATA with the message and its final ".".
  enum class TransactionStep { Sender, Recipients, Data };
  TransactionStep GetTransactionStep() const { return m_step; }

 private:
  // How far the check after a complete reply looks for octets that follow it: on the
  // connection itself (a system call), or only at what came in the same read. The second
  // serves a reply after which the next command goes out at once and only a "354" or a
  // final "250" could be mistaken: a stray reply there is answered by a code the next step
  // does not expect. Before the message data the connection is always looked at.
  // Following: a reply in a group whose later replies are still to come; nothing is looked
  // at.
  enum class ReplyCheck { Alone, InBuffer, Following };
  // True when no octets wait on the connection; otherwise the connection is given up.
  bool NothingUnasked();
  bool Command(const std::string& line, bool secret = false, ReplyCheck check = ReplyCheck::Alone);
  // The same without looking for unasked octets first, for a command that follows at once
  // a reply that ReadReply has just checked.
  bool CommandAfterReply(const std::string& line, ReplyCheck check = ReplyCheck::Alone);
  bool SendCommand(const std::string& line, bool secret, ReplyCheck check);
  bool ReadReply(std::chrono::milliseconds timeout, ReplyCheck check = ReplyCheck::Alone);
  // The envelope up to the 354 that opens the data, refused recipients noted in
  // m_refused; false with the reason otherwise. One command at a time, or as one group.
  bool SendEnvelopeOneByOne(const std::string& sender, const std::vector<std::string>& addresses,
                            const std::string& notify);
  bool SendEnvelopeGroup(const std::string& sender, const std::vector<std::string>& addresses,
                         const std::string& notify);
  // By value: the refusal is often m_lastReply itself, which the RSET overwrites.
  bool FailEveryRecipientRefused(std::string refusal);
  bool Expect(int firstDigit);
  bool Fail(unsigned error);
  // Closes the connection, which no longer serves, and fails with the error.
  bool Abandon(unsigned error);
  bool FailFromConnection();
  void DebugLine(const std::string& text);
  void OnProgress();

  int m_hClient = -1;
  bool m_initialised = false;
  Platform::TcpConnection m_connection;
  std::string m_host;
  unsigned m_port = 0;
  std::chrono::milliseconds m_timeout{30000};
  uint32_t m_extensions = 0;
  bool m_extended = false;
  uint32_t m_deliveryOptions = 0;
  // MAIL FROM was sent and the transaction has not ended with the reply to "." or RSET.
  bool m_transactionOpen = false;
  TransactionStep m_step = TransactionStep::Sender;
  SendDaemon::SmtpReply m_reply;
  std::string m_lastReply;
  std::string m_connectFailure;
  unsigned m_lastError = 0;  // a SendDaemon::MailClientError
  std::vector<std::pair<std::string, std::string>> m_refused;
  std::map<unsigned, std::pair<EventCallback, void*>> m_callbacks;
  std::function<void()> m_finalReplyWork;
  SendDaemon::ProtocolTrace m_trace;
};
