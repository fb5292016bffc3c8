// The receiver of one incoming account; see PopMessageReceiver.h.
#include "Quillora/engine/receive/PopMessageReceiver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/CrCrLf.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/AccountInfo.h"

namespace Engine {

namespace {

constexpr CSettingKey kKeepUidls{"Service", "KeepUIDLs", "", 0};
constexpr CSettingKey kSaveIncoming{"Service", "SaveIncoming", "", 0};
constexpr CSettingKey kDebugMode{"Execution", "DebugMode", "", 0};

// A new file (O_EXCL) made of the prefix, each line feed written as CR LF, and the bytes
// of the source. False with the last-error text set.
bool WritePrefixedFile(const std::string& prefix, const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    PlatformErrorFromErrno(errno, true);
    SetLastErrorText(ReadFileErrorText(source));
    return false;
  }
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string head = Platform::ToCrLf(prefix);
  bool ok = out >= 0 && ::write(out, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
            CopyFileStream(in, out);
  if (!ok) PlatformErrorFromErrno(errno, true);
  if (out >= 0 && ::close(out) != 0 && ok) {
    ok = false;
    PlatformErrorFromErrno(errno, true);
  }
  ::close(in);
  if (!ok) SetLastErrorText(SaveFileErrorText(target));
  return ok;
}

template <class Fn>
bool LastErrorOnFailure(int line, Fn&& fn) {
  return TryInvokeAt("PopMessageReceiver", line, std::forward<Fn>(fn));
}

}  // namespace

bool CServerMessage::GetUid() {
  if (uidFetched) return true;
  if (client == nullptr) {
    SetLastErrorToInternalError("PopMessageReceiver", __LINE__);
    return false;
  }
  if (!client->GetMessageUid(number, uid)) {
    ReportPopClientError(*client);
    return false;
  }
  uidFetched = true;
  return true;
}

bool CServerMessage::FetchHeaders(CMimeHeader& lines) {
  if (client == nullptr) {
    SetLastErrorToInternalError("PopMessageReceiver", __LINE__);
    return false;
  }
  std::string text;
  if (!client->GetMessageHeaders(number, text)) {
    ReportPopClientError(*client);
    return false;
  }
  return lines.Parse(text);
}

bool CServerMessage::IsUidKnown() {
  if (store == nullptr || !GetUid()) return false;
  return LastErrorOnFailure(__LINE__, [&] { return store->Contains(uid); });
}

bool CServerMessage::MarkUidKnown() {
  if (IsUidKnown()) {
    ClearLastErrorText();
    return false;
  }
  if (store == nullptr || !GetUid()) return false;
  return LastErrorOnFailure(__LINE__, [&] {
    const int row = store->AddRecord();
    store->GetAt(row).SetUidl(uid);
  });
}

bool CPopMessageReceiver::SetConnection(const std::string& host, const std::string& login,
                                        const std::string& password, unsigned port, unsigned timeoutSeconds,
                                        const CUidlStore& store) {
  ::CPopMessageReceiver::SetConnection(host, login, password, port, timeoutSeconds);
  m_loaded = false;
  m_serverMessages.clear();
  m_store = std::make_unique<CUidlStore>(store);
  return true;
}

bool CPopMessageReceiver::Open() {
  m_loaded = false;
  m_serverMessages.clear();
  if (ReadIntSettingByKey(kDebugMode) != 0) SetTraceFile(JoinPath(GetAppDataFolder(), "PopTrace.txt"));
  SetStopRequested([] { return IsStopRequested(); });
  return ::CPopMessageReceiver::Open();
}

bool CPopMessageReceiver::GetMessageCount(int& count) {
  SendDaemon::WriteThreadTraceLine("GetMessageCount ()");
  if (!CPopClient::GetMessageCount(count)) {
    count = -1;
    ReportPopClientError(*this);
    return false;
  }
  return true;
}

bool CPopMessageReceiver::GetMessageSize(int number, int& size) {
  SendDaemon::WriteThreadTraceLine("GetMessageSize ()");
  if (!CPopClient::GetMessageSize(number, size)) {
    ReportPopClientError(*this);
    return false;
  }
  return true;
}

bool CPopMessageReceiver::DeleteMessage(int number) {
  SendDaemon::WriteThreadTraceLine("DeleteMessage ()");
  if (!CPopClient::DeleteMessage(number)) {
    ReportPopClientError(*this);
    return false;
  }
  return true;
}

bool CPopMessageReceiver::LoadServerMessages() {
  if (m_loaded) return true;
  if (m_store == nullptr) {
    SetLastErrorToInternalError("PopMessageReceiver", __LINE__);
    return false;
  }
  return LastErrorOnFailure(__LINE__, [&] {
    m_serverMessages.clear();
    int count = 0;
    if (!GetMessageCount(count)) return false;
    for (int number = 1; number <= count; ++number)
      m_serverMessages.emplace(number, CServerMessage(number, this, m_store.get()));
    m_loaded = true;
    return true;
  });
}

CServerMessage* CPopMessageReceiver::FindMessage(int number) {
  if (!LoadServerMessages()) return nullptr;
  const auto found = m_serverMessages.find(number);
  if (found == m_serverMessages.end()) {
    SetLastErrorText("Invalid message number");
    return nullptr;
  }
  return &found->second;
}

bool CPopMessageReceiver::IsMessageKnown(int number) {
  ClearLastErrorText();
  CServerMessage* message = FindMessage(number);
  return message != nullptr && message->IsUidKnown();
}

bool CPopMessageReceiver::MarkMessageKnown(int number) {
  if (m_store == nullptr) {
    SetLastErrorToInternalError("PopMessageReceiver", __LINE__);
    return false;
  }
  if (!LoadServerMessages()) return false;
  const auto found = m_serverMessages.find(number);
  return found != m_serverMessages.end() && found->second.MarkUidKnown();
}

bool CPopMessageReceiver::GetMessageUid(int number, std::string& uid) {
  CServerMessage* message = FindMessage(number);
  if (message == nullptr || !message->GetUid()) return false;
  uid = message->uid;
  return true;
}

bool CPopMessageReceiver::GetMessageHeaders(int number, CMimeHeader& lines) {
  CServerMessage* message = FindMessage(number);
  if (message == nullptr) return false;
  if (message->headers.GetFields().empty() && !message->FetchHeaders(message->headers)) return false;
  lines = message->headers;
  return true;
}

void SetAccountConnection(const CAccountInfo& account, CPopMessageReceiver& connection) {
  CreateFolderTree(account.AccountFolder);
  const CUidlStore store(JoinPath(account.AccountFolder, "UIDL.DAT"), false);
  const int timeout = ReadIntSetting("Service", "Pop3Timeout", 60);
  const int port = ReadIntSetting("Service", "Pop3Port", 110);
  connection.SetConnection(account.HostAddress, account.LoginName, account.LoginPassword, static_cast<unsigned>(port),
                           static_cast<unsigned>(timeout), store);
}

bool ListServerUids(std::map<int, CServerMessage>& messages, std::vector<std::string>& uids) {
  uids.clear();
  for (auto& [number, message] : messages) {
    if (!message.GetUid()) return false;
    uids.push_back(message.uid);
  }
  std::sort(uids.begin(), uids.end());
  return true;
}

bool CPopMessageReceiver::PruneUidlStore() {
  if (!LoadServerMessages()) return false;
  if (m_store == nullptr) {
    SetLastErrorToInternalError("PopMessageReceiver", __LINE__);
    return false;
  }
  std::vector<std::string> uids;
  if (!ListServerUids(m_serverMessages, uids)) return false;
  // The store holds each UID in its stored form; compare in that form.
  for (std::string& uid : uids) uid = StoredUidlForm(uid);
  std::sort(uids.begin(), uids.end());
  return LastErrorOnFailure(__LINE__, [&] {
    const int count = m_store->GetCount();
    for (int row = 0; row < count; ++row) {
      CUidlRecord record = m_store->GetAt(row);
      if (record.IsDeleted()) continue;
      if (!std::binary_search(uids.begin(), uids.end(), record.GetUidl())) record.Delete();
    }
    m_store->Pack();
  });
}

bool CPopMessageReceiver::Close() {
  if (ReadIntSettingByKey(kKeepUidls) == 0 && !PruneUidlStore()) return false;
  SendDaemon::WriteThreadTraceLine("Disconnect ()");
  Disconnect();
  return true;
}

bool CPopMessageReceiver::StoreMessageToFile(int number, const std::string& target, const std::string& prefix) {
  // Both files are new names in the caller's private folder: nothing is truncated or
  // renamed over, which on ext4 would force each file to disk at once.
  const std::string raw = target + ".raw";
  SendDaemon::WriteThreadTraceLine("StoreMessage ()");
  if (!RetrieveMessage(number, raw)) {
    ReportPopClientError(*this);
    ::unlink(raw.c_str());
    return false;
  }
  const bool assembled = WritePrefixedFile(prefix, raw, target);
  ::unlink(raw.c_str());
  if (!assembled || !FixCrCrLfIfPresent(target)) {
    ::unlink(target.c_str());
    return false;
  }
  if (ReadIntSettingByKey(kDebugMode) != 0 || ReadIntSettingByKey(kSaveIncoming) != 0) {
    const std::string received = JoinPath(GetAppDataFolder(), "Received");
    TryCreateFolderTree(received);
    SendDaemon::CBatchFolder folder;
    if (folder.Open(received)) folder.AddMessage(target, false, true);
  }
  return true;
}

}  // namespace Engine
