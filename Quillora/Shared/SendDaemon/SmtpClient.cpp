// The SMTP client.
#include "Quillora/Shared/SendDaemon/SmtpClient.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <utility>

#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeCoder.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"
#include "Quillora/Shared/Utility/AddressList.h"

namespace {

// RFC 5321 4.5.3.2.6: the reply to the final "." is awaited at least ten minutes.
constexpr std::chrono::milliseconds kMinimumDataReplyWait{600000};
// QUIT at disconnect is a courtesy: never wait long for it.
constexpr std::chrono::milliseconds kQuitWait{2000};

std::atomic<int> g_nextHandle{1};

std::string Base64(const std::string& text) {
  std::string out(text.size() * 2 + 8, '\0');
  Base64Encoder encoder;
  char* end = encoder.Code(out.data(), text.data(), text.data() + text.size());
  end = encoder.Finish(end);
  out.resize(static_cast<size_t>(end - out.data()));
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }), out.end());
  return out;
}

std::string LocalHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace

CSmtpClient::CSmtpClient() : m_initialised(true) {
  m_connection.SetProgressCallback([this] { OnProgress(); });
}

CSmtpClient::~CSmtpClient() {
  if (m_hClient != -1) Disconnect();
  m_initialised = false;
}

void CSmtpClient::DebugLine(const std::string& text) { SendDaemon::WriteClientTraceLine("csclass4", text); }

void CSmtpClient::OnProgress() {
  const auto found = m_callbacks.find(kEventProgress);
  if (found != m_callbacks.end() && found->second.first != nullptr)
    found->second.first(this, kEventProgress, found->second.second);
}

bool CSmtpClient::Fail(unsigned error) {
  m_lastError = error;
  m_connectFailure.clear();  // it described the error before
  return false;
}

bool CSmtpClient::FailFromConnection() {
  // A command half sent or a reply half read leaves the two sides out of step.
  return Abandon(SendDaemon::MailClientErrorFromConnection(m_connection.GetLastError()));
}

bool CSmtpClient::Abandon(unsigned error) {
  // What is left of a reply, or a reply still to come, would be read as the answer to the
  // next command: the connection cannot serve again.
  m_connection.Close();
  m_hClient = -1;
  m_transactionOpen = false;
  return Fail(error);
}

bool CSmtpClient::ReadReply(std::chrono::milliseconds timeout, ReplyCheck check) {
  m_reply.Clear();
  // One deadline for the whole reply: a server that sends its lines slowly, or endless
  // continuation lines, gets no more time than one that sends nothing.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!m_connection.ReadLine(line, SendDaemon::kMaxServerLine, std::max(left, std::chrono::milliseconds(0))))
      return FailFromConnection();
    m_trace.Received(line);
    switch (m_reply.Add(line)) {
      case SendDaemon::SmtpReply::State::NeedMore: break;
      case SendDaemon::SmtpReply::State::Complete:
        m_lastReply = m_reply.GetText();
        // Once the server has answered everything sent, more after a complete reply is an
        // answer to a command not yet sent (an early "250" would otherwise pass for the
        // answer to the final "."), so the connection is given up. What came with the
        // reply is looked at; the connection itself only where a reply that follows later
        // could be taken for a success (see ReplyCheck).
        if (check == ReplyCheck::Following) return true;
        if (check == ReplyCheck::InBuffer ? m_connection.HasBufferedBytes() : m_connection.HasUnreadBytes()) {
          m_trace.Note("the server sent more than one reply");
          return Abandon(SendDaemon::kErrorBadReply);
        }
        return true;
      case SendDaemon::SmtpReply::State::TooLarge: m_lastReply = line; return Abandon(SendDaemon::kErrorTooLarge);
      case SendDaemon::SmtpReply::State::Malformed: m_lastReply = line; return Abandon(SendDaemon::kErrorBadReply);
    }
  }
}

bool CSmtpClient::NothingUnasked() {
  // Octets waiting before a command goes out were not asked for (see ReadReply).
  if (!m_connection.HasUnreadBytes()) return true;
  m_trace.Note("the server spoke unasked");
  return Abandon(SendDaemon::kErrorBadReply);
}

