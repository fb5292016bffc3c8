// The POP3 client and the mailbox receiver.
#include "Quillora/Shared/SendDaemon/PopClient.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"
#include "Quillora/Shared/SendDaemon/ServerReplies.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

std::atomic<int> g_nextHandle{1};

// Thrown out of a message file's writer when the answer breaks off, so that no part of
// the message is left in place.
struct AnswerBrokeOff {};

void DebugLine(const std::string& text) { SendDaemon::WriteClientTraceLine("csclass4.h", text); }

// The APOP digest (RFC 1939 7): MD5 of the greeting's time stamp and the password, in
// lower-case hexadecimal.
std::string ApopDigest(const std::string& timestamp, const std::string& password) {
  const std::string input = timestamp + password;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace

CPopClient::CPopClient() : m_initialised(true) {
  DebugLine("CPopClient::CPopClient");
  m_connection.SetProgressCallback([this] { OnProgress(); });
}

CPopClient::~CPopClient() {
  // Nothing may leave a destructor: at worst the session ends without its QUIT.
  try {
    if (m_hClient != -1) Disconnect();
  } catch (...) {
    m_connection.Close();
  }
  m_initialised = false;
}

void CPopClient::OnProgress() {
  OnWait();
  const auto found = m_callbacks.find(kEventProgress);
  if (found != m_callbacks.end() && found->second.first != nullptr)
    found->second.first(m_hClient, kEventProgress, m_lastError, found->second.second);
}

bool CPopClient::Fail(unsigned error) {
  m_lastError = error;
  return false;
}

bool CPopClient::FailFromConnection() {
  return Abandon(SendDaemon::MailClientErrorFromConnection(m_connection.GetLastError()));
}

bool CPopClient::Abandon(unsigned error) {
  // Whatever the server still sends of this answer would be read as the next one.
  m_connection.Close();
  m_hClient = -1;
  return Fail(error);
}

CPopClient::Deadline CPopClient::CommandDeadline() const { return std::chrono::steady_clock::now() + m_timeout; }

CPopClient::Deadline CPopClient::AnswerDeadline(Deadline sent, bool message, size_t received) const {
  if (!message) return sent + m_timeout;
  // Each kMinBytesPerSecond octets received buy one more second.
  const auto earned = std::chrono::milliseconds(received / (kMinBytesPerSecond / 1000));
  return sent + m_timeout + earned;
}

bool CPopClient::ReadStatus(Deadline deadline) {
  std::string line;
  if (!m_connection.ReadLine(line, SendDaemon::kMaxServerLine, deadline)) return FailFromConnection();
  m_trace.Received(line);
  m_lastReply = line;
  std::string_view text;
  if (!SendDaemon::ParsePopStatus(line, m_lastOk, text)) return Abandon(SendDaemon::kErrorBadReply);
  return m_lastOk || Fail(SendDaemon::kErrorRefused);
}

bool CPopClient::Command(const std::string& line, const std::string& traced, Deadline deadline) {
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  m_trace.Sent(traced);
  if (!m_connection.SendAll(line + "\r\n", deadline)) return FailFromConnection();
  return ReadStatus(deadline);
}

bool CPopClient::Command(const std::string& line, const std::string& traced) {
  return Command(line, traced, CommandDeadline());
}

template <class OnLine>
bool CPopClient::ReadMultiLine(Deadline sent, bool message, OnLine&& onLine) {
  std::string line;
  size_t received = 0;
  for (;;) {
    if (!m_connection.ReadLine(line, SendDaemon::kMaxServerLine, AnswerDeadline(sent, message, received)))
      return FailFromConnection();
    std::string_view content;
    if (!SendDaemon::UnstuffPopLine(line, content)) return true;
    received += line.size() + 2;
    if (!onLine(content, received)) return Abandon(m_lastError);
  }
}

bool CPopClient::ReadHeaderBlock(Deadline sent, bool message, std::string& headers) {
  headers.clear();
  bool inHeaders = true;
  return ReadMultiLine(sent, message, [&](std::string_view content, size_t received) {
    // What follows the header block is read only to reach the answer's end.
    if (received > kMaxMessageBytes) return Fail(SendDaemon::kErrorTooLarge);
    if (!inHeaders) return true;
    if (content.empty()) {
      inHeaders = false;
      return true;
    }
    if (headers.size() + content.size() + 1 > kMaxHeaderBytes) return Fail(SendDaemon::kErrorTooLarge);
    headers.append(content);
    headers += '\n';
    return true;
  });
}

bool CPopClient::Connect(const std::string& host, unsigned port, unsigned timeoutSeconds, unsigned options,
                         void* eventWindow, unsigned eventMessage) {
  char line[512];
  std::snprintf(line, sizeof line, "CPopClient::Connect (%s, %u, %u, %u) - m_hClient = %d", host.c_str(), port,
                timeoutSeconds, options, m_hClient);
  DebugLine(line);
  (void)eventWindow;
  (void)eventMessage;
  if (m_hClient != -1) Disconnect();
  m_connection.ClearCancel();
  m_quitAccepted = false;
  m_uidsLoaded = false;
  m_uidlRefused = false;
  m_uids.clear();
  m_lastReply.clear();
  m_timeout = std::chrono::seconds(timeoutSeconds == 0 ? 60 : timeoutSeconds);
  m_trace.Note("connecting to " + host + ":" + std::to_string(port == 0 ? kDefaultPort : port));
  if (!m_connection.Connect(host, port == 0 ? kDefaultPort : port, m_timeout)) return FailFromConnection();
  if (!ReadStatus(CommandDeadline())) {
    m_connection.Close();
    return false;
  }
  m_greeting = m_lastReply;
  m_hClient = g_nextHandle.fetch_add(1);
  m_lastError = SendDaemon::kErrorNone;
  return true;
}

bool CPopClient::Login(const std::string& user, const std::string& password, int method) {
  char line[512];
  std::snprintf(line, sizeof line, "CPopClient::Login (%s, %d) - m_hClient = %d", user.c_str(), method, m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  if (method == kLoginApop) {
    const std::string timestamp = SendDaemon::FindApopTimestamp(m_greeting);
    if (timestamp.empty()) return Fail(SendDaemon::kErrorNoApop);
    return Command("APOP " + user + " " + ApopDigest(timestamp, password), "APOP " + user + " ********");
  }
  return Command("USER " + user, "USER " + user) && Command("PASS " + password, "PASS ********");
}

bool CPopClient::EnableTrace(const std::string& traceFile, unsigned flags) {
  char line[512];
  std::snprintf(line, sizeof line, "CPopClient::EnableTrace (%s, %u) - m_hClient = %d", traceFile.c_str(), flags,
                m_hClient);
  DebugLine(line);
  return m_trace.Open(traceFile) || Fail(SendDaemon::kErrorFile);
}

bool CPopClient::RegisterEvent(unsigned event, EventCallback callback, void* parameter) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::RegisterEvent (%u) - m_hClient = %d", event, m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  m_callbacks[event] = {callback, parameter};
  return true;
}

void CPopClient::Cancel() {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::Cancel - m_hClient = %d", m_hClient);
  DebugLine(line);
  m_connection.Cancel();
}

void CPopClient::Disconnect() {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::Disconnect - m_hClient = %d", m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return;
  // Only QUIT commits the deletions (RFC 1939 6); a cancelled connection closes without it.
  // The server may take its time to commit: the answer gets the whole time-out.
  if (!m_connection.IsCancelled()) {
    m_trace.Sent("QUIT");
    const Deadline deadline = CommandDeadline();
    if (m_connection.SendAll("QUIT\r\n", deadline)) {
      std::string reply;
      if (m_connection.ReadLine(reply, SendDaemon::kMaxServerLine, deadline)) {
        m_trace.Received(reply);
        m_quitAccepted = reply.rfind("+OK", 0) == 0;
      }
    }
  }
  m_connection.Close();
  m_hClient = -1;
}

unsigned CPopClient::GetLastError() {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::GetLastError - m_hClient = %d, dwLastError = %u", m_hClient,
                m_lastError);
  DebugLine(line);
  return m_lastError;
}

