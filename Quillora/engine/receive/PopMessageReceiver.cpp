// The receiver of one incoming account; see PopMessageReceiver.h.
#include "Quillora/engine/receive/PopMessageReceiver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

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

// The caller passes __LINE__ itself: used in here, the macro would give this helper's line for
// every failure.
template <class Fn>
bool LastErrorOnFailure(int line, Fn&& fn) {
  return TryInvokeAt("PopMessageReceiver", line, std::forward<Fn>(fn));
}

}  // namespace

// The flag is set after a successful fetch only, so a failed one is tried again at the next call
// and later calls answer from the cached uid.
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

// Keeps nothing itself and asks the server at each call; GetMessageHeaders makes the result last
// by passing the entry's own headers member.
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

// False means either "not in the store" or "could not be told"; a caller that must know the
// difference looks at the last-error text.
bool CServerMessage::IsUidKnown() {
  if (store == nullptr || !GetUid()) return false;
  return LastErrorOnFailure(__LINE__, [&] { return store->Contains(uid); });
}

bool CServerMessage::MarkUidKnown() {
  // Looking first keeps a UID from getting a second row. The text is cleared so that a caller can
  // tell "known already" from a failure: DownloadMessage takes false without a text as recorded.
  if (IsUidKnown()) {
    ClearLastErrorText();
    return false;
  }
  // IsUidKnown is false after a failure too, so both conditions are tested again. A UID fetched by
  // then comes from the cache and costs no second request.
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
  // The entries hold raw pointers to the store object, so they go before m_store is replaced.
  m_serverMessages.clear();
  m_store = std::make_unique<CUidlStore>(store);
  return true;
}

bool CPopMessageReceiver::Open() {
  m_loaded = false;
  // Message numbers hold for one POP3 session only. After a new log-in number 5 may be another
  // message, and a UID or header cached under it would be wrong.
  m_serverMessages.clear();
  const bool debugMode = ReadIntSettingByKey(kDebugMode) != 0;
  // Read once here, so the choice stays the same for all messages stored until the next Open.
  m_keepReceivedCopies = debugMode || ReadIntSettingByKey(kSaveIncoming) != 0;
  if (debugMode) SetTraceFile(JoinPath(GetAppDataFolder(), "PopTrace.txt"));
  SetStopRequested([] { return IsStopRequested(); });
  return ::CPopMessageReceiver::Open();
}

