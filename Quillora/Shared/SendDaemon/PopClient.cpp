// The POP3 client and the mailbox receiver.
#include "Quillora/Shared/SendDaemon/PopClient.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"
#include "Quillora/Shared/SendDaemon/ServerReplies.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

std::atomic<int> g_nextHandle{1};
// 0: SendDaemon::kMaxReplyLines.
std::atomic<size_t> g_listingBoundForTests{0};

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
  // They described the error before.
  m_connectFailure.clear();
  m_fileFailure.clear();
  m_fileFailureCode = 0;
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

size_t CPopClient::ListingBound() {
  const size_t bound = g_listingBoundForTests.load();
  return bound != 0 ? bound : SendDaemon::kMaxReplyLines;
}

void CPopClient::SetListingBoundForTests(size_t bound) { g_listingBoundForTests.store(bound); }

bool CPopClient::ReadStatus(Deadline deadline, bool multiLine) {
  std::string line;
  if (!m_connection.ReadLine(line, SendDaemon::kMaxServerLine, deadline)) return FailFromConnection();
  m_trace.Received(line);
  m_lastReply = line;
  std::string_view text;
  if (!SendDaemon::ParsePopStatus(line, m_lastOk, text)) return Abandon(SendDaemon::kErrorBadReply);
  // A status line that ends its answer stands alone in what came with it.
  if ((!multiLine || !m_lastOk) && m_connection.HasBufferedBytes()) {
    m_trace.Note("the server sent more than the answer");
    return Abandon(SendDaemon::kErrorBadReply);
  }
  return m_lastOk || Fail(SendDaemon::kErrorRefused);
}

bool CPopClient::NothingUnasked() {
  // Octets waiting before a command goes out answer nothing we sent; read as the answer to
  // the command, they would put every later answer one behind.
  if (!m_connection.HasUnreadBytes()) return true;
  m_trace.Note("the server spoke unasked");
  return Abandon(SendDaemon::kErrorBadReply);
}

bool CPopClient::Command(const std::string& line, const std::string& traced, Deadline deadline, bool multiLine) {
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  if (!NothingUnasked()) return false;
  m_trace.Sent(traced);
  if (!m_connection.SendAll(line + "\r\n", deadline)) return FailFromConnection();
  return ReadStatus(deadline, multiLine);
}

bool CPopClient::Command(const std::string& line, const std::string& traced) {
  return Command(line, traced, CommandDeadline());
}

template <class OnPiece>
bool CPopClient::ReadMultiLine(Deadline sent, Answer answer, OnPiece&& onPiece) {
  std::string piece;
  size_t received = 0;
  bool lineStart = true;
  for (;;) {
    const Deadline deadline = AnswerDeadline(sent, answer == Answer::Message, received);
    bool lineEnds = true;
    const bool read = answer == Answer::Listing
                          ? m_connection.ReadLine(piece, SendDaemon::kMaxServerLine, deadline)
                          : m_connection.ReadLinePiece(piece, SendDaemon::kMaxServerLine, deadline, lineEnds);
    if (!read) return FailFromConnection();
    std::string_view content = piece;
    // The end mark and the stuffed dot belong to the start of a line, never to a later
    // piece of a long one.
    if (lineStart) {
      if (lineEnds && !SendDaemon::UnstuffPopLine(piece, content)) {
        if (!m_connection.HasBufferedBytes()) return true;
        m_trace.Note("the server sent more than the answer");
        return Abandon(SendDaemon::kErrorBadReply);
      }
      if (!lineEnds && content.front() == '.') content.remove_prefix(1);
    }
    received += piece.size() + (lineEnds ? 2 : 0);
    lineStart = lineEnds;
    if (!onPiece(content, lineEnds, received)) return Abandon(m_lastError);
  }
}

template <class OnEntry>
bool CPopClient::ReadListing(Deadline sent, OnEntry&& onEntry) {
  // The lines beyond what is kept cost no memory; their number is bounded by the time-out.
  return ReadMultiLine(sent, Answer::Listing, [&](std::string_view content, bool, size_t) {
    int number = 0;
    std::string value;
    return !SendDaemon::ParsePopNumberedLine(content, number, value) || onEntry(number, std::move(value));
  });
}