int CPopClient::GetErrorString(unsigned code, std::string& text) {
  char line[64];
  std::snprintf(line, sizeof line, "CPopClient::GetErrorString (%u)", code);
  DebugLine(line);
  text = SendDaemon::DescribeMailClientError(code);
  if (text.size() > 127) text.resize(127);
  return static_cast<int>(text.size());
}

bool CPopClient::GetMessageCount(int& count) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::GetMessageCount - m_hClient = %d", m_hClient);
  DebugLine(line);
  if (!Command("STAT", "STAT")) return false;
  std::string_view text;
  SendDaemon::ParsePopStatus(m_lastReply, m_lastOk, text);
  std::string size;
  int parsed = 0;
  if (!SendDaemon::ParsePopNumberedLine(text, parsed, size)) return Fail(SendDaemon::kErrorBadReply);
  count = parsed;
  return true;
}

bool CPopClient::GetMessageSize(int number, int& size) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::GetMessageSize (%d) - m_hClient = %d", number, m_hClient);
  DebugLine(line);
  const std::string command = "LIST " + std::to_string(number);
  if (!Command(command, command)) return false;
  std::string_view text;
  SendDaemon::ParsePopStatus(m_lastReply, m_lastOk, text);
  int listed = 0;
  std::string value;
  if (!SendDaemon::ParsePopNumberedLine(text, listed, value) || listed != number) return Fail(SendDaemon::kErrorBadReply);
  char* end = nullptr;
  const long parsed = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || *end != '\0' || parsed < 0 || parsed > 0x7fffffff) return Fail(SendDaemon::kErrorBadReply);
  size = static_cast<int>(parsed);
  return true;
}

