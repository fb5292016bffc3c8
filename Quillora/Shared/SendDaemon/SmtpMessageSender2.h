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
// others are logged as warnings, one line each, and the message counts as sent. A 5xx
// reply to the message's own commands (or one for every recipient) refuses the message
// for good (WasRefusedForGood), so it is not tried again; a 530, which asks for a log-in
// first, is the account's matter and is not.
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
  explicit SmtpMessageSender2(bool startThread);
  ~SmtpMessageSender2() override;

  bool Send(CConfiguration* configuration, const std::string& senderAddress, const std::string& recipients,
            const std::string& messageFile) override;
  bool Disconnect() override;
  std::string GetName() const override { return "SmtpMessageSender2"; }
  bool WasRefusedForGood() const override { return m_refusedForGood; }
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
  // Reads a message file and makes the copy that goes out; throws CVekException.
  static std::string CleanedMessageText(const std::string& file);
  void PrepareNextMessage();
  void ReadConnectionSettings();
  bool ConnectAndAuthenticate(const std::string& host, unsigned port, unsigned timeout);
  void SetClientErrorText();
  // After a failed send of the message: whether the server's reply to one of its own
  // commands was a permanent refusal (5xx), or one for each of its recipients.
  bool IsRefusalForGood();
  static void OnConnectEvent(CSmtpClient* client, unsigned event, void* sender);
  static void OnCancelEvent(CSmtpClient* client, unsigned event, void* sender);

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
  std::atomic<int> m_disconnectAfter{0};
  bool m_refusedForGood = false;
  // The cleaned text of the job next in line, made while the last answer was awaited.
  std::string m_preparedFile;
  std::string m_preparedText;
};

bool RegisterSmtpMessageSender2(CSenderFactory& factory);

}  // namespace SendDaemon