bool CSmtpClient::Command(const std::string& line, bool secret, ReplyCheck check) {
  return NothingUnasked() && SendCommand(line, secret, check);
}

bool CSmtpClient::CommandAfterReply(const std::string& line, ReplyCheck check) { return SendCommand(line, false, check); }

bool CSmtpClient::SendCommand(const std::string& line, bool secret, ReplyCheck check) {
  m_trace.Sent(secret ? std::string("********") : line);
  if (!m_connection.SendAll(line + "\r\n", m_timeout)) return FailFromConnection();
  return ReadReply(m_timeout, check);
}

bool CSmtpClient::Expect(int firstDigit) {
  if (m_reply.GetCode() / 100 == firstDigit) return true;
  return Fail(SendDaemon::kErrorRefused);
}

bool CSmtpClient::Connect(const std::string& host, unsigned port, unsigned timeoutSeconds, unsigned options,
                          unsigned reserved1, unsigned reserved2) {
  char line[512];
  std::snprintf(line, sizeof line, "CSmtpClient::Connect (%s, %u, %u, %u) - m_hClient = %d", host.c_str(), port,
                timeoutSeconds, options, m_hClient);
  DebugLine(line);
  (void)reserved1;
  (void)reserved2;
  if (m_hClient != -1) Disconnect();
  m_connection.ClearCancel();
  m_lastReply.clear();
  m_connectFailure.clear();
  m_extensions = 0;
  m_transactionOpen = false;
  m_timeout = std::chrono::seconds(timeoutSeconds == 0 ? 30 : timeoutSeconds);
  m_trace.Note("connecting to " + host + ":" + std::to_string(port));
  if (!m_connection.Connect(host, port, m_timeout)) {
    FailFromConnection();
    m_connectFailure = SendDaemon::DescribeConnectFailure(m_lastError, host, port, m_connection.GetConnectFailureReason());
    return false;
  }
  if (!ReadReply(m_timeout) || !Expect(2)) {
    m_connection.Close();
    return false;
  }
  m_extended = (options & kOptionExtended) != 0;
  bool greeted = false;
  if (m_extended) {
    if (!Command("EHLO " + LocalHostName())) {
      m_connection.Close();
      return false;
    }
    greeted = m_reply.GetCode() == 250;
    if (greeted) m_extensions = SendDaemon::ParseEhloExtensions(m_reply.GetLines());
  }
  // HELO when extended SMTP was not asked for, or the server refused EHLO.
  if (!greeted && (!Command("HELO " + LocalHostName()) || !Expect(2))) {
    m_connection.Close();
    return false;
  }
  m_host = host;
  m_port = port;
  m_hClient = g_nextHandle.fetch_add(1);
  m_lastError = SendDaemon::kErrorNone;
  const auto connected = m_callbacks.find(kEventConnected);
  if (connected != m_callbacks.end() && connected->second.first != nullptr)
    connected->second.first(this, kEventConnected, connected->second.second);
  return true;
}

