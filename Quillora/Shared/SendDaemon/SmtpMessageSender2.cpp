// The SMTP relay sender.
#include "Quillora/Shared/SendDaemon/SmtpMessageSender2.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/InternalHeaders.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/Shared/SendDaemon/SmtpRefusals.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace SendDaemon {
namespace {

constexpr unsigned kDefaultPort = 25;
constexpr unsigned kDefaultTimeout = 30;
constexpr int kDefaultMessagesPerConnection = 999;
constexpr unsigned kPopBeforeSmtpTimeout = 60;
constexpr int kTransmitErrorLine = 552;

// The numbers of the connections made, over all senders.
std::atomic<uint64_t> g_lastSession{0};

// The headers that reach the server, in this order. "BCC" is not among them: its
// recipients are in the envelope, and sending the header would show them to everyone.
// The identifiers and the Auto-Submitted mark are the engine's own (set when a message is
// queued): other mail systems thread replies and hold back their own automatic answers by
// them.
constexpr const char* kKeptHeaders[] = {
    "From",         "To",           "Reply-To",  "Subject",    "CC",          "Date",
    "Message-ID",   "In-Reply-To",  "References", "Auto-Submitted",
    "X-Mailer",     "Content-Type", "Content-Transfer-Encoding", "MIME-Version", "X-Loop",
    "X-QO-Loop",    "X-Priority",   "X-Gateway-From",            "X-Gateway",
};

std::string GetText(const CConfiguration& configuration, const char* key) {
  std::string value;
  configuration.Get(key, value);
  return value;
}

int GetInteger(const CConfiguration& configuration, const char* key) {
  return std::atoi(GetText(configuration, key).c_str());
}

}  // namespace

SmtpMessageSender2::SmtpMessageSender2(bool startThread, bool accountRelay)
    : CMessageSender(startThread), m_accountRelay(accountRelay) {
  LogDebug("*** Constructing SmtpMessageSender");
}

SmtpMessageSender2::~SmtpMessageSender2() {
  StopThread();
  LogDebug("*** Destroying SmtpMessageSender");
}

bool SmtpMessageSender2::Send(CConfiguration* configuration, const std::string& senderAddress,
                              const std::string& recipients, const std::string& messageFile) {
  // One look at the file for the message: its server, port and, for a new connection,
  // the rest are read from this snapshot; a change reaches the next message.
  m_configuration = configuration != nullptr ? configuration->Snapshot() : CConfiguration();
  m_sender = senderAddress;
  m_recipients = recipients;
  m_file = messageFile;
  return SendMessage();
}

bool SmtpMessageSender2::Disconnect() {
  if (IsBusy())
    m_disconnectAfter.fetch_or(kCloseAfterLine);
  else
    PostJob(kJobCustom);
  return true;
}

void SmtpMessageSender2::RunCustomJob(void* /*argument*/) {
  LogDebug("Disconnecting");
  CloseConnection();
}

void SmtpMessageSender2::CloseConnection() {
  LogDebug("Disconnect ()");
  m_client.Disconnect();
}

void SmtpMessageSender2::LogInfo(const std::string& text) { WriteLog(LOGKIND_INFO, text); }
void SmtpMessageSender2::LogError(const std::string& text) { WriteLog(LOGKIND_ERROR, text); }
void SmtpMessageSender2::LogWarning(const std::string& text) { WriteLog(LOGKIND_WARNING, text); }
void SmtpMessageSender2::LogVerbose(const std::string& text) { WriteLog(LOGKIND_VERBOSE, text); }
void SmtpMessageSender2::LogDebug(const std::string& text) {
  // Appended piece by piece: GCC 12 at -O3 takes the concatenation for an overflow.
  std::string line = "[";
  line += std::to_string(CurrentSystemThreadId());
  line += "] ";
  line += text;
  WriteLog(LOGKIND_DEBUG, line);
}

bool SmtpMessageSender2::GetHostName(std::string& host) { return m_configuration.Get("HostName", host); }

