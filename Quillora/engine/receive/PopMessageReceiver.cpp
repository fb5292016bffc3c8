// The receiver of one incoming account; see PopMessageReceiver.h.
#include "Quillora/engine/receive/PopMessageReceiver.h"

#include <unistd.h>

#include <algorithm>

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
#include "Quillora/engine/services/StopRequest.h"

namespace Engine {

namespace {

constexpr CSettingKey kKeepUidls{"Service", "KeepUIDLs", "", 0};
constexpr CSettingKey kSaveIncoming{"Service", "SaveIncoming", "", 0};
constexpr CSettingKey kDebugMode{"Execution", "DebugMode", "", 0};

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
  std::string raw;
  if (!TryCreateUniqueFile(GetFolderPath(target), "eml", raw)) return false;
  SendDaemon::WriteThreadTraceLine("StoreMessage ()");
  const bool stored = RetrieveMessage(number, raw);
  if (!stored) ReportPopClientError(*this);
  const bool assembled =
      stored && TryWriteTextFile(prefix, target) && AppendFile(raw, target) && FixCrCrLfIfPresent(target);
  ::unlink(raw.c_str());
  if (!assembled) return false;
  if (ReadIntSettingByKey(kDebugMode) != 0 || ReadIntSettingByKey(kSaveIncoming) != 0) {
    const std::string received = JoinPath(GetAppDataFolder(), "Received");
    TryCreateFolderTree(received);
    SendDaemon::CBatchFolder folder;
    if (folder.Open(received)) folder.AddMessage(target, false, true);
  }
  return true;
}

}  // namespace Engine