bool CSmtpClient::RegisterEvent(unsigned event, EventCallback callback, void* argument) {
  char line[128];
  std::snprintf(line, sizeof line, "CSmtpClient::RegisterEvent (%u) - m_hClient = %d", event, m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  m_callbacks[event] = {callback, argument};
  return true;
}

bool CSmtpClient::Authenticate(const std::string& login, const std::string& password, int method) {
  char line[512];
  std::snprintf(line, sizeof line, "CSmtpClient::Authenticate (%s, %d) - m_hClient = %d", login.c_str(), method,
                m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  if (method != 0 || (m_extensions & SendDaemon::kSmtpOptionAuthLogin) == 0) return Fail(SendDaemon::kErrorAuthentication);
  if (!Command("AUTH LOGIN")) return false;
  if (m_reply.GetCode() != 334) return Fail(SendDaemon::kErrorAuthentication);
  if (!Command(Base64(login), true)) return false;
  if (m_reply.GetCode() != 334) return Fail(SendDaemon::kErrorAuthentication);
  if (!Command(Base64(password), true)) return false;
  if (m_reply.GetCode() != 235) return Fail(SendDaemon::kErrorAuthentication);
  return true;
}

bool CSmtpClient::GetExtendedOptions(uint32_t& options) {
  char line[128];
  std::snprintf(line, sizeof line, "CSmtpClient::GetExtendedOptions - m_hClient = %d", m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  options = m_extensions;
  return true;
}

bool CSmtpClient::SetDeliveryOptions(uint32_t options) {
  char line[128];
  std::snprintf(line, sizeof line, "CSmtpClient::SetDeliveryOptions (%u) - m_hClient = %d", options, m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  m_deliveryOptions = options;
  return true;
}

bool CSmtpClient::Reset() {
  char line[128];
  std::snprintf(line, sizeof line, "CSmtpClient::Reset - m_hClient = %d", m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  if (!m_transactionOpen && !m_connection.HasUnreadInput()) return true;
  // Between messages the server spoke or closed: a 421 or its close; either way the
  // connection is replaced.
  if (!m_transactionOpen) return Abandon(SendDaemon::kErrorClosed);
  if (!Command("RSET")) return false;
  if (!Expect(2)) return Abandon(SendDaemon::kErrorRefused);
  m_transactionOpen = false;
  return true;
}

bool CSmtpClient::SendMessage(const std::string& sender, const std::string& recipients, const std::string& filePath) {
  char line[1024];
  std::snprintf(line, sizeof line, "CSmtpClient::SendMessage (%s, %s, %s) - m_hClient = %d", sender.c_str(),
                recipients.c_str(), filePath.c_str(), m_hClient);
  DebugLine(line);
  m_refused.clear();
  std::string text;
  if (m_hClient != -1 && ReadMessageFileText(filePath, text)) return SendMessageText(sender, recipients, text);
  m_finalReplyWork = nullptr;  // as SendMessageText does when it ends early
  return Fail(m_hClient == -1 ? SendDaemon::kErrorNotConnected : SendDaemon::kErrorFile);
}

bool CSmtpClient::SendMessageText(const std::string& sender, const std::string& recipients, const std::string& text) {
  char line[1024];
  std::snprintf(line, sizeof line, "CSmtpClient::SendMessageText (%s, %s, %zu octets) - m_hClient = %d",
                sender.c_str(), recipients.c_str(), text.size(), m_hClient);
  DebugLine(line);
  m_refused.clear();
  m_step = TransactionStep::Sender;
  // Taken now, so that a send that ends early never leaves it to a later message.
  const std::function<void()> finalReplyWork = std::exchange(m_finalReplyWork, nullptr);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  const std::vector<std::string> addresses = GetEmailAddresses(recipients);
  if (addresses.empty()) {
    m_lastReply.clear();
    return Fail(SendDaemon::kErrorRecipientsRefused);
  }

  // The lines with CR LF ends, a leading dot doubled (RFC 5321 4.5.2), made before the
  // first command: once the 354 is in, the message goes out at once.
  std::string data;
  data.reserve(text.size() + text.size() / 32 + 8);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text[start] == '.') data += '.';
    data.append(text, start, end - start);
    data += "\r\n";
    start = end + 1;
  }
  const size_t dataSize = data.size();
  data += ".\r\n";

  m_transactionOpen = true;
  const bool neverNotify = (m_deliveryOptions & kDeliveryNeverNotify) != 0 && (m_extensions & SendDaemon::kSmtpOptionDsn);
  const std::string notify = neverNotify ? " NOTIFY=NEVER" : "";
  const bool grouped = (m_extensions & SendDaemon::kSmtpOptionPipelining) != 0 && addresses.size() <= kMaxGroupRecipients;
  if (!(grouped ? SendEnvelopeGroup(sender, addresses, notify) : SendEnvelopeOneByOne(sender, addresses, notify)))
    return false;

  m_trace.Sent("<message, " + std::to_string(dataSize) + " octets>");
  // First the message and its "." in one write. When the connection takes all of it at
  // once, the server had nothing of the message before the "." was out, so it cannot
  // have answered during it (the reply after the 354 was checked to stand alone); the
  // cancel is looked at before. When it takes only a part, the rest of the message goes
  // out, then the check below, then the ".".
  size_t taken = 0;
  if (!m_connection.SendSome(data, taken)) return FailFromConnection();
  if (taken < dataSize) {
    if (!m_connection.SendAll(std::string_view(data).substr(taken, dataSize - taken), m_timeout))
      return FailFromConnection();
    taken = dataSize;
    // A reply that came during the data answers nothing we sent: the "." must not meet it.
    if (m_connection.HasUnreadBytes()) {
      m_trace.Note("the server spoke during the message");
      return Abandon(SendDaemon::kErrorBadReply);
    }
  }
  // Sent only when the whole message went out: a cancel above leaves it unsent, so the
  // server drops the transaction with the connection.
  m_trace.Sent(".");
  if (taken < data.size() && !m_connection.SendAll(std::string_view(data).substr(taken), m_timeout))
    return FailFromConnection();
  if (finalReplyWork) finalReplyWork();
  if (!ReadReply(std::max(m_timeout, kMinimumDataReplyWait), ReplyCheck::Following)) return false;
  // Accepted or refused, the reply to "." ends the transaction.
  m_transactionOpen = false;
  // More after it answers nothing we sent: the connection is out of step and goes. That
  // does not undo the reply itself: after a 250 the server has the message, and sending
  // it again would deliver it twice; a refusal stays a refusal.
  if (m_connection.HasUnreadBytes()) {
    m_trace.Note("the server sent more than one reply");
    Abandon(SendDaemon::kErrorBadReply);
  }
  // Only 250 means the server took the message (RFC 5321 4.1.1.4). Another positive code
  // (a 221 that closes) answers something else: the message is not taken and the
  // connection cannot be trusted.
  if (m_reply.GetCode() == 250) return true;
  if (m_reply.GetCode() / 100 == 2 || m_reply.GetCode() / 100 == 3) return Abandon(SendDaemon::kErrorBadReply);
  return Fail(SendDaemon::kErrorRefused);
}

bool CSmtpClient::SendEnvelopeOneByOne(const std::string& sender, const std::vector<std::string>& addresses,
                                       const std::string& notify) {
  if (!Command("MAIL FROM:<" + sender + ">", false, ReplyCheck::InBuffer) || !Expect(2)) return false;
  m_step = TransactionStep::Recipients;
  size_t accepted = 0;
  for (const auto& address : addresses) {
    // Straight after a reply that ReadReply found alone in what it read.
    if (!CommandAfterReply("RCPT TO:<" + address + ">" + notify, ReplyCheck::InBuffer)) return false;
    if (m_reply.GetCode() / 100 == 2)
      ++accepted;
    else
      m_refused.emplace_back(address, m_lastReply);
  }
  if (accepted == 0) return FailEveryRecipientRefused(m_lastReply);
  m_step = TransactionStep::Data;
  return CommandAfterReply("DATA", ReplyCheck::Alone) && Expect(3);
}

bool CSmtpClient::SendEnvelopeGroup(const std::string& sender, const std::vector<std::string>& addresses,
                                    const std::string& notify) {
  // As before any command that follows a pause.
  if (!NothingUnasked()) return false;
  std::string group;
  const auto add = [&](const std::string& line) {
    m_trace.Sent(line);
    group += line;
    group += "\r\n";
  };
  add("MAIL FROM:<" + sender + ">");
  for (const auto& address : addresses) add("RCPT TO:<" + address + ">" + notify);
  add("DATA");
  if (!m_connection.SendAll(group, m_timeout)) return FailFromConnection();

  // Every command of the group is answered, in order, whatever became of the ones before
  // (RFC 2920 3.1): all the replies are read, so that the next command meets its own.
  if (!ReadReply(m_timeout, ReplyCheck::Following)) return false;
  const bool senderTaken = m_reply.GetCode() / 100 == 2;
  if (senderTaken) m_step = TransactionStep::Recipients;
  const std::string senderReply = m_lastReply;
  size_t accepted = 0;
  for (const auto& address : addresses) {
    if (!ReadReply(m_timeout, ReplyCheck::Following)) return false;
    // After a refused MAIL the recipients were not judged ("503 no sender"): not refusals.
    if (m_reply.GetCode() / 100 == 2)
      ++accepted;
    else if (senderTaken)
      m_refused.emplace_back(address, m_lastReply);
  }
  const std::string lastRecipientReply = m_lastReply;
  // The last reply of the group: from here on the server owes nothing, so what follows it
  // is looked for on the connection, as after a 354 sent alone.
  if (!ReadReply(m_timeout, ReplyCheck::Alone)) return false;
  if (senderTaken && accepted > 0) {
    m_step = TransactionStep::Data;
    return Expect(3);
  }

  // The transaction failed before its data. A server may still have answered DATA with
  // 354 (RFC 2920 3.1 warns clients of it); it gets a message of nothing, just the ".",
  // whose answer closes the transaction: the message's text never goes out.
  if (m_reply.GetCode() == 354) {
    m_trace.Sent(".");
    if (!m_connection.SendAll(".\r\n", m_timeout)) return FailFromConnection();
    if (!ReadReply(m_timeout)) return false;
    m_transactionOpen = false;
  }
  if (!senderTaken) {
    m_lastReply = senderReply;
    return Fail(SendDaemon::kErrorRefused);
  }
  return FailEveryRecipientRefused(lastRecipientReply);
}

bool CSmtpClient::FailEveryRecipientRefused(std::string refusal) {
  // The server still holds the sender of the open transaction: RSET clears it, so the
  // connection serves the next message.
  if (m_transactionOpen && Command("RSET")) m_transactionOpen = m_reply.GetCode() / 100 != 2;
  m_lastReply = std::move(refusal);  // the reason stays the refusal, not the RSET's reply
  return Fail(SendDaemon::kErrorRecipientsRefused);
}

bool CSmtpClient::EnableTrace(const std::string& traceFile, unsigned options) {
  char line[512];
  std::snprintf(line, sizeof line, "CSmtpClient::EnableTrace (%s, %u) - m_hClient = %d", traceFile.c_str(), options,
                m_hClient);
  DebugLine(line);
  return m_trace.Open(traceFile) || Fail(SendDaemon::kErrorFile);
}

bool CSmtpClient::Cancel() {
  char line[128];
  std::snprintf(line, sizeof line, "CSmtpClient::Cancel - m_hClient = %d", m_hClient);
  DebugLine(line);
  if (m_hClient == -1 && !m_connection.IsOpen()) return Fail(SendDaemon::kErrorNotConnected);
  m_connection.Cancel();
  return true;
}

void CSmtpClient::Disconnect() {
  char line[128];
  std::snprintf(line, sizeof line, "CSmtpClient::Disconnect - m_hClient = %d", m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return;
  if (!m_connection.IsCancelled()) {
    m_trace.Sent("QUIT");
    if (m_connection.SendAll("QUIT\r\n", kQuitWait)) {
      std::string reply;
      m_connection.ReadLine(reply, SendDaemon::kMaxServerLine, kQuitWait);
    }
  }
  m_connection.Close();
  m_hClient = -1;
  m_host.clear();
  m_port = 0;
}

unsigned CSmtpClient::GetLastError() {
  char line[128];
  std::snprintf(line, sizeof line, "CSmtpClient::GetLastError - m_hClient = %d, dwLastError = %u", m_hClient,
                m_lastError);
  DebugLine(line);
  return m_lastError;
}

int CSmtpClient::GetErrorString(unsigned code, std::string& text) {
  char line[64];
  std::snprintf(line, sizeof line, "CSmtpClient::GetErrorString (%u)", code);
  DebugLine(line);
  text = SendDaemon::DescribeMailClientError(code);
  if (text.size() > 127) text.resize(127);
  return static_cast<int>(text.size());
}

int CSmtpClient::GetResultString(std::string& text) {
  text = m_lastReply.substr(0, 255);
  return static_cast<int>(text.size());
}
