// SmtpMessageSender2 ("SmtpMessageSender2"): hands queued message files, one after the
// other, to a sending account's SMTP server. A single connection is reused for several
// messages (at most `MaxMessagesPerConnection`), with a transaction reset before each.
//
// The message goes out as a cleaned copy: only the listed headers, in a fixed order, and
// never "BCC" (its recipients stay in the envelope the caller gives). A connection is
// reused only while it goes to the host and port the configuration names when the sender
// starts the message (all settings a message needs are read at one look at the file); the
// message limit and the trace switch are taken when a connection is made. A stop
// cancels a transfer at once through the client's progress event; a cancelled message is
// never completed with the final ".". Recipients that the server refuses while it accepts
// others are logged as warnings, one line each, and the message counts as sent; those
// refused for now (a 4xx, greylisting) or for the account's sake are named in the outcome
// (GetLastOutcome), to get the message at a later try.
//
// What a refusal says (GetLastOutcome): a 5xx to the message's DATA or final "." refuses
// the message for good (WasRefusedForGood), so it is not tried again. A refusal that
// speaks of the client instead (SmtpRefusals.h: a log-in wanted, relaying denied, wrong
// credentials, a 5xx to MAIL FROM, a 5xx to the greeting or the log-in) leaves the message
// to be tried again and names the reply. A message whose every recipient is refused for
// good is refused for good only when its connection has already taken a message; before
// that it cannot be told from a server that refuses everyone, and the outcome says so
// (RecipientsRefused) with the connection's number, so that whoever files the messages
// can judge it once it knows what became of the others sent over the same connection.
//
// A sender made for the account's relay (accountRelay) tells a connection or session that
// could not be had in the outcome (SendOutcome::serverUnavailable) and leaves the error
// line to whoever files the messages, which writes one for the account, not one per
// message; one that the direct sender drives logs such a failure itself, since there it
// concerns one exchanger of one message's domain.
//
// While the server takes a message after its final ".", the sender reads and cleans the
// message file of the job next in its line (files up to kPreparedLimit), so that the next
// transaction starts as soon as the answer is in; the file in the queue stays the
// message's only record, and a message whose preparation failed is read again when its
// turn comes (and fails there with the reason).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/MessageSender.h"
#include "Quillora/Shared/SendDaemon/SmtpClient.h"

namespace SendDaemon {

class SmtpMessageSender2 : public CMessageSender {
 public:
  explicit SmtpMessageSender2(bool startThread, bool accountRelay = false);
  ~SmtpMessageSender2() override;

  bool Send(CConfiguration* configuration, const std::string& senderAddress, const std::string& recipients,
            const std::string& messageFile) override;
  bool Disconnect() override;
  std::string GetName() const override { return "SmtpMessageSender2"; }
  bool WasRefusedForGood() const override { return m_outcome.verdict == SendOutcome::Verdict::Refused; }
  SendOutcome GetLastOutcome(bool /*sent*/) const override { return m_outcome; }
  void RunCustomJob(void* argument) override;
  void LogInfo(const std::string& text) override;
  void LogError(const std::string& text) override;
  void LogWarning(const std::string& text) override;
  void LogVerbose(const std::string& text) override;
  void LogDebug(const std::string& text) override;

  virtual bool Connect();
  virtual bool SendMessage();
  virtual bool GetHostName(std::string& host);
  virtual bool GetTimeout(unsigned& timeout);
  virtual bool GetPort(unsigned& port);
  void CloseConnection();
  // The port of the POP3 log-in before SMTP: 0, the POP3 default.
  virtual unsigned GetPopPort() const { return 0; }

 private:
  // The largest message file prepared ahead.
  static constexpr uintmax_t kPreparedLimit = 1024 * 1024;

  bool Transmit();
  // With the trace on: copies of the message taken (its file and the cleaned text) into
  // "Sent" of the data folder. A failure is a warning and changes nothing else.
  void TraceSentMessage(const std::string& clean);
  // Reads a message file and makes the copy that goes out; throws CVekException.
  static std::string CleanedMessageText(const std::string& file);
  void PrepareNextMessage();
  void ReadConnectionSettings();
  bool ConnectAndAuthenticate(const std::string& host, unsigned port, unsigned timeout);
  void SetClientErrorText();
  // After a failed send of the message: what the server's refusal says of it, into
  // m_outcome.
  void JudgeRefusal();
  // After a message was taken: its refused recipients, logged, and those still to get it.
  void SortRefusedRecipients();
  static void OnConnectEvent(CSmtpClient* client, unsigned event, void* sender);
  static void OnCancelEvent(CSmtpClient* client, unsigned event, void* sender);

  // The server is the sending account's relay (see the top of this file).
  const bool m_accountRelay;
  std::string m_file;
  std::string m_sender;
  std::string m_recipients;
  CConfiguration m_configuration;
  CSmtpClient m_client;
  int m_messageCount = 0;
  // Read when the connection is made (ReadConnectionSettings), from this configuration file.
  std::string m_connectionSettingsFrom;
  int m_messagesPerConnection = 1;
  bool m_traceMessages = false;
  // Bits: close after the current message (the message limit), or once no job waits in
  // line (a disconnect asked for while busy).
  static constexpr int kCloseAfterThis = 1;
  static constexpr int kCloseAfterLine = 2;
  std::atomic<int> m_disconnectAfter{0};
  // What became of the current message.
  SendOutcome m_outcome;
  // The open connection's number (unique in the process) and whether it has taken a
  // message since it was made.
  uint64_t m_session = 0;
  bool m_sessionTookMail = false;
  // The cleaned text of the job next in line, made while the last answer was awaited.
  std::string m_preparedFile;
  std::string m_preparedText;
};

bool RegisterSmtpMessageSender2(CSenderFactory& factory);

}  // namespace SendDaemon
