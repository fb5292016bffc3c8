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
constexpr std::chrono::milliseconds kQuitWait{2000};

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
  if (m_hClient != -1) Disconnect();
  m_initialised = false;
}

void CPopClient::OnProgress() {
  const auto found = m_callbacks.find(kEventProgress);
  if (found != m_callbacks.end() && found->second.first != nullptr)
    found->second.first(m_hClient, kEventProgress, m_lastError, found->second.second);
}

bool CPopClient::Fail(unsigned error) {
  m_lastError = error;
  return false;
}

bool CPopClient::FailFromConnection() {
  return Fail(SendDaemon::MailClientErrorFromConnection(m_connection.GetLastError()));
}

bool CPopClient::ReadStatus() {
  std::string line;
  if (!m_connection.ReadLine(line, SendDaemon::kMaxServerLine, m_timeout)) return FailFromConnection();
  m_trace.Received(line);
  std::string_view text;
  if (!SendDaemon::ParsePopStatus(line, m_lastOk, text)) {
    m_lastReply = line;
    return Fail(SendDaemon::kErrorBadReply);
  }
  m_lastReply = line;
  return m_lastOk || Fail(SendDaemon::kErrorRefused);
}

bool CPopClient::Command(const std::string& line, const std::string& traced) {
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  m_trace.Sent(traced);
  if (!m_connection.SendAll(line + "\r\n", m_timeout)) return FailFromConnection();
  return ReadStatus();
}

bool CPopClient::ReadMultiLine(std::string& text, size_t maxBytes) {
  text.clear();
  std::string line;
  size_t lines = 0;
  for (;;) {
    if (!m_connection.ReadLine(line, SendDaemon::kMaxServerLine, m_timeout)) return FailFromConnection();
    std::string_view content;
    if (!SendDaemon::UnstuffPopLine(line, content)) return true;
    if (text.size() + content.size() + 1 > maxBytes || ++lines > maxBytes / 2) return Fail(SendDaemon::kErrorTooLarge);
    text.append(content);
    text += '\n';
  }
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
  m_uids.clear();
  m_lastReply.clear();
  m_timeout = std::chrono::seconds(timeoutSeconds == 0 ? 60 : timeoutSeconds);
  m_trace.Note("connecting to " + host + ":" + std::to_string(port == 0 ? kDefaultPort : port));
  if (!m_connection.Connect(host, port == 0 ? kDefaultPort : port, m_timeout)) return FailFromConnection();
  if (!ReadStatus()) {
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
  if (!m_connection.IsCancelled()) {
    m_trace.Sent("QUIT");
    if (m_connection.SendAll("QUIT\r\n", kQuitWait)) {
      std::string reply;
      if (m_connection.ReadLine(reply, SendDaemon::kMaxServerLine, kQuitWait)) {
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
  if (!Command("UIDL", "UIDL")) {
    if (m_lastError == SendDaemon::kErrorRefused) {
      WriteEventLog(LOG_WARNING, "The POP3 server does not support UIDL: " + m_lastReply);
      m_uidsLoaded = true;  // asked once per connection; every UID then fails
    }
    return false;
  }
  std::string listing;
  if (!ReadMultiLine(listing, kMaxMessageBytes)) return false;
  size_t start = 0;
  while (start < listing.size()) {
    const size_t end = listing.find('\n', start);
    int number = 0;
    std::string uid;
    if (SendDaemon::ParsePopNumberedLine(std::string_view(listing).substr(start, end - start), number, uid))
      m_uids[number] = uid;
    start = end + 1;
  }
  m_uidsLoaded = true;
  return true;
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
  std::string text;
  if (Command(top, top)) {
    if (!ReadMultiLine(text, kMaxMessageBytes)) return false;
  } else {
    if (m_lastError != SendDaemon::kErrorRefused) return false;
    // TOP is optional (RFC 1939 7): take the header block of the whole message.
    const std::string retr = "RETR " + std::to_string(number);
    if (!Command(retr, retr) || !ReadMultiLine(text, kMaxMessageBytes)) return false;
  }
  headers = text.substr(0, FindHeaderBlockEnd(text).headerEnd);
  if (!headers.empty() && headers.back() != '\n') headers += '\n';
  return true;
}

bool CPopClient::RetrieveMessage(int number, const std::string& filePath) {
  char line[512];
  std::snprintf(line, sizeof line, "CPopClient::RetrieveMessage (%d, %s) - m_hClient = %d", number, filePath.c_str(),
                m_hClient);
  DebugLine(line);
  const std::string retr = "RETR " + std::to_string(number);
  std::string text;
  if (!Command(retr, retr) || !ReadMultiLine(text, kMaxMessageBytes)) return false;
  if (WriteMessageFileText(filePath, text) != FileWriteResult::Written) return Fail(SendDaemon::kErrorFile);
  return true;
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
  bool open = Connect(m_host, m_port, m_timeout, 0, nullptr, 0);
  if (open) {
    WriteThreadTraceLine("Login ()");
    open = Login(m_login, m_password, kLoginApop);
  }
  if (!open) {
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
  WriteThreadTraceLine("RegisterEvent ()");
  if (!RegisterEvent(kEventProgress, &CPopMessageReceiver::OnPopEvent, this)) {
    ReportPopClientError(*this);
    return false;
  }
  return true;
}

void CPopMessageReceiver::OnPopEvent(int /*handle*/, unsigned /*event*/, unsigned /*error*/, void* receiver) {
  auto* self = static_cast<CPopMessageReceiver*>(receiver);
  if (!self->m_stopRequested || !self->m_stopRequested()) return;
  SendDaemon::WriteThreadTraceLine("Cancel ()");
  self->Cancel();
  SendDaemon::WriteThreadTraceLine("Disconnect ()");
  self->Disconnect();
}