bool SmtpMessageSender2::GetPort(unsigned& port) {
  std::string value;
  if (!m_configuration.Get("Port", value)) return false;
  const int parsed = std::atoi(value.c_str());
  port = parsed <= 0 ? kDefaultPort : static_cast<unsigned>(parsed);
  return true;
}

bool SmtpMessageSender2::GetTimeout(unsigned& timeout) {
  std::string value;
  if (!m_configuration.Get("Timeout", value)) return false;
  const int parsed = std::atoi(value.c_str());
  timeout = parsed <= 0 ? kDefaultTimeout : static_cast<unsigned>(parsed);
  return true;
}

void SmtpMessageSender2::SetClientErrorText() {
  // A connection that could not be made is named with its server, port and reason.
  std::string description = m_client.GetConnectFailure();
  if (description.empty() &&
      (m_client.GetErrorString(m_client.GetLastError(), description) <= 0 || description.empty()))
    description = "Unknown error";
  std::string reply;
  if (m_client.GetResultString(reply) > 0)
    SetLastErrorText(description + " -> " + reply);
  else
    SetLastErrorText(description);
}

void SmtpMessageSender2::JudgeRefusal() {
  // RFC 5321 4.2.1: a 5yz reply is the server's last word on the request; what the request
  // was decides whose matter it is.
  std::string reply;
  m_client.GetResultString(reply);
  const unsigned error = m_client.GetLastError();
  if (error == kErrorRecipientsRefused) {
    const auto& refused = m_client.GetRefusedRecipients();
    for (const auto& entry : refused) {
      if (IsAccountRefusal(entry.second)) {
        m_outcome.accountRefusal = entry.second;
        return;
      }
    }
    if (refused.empty() ||
        !std::all_of(refused.begin(), refused.end(), [](const auto& entry) { return IsPermanentReply(entry.second); }))
      return;
    // A relay that will not serve this client (it wants a log-in, say, and words its
    // refusal as postfix's "550 5.1.1 ... Recipient address rejected") refuses every
    // recipient of every message alike. Once this connection has taken a message, the
    // refusal is these recipients' own.
    m_outcome.verdict =
        m_sessionTookMail ? SendOutcome::Verdict::Refused : SendOutcome::Verdict::RecipientsRefused;
    return;
  }
  if (error != kErrorRefused || !IsPermanentReply(reply)) return;
  // MAIL FROM names the account's sender address: refused, every message is.
  if (m_client.GetTransactionStep() == CSmtpClient::TransactionStep::Sender || IsAccountRefusal(reply)) {
    m_outcome.accountRefusal = reply;
    return;
  }
  m_outcome.verdict = SendOutcome::Verdict::Refused;  // its DATA or its text
}

void SmtpMessageSender2::SortRefusedRecipients() {
  for (const auto& [address, reply] : m_client.GetRefusedRecipients()) {
    if (IsPermanentReply(reply) && !IsAccountRefusal(reply)) {
      LogWarning("The server refused the recipient \"" + address + "\": " + reply);
      continue;
    }
    // RFC 5321 4.5.4.1: a recipient refused for now is tried again later; one refused for
    // the account's sake may pass once the account is put right.
    LogWarning("The server refused the recipient \"" + address + "\" for now: " + reply +
               " The message goes to this recipient at the next try.");
    m_outcome.recipientsLeft.push_back(address);
    if (IsAccountRefusal(reply)) m_outcome.accountRefusal = reply;
  }
}