bool CPopMessageReceiver::GetMessageCount(int& count) {
  SendDaemon::WriteThreadTraceLine("GetMessageCount ()");
  if (!CPopClient::GetMessageCount(count)) {
    // Keeps a failure from being taken for an empty maildrop, whose count is 0.
    count = -1;
    ReportPopClientError(*this);
    return false;
  }
  // The count of this session: the map's look-ups need no second STAT.
  if (!m_loaded && m_store != nullptr) {
    // Only the first count after Open or SetConnection is kept. A later call hands its fresh count
    // to the caller but leaves m_count alone, so the range that look-ups accept does not shift
    // within a session.
    m_count = count;
    m_loaded = true;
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

bool CPopMessageReceiver::GetListedSize(int number, long long& size) {
  SendDaemon::WriteThreadTraceLine("GetListedSize ()");
  if (!CPopClient::GetListedSize(number, size)) {
    ReportPopClientError(*this);
    return false;
  }
  return true;
}

// Changes neither m_serverMessages nor the identifier store; the UID of a deleted message leaves
// the store only through PruneUidlStore.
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
  // GetMessageCount sets m_loaded only when there is a store, so without this test the method
  // could return true with m_count never filled in.
  if (m_store == nullptr) {
    SetLastErrorToInternalError("PopMessageReceiver", __LINE__);
    return false;
  }
  m_serverMessages.clear();
  // Only the count: an entry is made when its message is first asked for, so the memory
  // follows what the server sends, never the count it claims.
  int count = 0;
  return GetMessageCount(count);
}

CServerMessage* CPopMessageReceiver::FindMessage(int number) {
  if (!LoadServerMessages()) return nullptr;
  // Numbers start at 1: with m_count 3, the numbers 1 to 3 pass, and 0 and 4 are refused.
  if (number < 1 || number > m_count) {
    SetLastErrorText("Invalid message number");
    return nullptr;
  }
  // The first number is the key, the rest go to the CServerMessage constructor. An existing entry
  // is returned as it is, with its cached UID and headers. Map nodes do not move when others are
  // added, so the pointer holds until the map is cleared.
  return &m_serverMessages.try_emplace(number, number, this, m_store.get()).first->second;
}

bool CPopMessageReceiver::ListMessages(std::vector<int>& numbers) {
  numbers.clear();
  if (!LoadServerMessages()) return false;
  const std::map<int, std::string>* listing = GetUidListing();
  if (listing == nullptr) {
    ReportPopClientError(*this);
    return false;
  }
  // The listing may have gaps or numbers past the count: with m_count 3 and listed numbers 1, 3
  // and 7, the result is 1 and 3. FindMessage would refuse the 7.
  for (auto it = listing->lower_bound(1); it != listing->end() && it->first <= m_count; ++it)
    numbers.push_back(it->first);
  return true;
}

void CPopMessageReceiver::ListOnlyNewMessages(std::function<bool(const std::string& uid)> alsoList) {
  CUidlStore* store = m_store.get();
  // The filter keeps a raw pointer to the store object, so it may be used only until SetConnection
  // replaces m_store. Open leaves that object in place, so the pointer stays good over a
  // reconnection.
  SetListingFilter([store, alsoList = std::move(alsoList)](const std::string& uid) {
    // A store that cannot answer lists the message: the download then meets the failure
    // itself, with its text.
    try {
      // alsoList is asked only about known UIDs. It is tested for being empty first, for calling
      // an empty std::function throws, and the catch below would then list every known message.
      return store == nullptr || !store->Contains(uid) || (alsoList && alsoList(uid));
    } catch (...) {
      return true;
    }
  });
}

bool CPopMessageReceiver::ListsEveryMessage() {
  if (!LoadServerMessages()) return false;
  const std::map<int, std::string>* listing = GetUidListing();
  if (listing == nullptr) return false;
  const auto first = listing->lower_bound(1);
  const auto last = listing->upper_bound(m_count);
  // Keys are unique, so the distance equals the count only without gaps: with m_count 4 and the
  // numbers 1, 2 and 4 it is 3, and the answer is false. An empty maildrop gives 0 and 0, which is
  // true.
  return std::distance(first, last) == m_count;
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
  // Tested before FindMessage, which would set a last-error text for such a number.
  if (number < 1 || number > m_count) return false;
  CServerMessage* message = FindMessage(number);
  return message != nullptr && message->MarkUidKnown();
}

// On failure the caller's uid is left as it was.
bool CPopMessageReceiver::GetMessageUid(int number, std::string& uid) {
  CServerMessage* message = FindMessage(number);
  if (message == nullptr || !message->GetUid()) return false;
  uid = message->uid;
  return true;
}

bool CPopMessageReceiver::GetMessageHeaders(int number, CMimeHeader& lines) {
  CServerMessage* message = FindMessage(number);
  if (message == nullptr) return false;
  // An empty field list stands for "not fetched yet". A header block that parses to no fields is
  // therefore asked for again at each call.
  if (message->headers.GetFields().empty() && !message->FetchHeaders(message->headers)) return false;
  lines = message->headers;
  return true;
}

CUidlStore OpenAccountUidlStore(const CAccountInfo& account) {
  const std::string path = JoinPath(account.AccountFolder, "UIDL.DAT");
  // Only storage failures are reworded; any other exception passes through unchanged.
  try {
    return CUidlStore(path, false);
  } catch (const CStorageException& error) {
    // The code, when there is one, is the reason; the text around it may be the table's
    // internal-error wording, which names neither the mailbox nor the file.
    const std::string reason = error.GetCode() != 0 ? PlatformErrorText(error.GetCode()) : error.GetMessage();
    // Without its code, which the text names already: still a failure of the storage.
    throw CStorageException("The identifiers of the messages downloaded from the mailbox \"" + account.LoginName +
                            "@" + account.HostAddress + "\" cannot be kept in \"" + path + "\": " + reason +
                            " The program could not use its own files: the mailbox's messages wait on the server "
                            "for the next pass.");
  }
}

void SetAccountConnection(const CAccountInfo& account, CPopMessageReceiver& connection) {
  // Comes before the store is opened, since UIDL.DAT lies in this folder.
  CreateFolderTree(account.AccountFolder);
  // A local object is enough: SetConnection makes its own copy.
  const CUidlStore store = OpenAccountUidlStore(account);
  const int timeout = ReadIntSetting("Service", "Pop3Timeout", 60);
  const int port = ReadIntSetting("Service", "Pop3Port", 110);
  connection.SetConnection(account.HostAddress, account.LoginName, account.LoginPassword, static_cast<unsigned>(port),
                           static_cast<unsigned>(timeout), store);
}

bool ListServerUids(const std::map<int, std::string>& listing, int count, std::vector<std::string>& uids) {
  uids.clear();
  for (auto it = listing.lower_bound(1); it != listing.end() && it->first <= count; ++it) uids.push_back(it->second);
  // Numbers are unique keys: as many in range as the count means every message is there.
  if (uids.size() != static_cast<size_t>(std::max(count, 0))) {
    // A partial list must not reach the caller: to the pruning, each missing UID would look like a
    // message gone from the server.
    uids.clear();
    return false;
  }
  std::sort(uids.begin(), uids.end());
  return true;
}

// Deletes the rows whose UID the server no longer lists: with a, b and c stored and b and c
// listed, a goes. An incomplete listing must change nothing, since a UID dropped wrongly would
// make its message look new and be downloaded again. With a listing filter it returns true, so
// that Close still goes on to disconnect.
bool CPopMessageReceiver::PruneUidlStore() {
  // A narrowed listing leaves out messages on purpose: their UIDs must stay known.
  if (HasListingFilter()) return true;
  if (!LoadServerMessages()) return false;
  if (m_store == nullptr) {
    SetLastErrorToInternalError("PopMessageReceiver", __LINE__);
    return false;
  }
  const std::map<int, std::string>* listing = GetUidListing();
  if (listing == nullptr) {
    ReportPopClientError(*this);
    return false;
  }
  std::vector<std::string> uids;
  if (!ListServerUids(*listing, m_count, uids)) {
    SetLastErrorText("The POP3 server's UID listing misses messages; the received-message identifiers stay.");
    return false;
  }
  // The store holds each UID in its stored form; compare in that form.
  for (std::string& uid : uids) uid = StoredUidlForm(uid);
  // Sorted again because the stored form may order differently from the raw UIDs, and
  // binary_search needs the order of the values it compares.
  std::sort(uids.begin(), uids.end());
  return LastErrorOnFailure(__LINE__, [&] {
    const int count = m_store->GetCount();
    for (int row = 0; row < count; ++row) {
      CUidlRecord record = m_store->GetAt(row);
      if (record.IsDeleted()) continue;
      if (!std::binary_search(uids.begin(), uids.end(), record.GetUidl())) record.Delete();
    }
    // Packed after the loop, so that row numbers keep their meaning while rows are being marked.
    m_store->Pack();
  });
}

bool CPopMessageReceiver::Close() {
  // Runs while still connected, since the count or the listing may yet have to be asked of the
  // server.
  if (ReadIntSettingByKey(kKeepUidls) == 0 && !PruneUidlStore()) return false;
  SendDaemon::WriteThreadTraceLine("Disconnect ()");
  Disconnect();
  return true;
}

bool CPopMessageReceiver::StoreMessageToFile(int number, const std::string& target, const std::string& prefix) {
  // The target is a new name in the caller's private folder: it is written beside and
  // renamed into place, never over a file, which on ext4 would force it to disk at once.
  SendDaemon::WriteThreadTraceLine("StoreMessage ()");
  if (!RetrieveMessage(number, target, prefix)) {
    ReportPopClientError(*this);
    ::unlink(target.c_str());
    return false;
  }
  // Repaired before the copy below is made, so a copy in "Received" has the repaired text too.
  if (!FixCrCrLfIfPresent(target)) {
    ::unlink(target.c_str());
    return false;
  }
  if (m_keepReceivedCopies) {
    const std::string received = JoinPath(GetAppDataFolder(), "Received");
    TryCreateFolderTree(received);
    SendDaemon::CBatchFolder folder;
    // The copy is an extra: when it cannot be made, the message still counts as stored.
    if (folder.Open(received)) folder.AddMessage(target, false, true);
  }
  return true;
}

}  // namespace Engine