bool CPopClient::LoadUids() {
  if (m_uidsLoaded) return true;
  const Deadline sent = std::chrono::steady_clock::now();
  if (!Command("UIDL", "UIDL", sent + m_timeout)) {
    if (m_lastError == SendDaemon::kErrorRefused) {
      WriteEventLog(LOG_WARNING, "The POP3 server does not support UIDL: " + m_lastReply);
      m_uidsLoaded = true;  // asked once per connection; every UID then fails
      m_uidlRefused = true;
    }
    return false;
  }
  // Parsed as it comes: the memory follows the lines received, within the bounds.
  m_uids.clear();
  size_t lines = 0;
  const bool listed = ReadMultiLine(sent, false, [&](std::string_view content, size_t received) {
    if (++lines > SendDaemon::kMaxReplyLines || received > SendDaemon::kMaxListingBytes)
      return Fail(SendDaemon::kErrorTooLarge);
    int number = 0;
    std::string uid;
    if (SendDaemon::ParsePopNumberedLine(content, number, uid)) m_uids[number] = std::move(uid);
    return true;
  });
  if (!listed) {
    m_uids.clear();
    return false;
  }
  m_uidsLoaded = true;
  return true;
}

const std::map<int, std::string>* CPopClient::GetUidListing() {
  if (m_hClient == -1) {
    Fail(SendDaemon::kErrorNotConnected);
    return nullptr;
  }
  if (!LoadUids()) return nullptr;
  if (m_uidlRefused) {
    Fail(SendDaemon::kErrorNoUidl);
    return nullptr;
  }
  return &m_uids;
}

bool CPopClient::GetMessageUid(int number, std::string& uid) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::GetMessageUid (%d) - m_hClient = %d", number, m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  if (!LoadUids() && !m_uidsLoaded) return false;
  const auto found = m_uids.find(number);
  if (found == m_uids.end()) return Fail(m_uids.empty() ? SendDaemon::kErrorNoUidl : SendDaemon::kErrorBadReply);
  uid = found->second;
  return true;
}

bool CPopClient::GetMessageHeaders(int number, std::string& headers) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::GetMessageHeaders (%d) - m_hClient = %d", number, m_hClient);
  DebugLine(line);
  const std::string top = "TOP " + std::to_string(number) + " 0";
  const Deadline sent = std::chrono::steady_clock::now();
  if (Command(top, top, sent + m_timeout)) {
    if (!ReadHeaderBlock(sent, false, headers)) return false;
  } else {
    if (m_lastError != SendDaemon::kErrorRefused) return false;
    // TOP is optional (RFC 1939 7): take the header block of the whole message, which
    // may take as long as a message does.
    const std::string retr = "RETR " + std::to_string(number);
    const Deadline retrSent = std::chrono::steady_clock::now();
    if (!Command(retr, retr, retrSent + m_timeout) || !ReadHeaderBlock(retrSent, true, headers)) return false;
  }
  return true;
}