bool SmtpMessageSender2::SendMessage() {
  bool sent = false;
  m_outcome = SendOutcome();
  LogDebug("Reset ()");
  // The open connection serves only while it goes where this configuration points: the
  // direct sender drives one sender against many exchangers.
  std::string host;
  unsigned port = 0;
  const bool sameServer = GetHostName(host) && GetPort(port) && m_client.IsConnected() &&
                          m_client.GetConnectedHost() == host && m_client.GetConnectedPort() == port;
  if (!sameServer && m_client.IsConnected()) CloseConnection();
  // A reused connection that now serves another account's configuration follows its values.
  if (sameServer && m_configuration.GetFilePath() != m_connectionSettingsFrom) ReadConnectionSettings();
  const bool connected = (sameServer && m_client.Reset()) || Connect();
  if (!connected) {
    // A 5xx to the greeting, the EHLO or the log-in refuses this client, never a message.
    std::string reply;
    if (m_client.GetResultString(reply) > 0 && IsPermanentReply(reply)) m_outcome.accountRefusal = reply;
    if (m_accountRelay && !IsStopRequested()) {
      m_outcome.serverUnavailable = HasLastErrorText() ? GetLastErrorText() : "Unknown error";
      LogDebug("The account's server cannot be had: " + m_outcome.serverUnavailable);
    }
    SetLastErrorText("Error while connecting to the server");
  } else {
    m_outcome.session = m_session;
    LogInfo("Sending message from: \"" + m_sender + "\" to: \"" + m_recipients + "\".");
    if (++m_messageCount >= m_messagesPerConnection) m_disconnectAfter.fetch_or(kCloseAfterThis);
    sent = Transmit();
    if (sent) {
      LogDebug("SmtpMessageSender2::SendMessage success");
      LogInfo("Successfully sent message from: \"" + m_sender + "\" to: \"" + m_recipients + "\".");
    }
  }
  // A relay that could not be had is the account's matter: its one line is the filer's.
  if (!sent && m_outcome.serverUnavailable.empty())
    LogError("Error trying to send message from: \"" + m_sender + "\" to \"" + m_recipients +
             "\": " + GetLastErrorText());
  // A stop cancels the transfer and the connection with it. Asked to close while jobs
  // wait in line (the dispatcher has handed out the account's last messages), the sender
  // closes after the last of them: the messages of a pass share one connection, which is
  // what tells a server that refuses this client from one that refuses a message.
  std::string next;
  const int closeAfter = m_disconnectAfter.load();
  if ((closeAfter & kCloseAfterThis) != 0 || ((closeAfter & kCloseAfterLine) != 0 && !PeekNextJobFile(next)) ||
      IsStopRequested()) {
    const std::string error = GetLastErrorText();
    CloseConnection();
    if (!sent) SetLastErrorText(error);
  }
  return sent;
}

std::string SmtpMessageSender2::CleanedMessageText(const std::string& file) {
  // Read once: the header and the body come from the same text.
  std::string source;
  if (!ReadMessageFileText(file, source)) ThrowReadFileError(file);
  CMimeHeader original;
  if (!original.LoadFromText(source)) ThrowLastError();
  CMimeHeader cleaned;
  for (const char* name : kKeptHeaders) {
    std::string value;
    if (original.GetHeader(name, value)) cleaned.SetHeader(name, value);
  }
  // The cleaned copy stays in memory: the queued file is the message's only record.
  std::string clean;
  cleaned.RewriteText(source, clean);
  source.clear();
  RemoveInternalPartHeaders(clean);
  return clean;
}

void SmtpMessageSender2::PrepareNextMessage() {
  std::string next;
  if (!PeekNextJobFile(next)) return;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(ToSystemPath(next), error);
  if (error || size > kPreparedLimit) return;
  // A failure here is not this message's: its error text stays as it was, and the next
  // message meets the failure again when its turn comes.
  const std::string lastError = GetLastErrorText();
  try {
    m_preparedText = CleanedMessageText(next);
    m_preparedFile = next;
    LogDebug("Prepared the next message while the server answers: " + next);
  } catch (...) {
    m_preparedFile.clear();
    m_preparedText.clear();
    SetLastErrorText(lastError);
  }
}