bool CPopClient::ReadHeaderBlock(Deadline sent, Answer answer, std::string& headers) {
  headers.clear();
  bool inHeaders = true;
  bool lineStart = true;
  return ReadMultiLine(sent, answer, [&](std::string_view content, bool lineEnds, size_t received) {
    // What follows the header block is read only to reach the answer's end.
    if (received > kMaxMessageBytes) return Fail(SendDaemon::kErrorTooLarge);
    const bool startsLine = std::exchange(lineStart, lineEnds);
    if (!inHeaders) return true;
    if (startsLine && lineEnds && content.empty()) {
      inHeaders = false;
      return true;
    }
    if (headers.size() + content.size() + 1 > kMaxHeaderBytes) return Fail(SendDaemon::kErrorTooLarge);
    headers.append(content);
    if (lineEnds) headers += '\n';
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
  m_uidListingCut = false;
  m_uids.clear();
  m_sizesLoaded = false;
  m_sizes.clear();
  m_lastReply.clear();
  m_connectFailure.clear();
  m_fileFailure.clear();
  m_fileFailureCode = 0;
  m_timeout = std::chrono::seconds(timeoutSeconds == 0 ? 60 : timeoutSeconds);
  const unsigned serverPort = port == 0 ? kDefaultPort : port;
  m_trace.Note("connecting to " + host + ":" + std::to_string(serverPort));
  if (!m_connection.Connect(host, serverPort, m_timeout)) {
    FailFromConnection();
    m_connectFailure =
        SendDaemon::DescribeConnectFailure(m_lastError, host, serverPort, m_connection.GetConnectFailureReason());
    return false;
  }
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
  // Nor after octets nobody asked for: what the session's answers meant is unknown.
  if (!m_connection.IsCancelled() && NothingUnasked()) {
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
  if (!Command("UIDL", "UIDL", sent + m_timeout, true)) {
    if (m_lastError == SendDaemon::kErrorRefused) {
      WriteEventLog(LOG_WARNING, "The POP3 server does not support UIDL: " + m_lastReply);
      m_uidsLoaded = true;  // asked once per connection; every UID then fails
      m_uidlRefused = true;
    }
    return false;
  }
  // Parsed as it comes: the memory follows the entries kept, within the bounds.
  m_uids.clear();
  m_uidListingCut = false;
  const size_t bound = ListingBound();
  size_t keptBytes = 0;
  const bool listed = ReadListing(sent, [&](int number, std::string uid) {
    if (m_listingFilter && !m_listingFilter(uid)) return true;
    if (m_uids.size() >= bound) {
      m_uidListingCut = true;
      return true;
    }
    // A UID has at most 70 characters (RFC 1939 7): far more in the entries kept is no
    // honest listing.
    keptBytes += uid.size() + 16;
    if (keptBytes > SendDaemon::kMaxListingBytes) return Fail(SendDaemon::kErrorTooLarge);
    m_uids[number] = std::move(uid);
    return true;
  });
  if (!listed) {
    m_uids.clear();
    return false;
  }
  m_uidsLoaded = true;
  return true;
}

bool CPopClient::LoadSizes() {
  if (m_sizesLoaded) return true;
  // Sizes are kept for the messages whose UIDs were kept, within the same bound.
  if (!LoadUids()) return false;
  const Deadline sent = std::chrono::steady_clock::now();
  if (!Command("LIST", "LIST", sent + m_timeout, true)) {
    m_sizesLoaded = m_lastError == SendDaemon::kErrorRefused;  // no sizes on this connection
    return false;
  }
  m_sizes.clear();
  const bool listed = ReadListing(sent, [&](int number, const std::string& value) {
    if (m_uids.count(number) == 0) return true;
    char* end = nullptr;
    const long long size = std::strtoll(value.c_str(), &end, 10);
    if (end != value.c_str() && *end == '\0' && size >= 0) m_sizes[number] = size;
    return true;
  });
  if (!listed) {
    m_sizes.clear();
    return false;
  }
  m_sizesLoaded = true;
  return true;
}

bool CPopClient::GetListedSize(int number, long long& size) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::GetListedSize (%d) - m_hClient = %d", number, m_hClient);
  DebugLine(line);
  if (m_hClient == -1) return Fail(SendDaemon::kErrorNotConnected);
  if (!LoadSizes() && !m_sizesLoaded) return false;
  const auto found = m_sizes.find(number);
  if (found == m_sizes.end()) return Fail(SendDaemon::kErrorBadReply);
  size = found->second;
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
  if (Command(top, top, sent + m_timeout, true)) {
    if (!ReadHeaderBlock(sent, Answer::Headers, headers)) return false;
  } else {
    if (m_lastError != SendDaemon::kErrorRefused) return false;
    // TOP is optional (RFC 1939 7): take the header block of the whole message, which
    // may take as long as a message does.
    const std::string retr = "RETR " + std::to_string(number);
    const Deadline retrSent = std::chrono::steady_clock::now();
    if (!Command(retr, retr, retrSent + m_timeout, true) || !ReadHeaderBlock(retrSent, Answer::Message, headers))
      return false;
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
  if (!Command(retr, retr, sent + m_timeout, true)) return false;
  // Written as it arrives; an answer that breaks off leaves no file.
  bool answerRead = false;
  FileWriteResult written = FileWriteResult::WriteFailed;
  try {
    written = WriteMessageFile(filePath, [&](TextSink& sink) {
      sink.Append(prefix);
      answerRead = ReadMultiLine(sent, Answer::Message, [&](std::string_view content, bool lineEnds, size_t received) {
        if (received > kMaxMessageBytes) return Fail(SendDaemon::kErrorTooLarge);
        sink.Append(content);
        if (lineEnds) sink.Append("\n");
        return true;
      });
      if (!answerRead) throw AnswerBrokeOff{};
    });
  } catch (const AnswerBrokeOff&) {
    return false;
  }
  if (written == FileWriteResult::Written) return true;
  // The reason is the platform's now; closing the connection may set another.
  const uint32_t reason = GetLastPlatformError();
  std::string failure = SaveFileErrorText(filePath);
  // A file that could not even be made leaves the whole answer on the connection.
  if (answerRead)
    Fail(SendDaemon::kErrorFile);
  else
    Abandon(SendDaemon::kErrorFile);
  m_fileFailure = std::move(failure);
  m_fileFailureCode = reason;
  return false;
}

bool CPopClient::DeleteMessage(int number) {
  char line[128];
  std::snprintf(line, sizeof line, "CPopClient::DeleteMessage (%d) - m_hClient = %d", number, m_hClient);
  DebugLine(line);
  const std::string dele = "DELE " + std::to_string(number);
  return Command(dele, dele);
}

void ReportPopClientError(CPopClient& client) {
  if (!client.GetFileFailure().empty()) {
    SetLastPlatformError(client.GetFileFailureCode());
    SetLastFileErrorText(client.GetFileFailure());
    return;
  }
  std::string text = client.GetConnectFailure();
  if (text.empty() && client.GetErrorString(client.GetLastError(), text) <= 0) text = "Unknown error";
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