bool CPopClient::RetrieveMessage(int number, const std::string& filePath, const std::string& prefix) {
  char line[512];
  std::snprintf(line, sizeof line, "CPopClient::RetrieveMessage (%d, %s) - m_hClient = %d", number, filePath.c_str(),
                m_hClient);
  DebugLine(line);
  const std::string retr = "RETR " + std::to_string(number);
  const Deadline sent = std::chrono::steady_clock::now();
  if (!Command(retr, retr, sent + m_timeout)) return false;
  // Written as it arrives; an answer that breaks off leaves no file.
  bool answerRead = false;
  FileWriteResult written = FileWriteResult::WriteFailed;
  try {
    written = WriteMessageFile(filePath, [&](TextSink& sink) {
      sink.Append(prefix);
      answerRead = ReadMultiLine(sent, true, [&](std::string_view content, size_t received) {
        if (received > kMaxMessageBytes) return Fail(SendDaemon::kErrorTooLarge);
        sink.Append(content);
        sink.Append("\n");
        return true;
      });
      if (!answerRead) throw AnswerBrokeOff{};
    });
  } catch (const AnswerBrokeOff&) {
    return false;
  }
  if (written == FileWriteResult::Written) return true;
  // A file that could not even be made leaves the whole answer on the connection.
  return answerRead ? Fail(SendDaemon::kErrorFile) : Abandon(SendDaemon::kErrorFile);
}

bool CPopClient::DeleteMessage(int number) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::DeleteMessage (%d) - m_hClient = %d", number, m_hClient);
  DebugLine(line);
  const std::string dele = "DELE " + std::to_string(number);
  return Command(dele, dele);
}

void ReportPopClientError(CPopClient& client) {
  std::string text;
  if (client.GetErrorString(client.GetLastError(), text) <= 0) text = "Unknown error";
  if (!client.GetLastReply().empty() && client.GetLastReply()[0] == '-') text += " -> " + client.GetLastReply();
  SetLastErrorText(text);
}

bool CPopMessageReceiver::Open() {
  using SendDaemon::WriteThreadTraceLine;
  if (ReadIntSetting("Execution", "DebugMode", 0) != 0) {
    WriteThreadTraceLine("EnableTrace ()");
    EnableTrace(m_traceFile.empty() ? JoinPath(GetAppDataFolder(), "PopTrace.txt") : m_traceFile, 4);
  }
  WriteThreadTraceLine("Connect ()");
  if (!Connect(m_host, m_port, m_timeout, 0, nullptr, 0)) {
    // No greeting: a second connection would only wait as long again.
    ReportPopClientError(*this);
    return false;
  }
  WriteThreadTraceLine("Login ()");
  if (!Login(m_login, m_password, kLoginApop)) {
    const unsigned error = GetLastError();
    if (error != SendDaemon::kErrorRefused && error != SendDaemon::kErrorNoApop && error != SendDaemon::kErrorClosed) {
      // Silent, broken off or cancelled: the server did not answer the log-in.
      ReportPopClientError(*this);
      Disconnect();
      return false;
    }
    // APOP refused or not offered: USER and PASS on a new connection, as a server may
    // close the first after a failed log-in.
    WriteThreadTraceLine("Disconnect ()");
    Disconnect();
    WriteThreadTraceLine("Connect ()");
    if (!Connect(m_host, m_port, m_timeout, 0, nullptr, 0)) {
      ReportPopClientError(*this);
      return false;
    }
    WriteThreadTraceLine("Login ()");
    if (!Login(m_login, m_password, kLoginUserPass)) {
      ReportPopClientError(*this);
      Disconnect();
      return false;
    }
  }
  return true;
}

void CPopMessageReceiver::OnWait() {
  // From the connect on, the greeting and the log-in included.
  if (!m_stopRequested || !m_stopRequested()) return;
  SendDaemon::WriteThreadTraceLine("Cancel ()");
  Cancel();
  SendDaemon::WriteThreadTraceLine("Disconnect ()");
  Disconnect();
}