bool SmtpMessageSender2::Transmit() {
  bool sent = false;
  try {
    std::string clean;
    if (!m_preparedFile.empty() && m_preparedFile == m_file)
      clean = std::move(m_preparedText);
    else
      clean = CleanedMessageText(m_file);
    m_preparedFile.clear();
    m_preparedText.clear();
    LogDebug("SendMessage ()");
    m_client.SetFinalReplyWork([this] { PrepareNextMessage(); });
    if (!m_client.SendMessageText(m_sender, m_recipients, clean)) {
      if (IsStopRequested()) {
        SetLastErrorText("User cancel");
      } else {
        SetClientErrorText();
        JudgeRefusal();
      }
    } else {
      sent = true;
      m_sessionTookMail = true;
      m_outcome.verdict = SendOutcome::Verdict::Sent;
      SortRefusedRecipients();
      if (m_traceMessages) TraceSentMessage(clean);
    }
  } catch (const CException& exception) {
    SetLastErrorFromException(exception);
    sent = false;
  } catch (...) {
    SetLastErrorToInternalError("Shared\\SendDaemon\\SmtpMessageSender2", kTransmitErrorLine);
    sent = false;
  }
  if (!sent && m_outcome.verdict == SendOutcome::Verdict::Sent) {
    m_outcome.verdict = SendOutcome::Verdict::Failed;
    m_outcome.recipientsLeft.clear();
  }
  return sent;
}

void SmtpMessageSender2::TraceSentMessage(const std::string& clean) {
  // The server has taken the message: whatever becomes of its copies, it is sent. A copy
  // that cannot be made is named in a warning, and no part of it stays behind (the
  // cleaned copy is written under a temporary name and renamed into place).
  std::string copy;
  std::string failure;
  try {
    const std::string folder = JoinPath(GetAppDataFolder(), "Sent");
    CreateFolderTree(folder);
    copy = CreateUniqueFile(folder, "eml");
    if (!CopyFileTail(m_file, 0, copy)) ThrowLastError();
    if (WriteMessageFileText(copy + ".clean", clean) == FileWriteResult::Written) return;
    SetLastErrorToSaveFileError(copy + ".clean");
    LogWarning("The cleaned copy of the sent message could not be kept in \"" + copy + ".clean\": " +
               GetLastErrorText());
    return;
  } catch (const CException& error) {
    failure = error.GetErrorMessage();
  } catch (...) {
    failure = InternalErrorText("Shared\\SendDaemon\\SmtpMessageSender2", kTransmitErrorLine);
  }
  if (!copy.empty()) ::unlink(ToSystemPath(copy).c_str());
  LogWarning("The copy of the sent message \"" + m_file + "\" could not be kept" +
             (copy.empty() ? std::string() : " in \"" + copy + "\"") + ": " + failure);
}

// What belongs to a connection is read once for it: the trace and the message limit,
// changed meanwhile, apply from the next connection. Server and port are compared for every
// message (SendMessage), so a new server is taken at the next message.
void SmtpMessageSender2::ReadConnectionSettings() {
  m_connectionSettingsFrom = m_configuration.GetFilePath();
  m_traceMessages = GetInteger(m_configuration, "EnableTrace") > 0;
  m_messagesPerConnection = GetInteger(m_configuration, "MaxMessagesPerConnection");
  if (m_messagesPerConnection <= 0) m_messagesPerConnection = kDefaultMessagesPerConnection;
}

bool SmtpMessageSender2::Connect() {
  LogDebug("Connecting...");
  ReadConnectionSettings();
  if (m_traceMessages) {
    LogDebug("EnableTrace ()");
    m_client.EnableTrace(JoinPath(GetAppDataFolder(), "SmtpTrace.txt"), 4);
  }
  m_messageCount = 0;
  m_disconnectAfter.store(0);
  std::string host;
  unsigned port = 0;
  unsigned timeout = 0;
  if (!GetHostName(host) || !GetPort(port) || !GetTimeout(timeout)) return false;
  LogInfo("Connecting to " + host);
  const std::string popHost = GetText(m_configuration, "PopHostName");
  if (!popHost.empty()) {
    LogDebug("Connecting to POP3 server to authenticate.");
    CPopMessageReceiver pop;
    pop.SetConnection(popHost, GetText(m_configuration, "PopLogin"), GetText(m_configuration, "PopPassword"), GetPopPort(),
                      kPopBeforeSmtpTimeout);
    pop.SetStopRequested([this] { return IsStopRequested(); });
    if (pop.Open()) {
      pop.Disconnect();
      LogDebug("Connection to POP3 server successful.");
    } else {
      LogError("POP3 authentication failed: " + GetLastErrorText());
    }
  }
  if (!ConnectAndAuthenticate(host, port, timeout)) {
    // The account's relay: the outcome names the failure (SendMessage), and the account's
    // one line of the pass says it.
    const std::string line = "Error while connecting: " + GetLastErrorText();
    if (m_accountRelay)
      LogDebug(line);
    else
      LogError(line);
    m_client.Disconnect();
    return false;
  }
  LogDebug("Successfully connected to the SMTP server");
  m_session = g_lastSession.fetch_add(1) + 1;
  m_sessionTookMail = false;
  if (GetText(m_configuration, "TurnOffDeliveryNotifications") == "True") {
    LogDebug("GetExtendedOptions ()");
    uint32_t options = 0;
    if (m_client.GetExtendedOptions(options) && (options & SendDaemon::kSmtpOptionDsn) != 0) {
      LogDebug("Asking the SMTP server to never send delivery status notifications.");
      m_client.SetDeliveryOptions(CSmtpClient::kDeliveryNeverNotify);
    }
  }
  return true;
}

bool SmtpMessageSender2::ConnectAndAuthenticate(const std::string& host, unsigned port, unsigned timeout) {
  const std::string login = GetText(m_configuration, "Login");
  const std::string password = GetText(m_configuration, "Password");
  LogDebug("Connect()");
  const bool extended = !login.empty() || GetText(m_configuration, "TurnOffDeliveryNotifications") == "True";
  if (!m_client.Connect(host, port, timeout, extended ? CSmtpClient::kOptionExtended : 0, 0, 0)) {
    SetClientErrorText();
    return false;
  }
  LogDebug("RegisterEvent()");
  if (!m_client.RegisterEvent(CSmtpClient::kEventConnected, &SmtpMessageSender2::OnConnectEvent, this) ||
      !m_client.RegisterEvent(CSmtpClient::kEventProgress, &SmtpMessageSender2::OnCancelEvent, this)) {
    SetClientErrorText();
    return false;
  }
  if (login.empty()) return true;
  LogDebug("Authenticate()");
  LogDebug("GetExtendedOptions ()");
  uint32_t options = 0;
  if (!m_client.GetExtendedOptions(options)) {
    SetClientErrorText();
    return false;
  }
  if ((options & SendDaemon::kSmtpOptionAuthLogin) == 0) {
    SetLastErrorText("SMTP server does not support AUTH LOGIN");
    return false;
  }
  LogDebug("Authenticate ()");
  if (!m_client.Authenticate(login, password, 0)) {
    SetClientErrorText();
    return false;
  }
  return true;
}

void SmtpMessageSender2::OnConnectEvent(CSmtpClient* /*client*/, unsigned /*event*/, void* /*sender*/) {}

void SmtpMessageSender2::OnCancelEvent(CSmtpClient* client, unsigned /*event*/, void* sender) {
  auto* self = static_cast<SmtpMessageSender2*>(sender);
  if (!self->IsStopRequested()) return;
  self->LogDebug("Cancel ()");
  // The cancel ends the wait in progress; the connection is closed when the operation
  // has returned (SendMessage), never under the running operation's feet.
  if (!client->Cancel()) self->SetClientErrorText();
}

bool RegisterSmtpMessageSender2(CSenderFactory& factory) {
  return factory.RegisterSender("SmtpMessageSender2", [] { return new SmtpMessageSender2(true, true); });
}

}  // namespace SendDaemon
