// Engine::CPopMessageReceiver: the POP3 connection of one incoming account as the download
// and the clean-up use it. It is the mail clients' receiver (log-in with its fall-back,
// cancellation on a stop request) with the account's received-identifier store and a map
// of the maildrop's messages by number.
//
// Each map entry (CServerMessage) loads its UID and header lines on first use and caches
// them until the connection closes; the UIDs all come from the client's one UIDL listing
// per connection. An entry is made when its message is first asked for: the count a server
// claims costs no memory. UIDs are looked up, recorded and pruned in the store's own form
// (StoredUidlForm), so a UID of any length is known after one download. Close prunes from
// the store the UIDs of messages no longer on the server (unless [Service] KeepUIDLs),
// then ends the session with QUIT, which commits the deletions. A failed listing, and one
// narrowed by a filter (a maildrop over the listing bound), leave the store untouched.
//
// Unless a comment below says otherwise, a failing operation returns false and leaves the
// reason in this thread's last-error text.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/store/UidlStore.h"

struct CAccountInfo;

namespace Engine {

// One message of the maildrop; the pointers are the receiver's and are not owned.
class CServerMessage {
 public:
  CServerMessage(int number, CPopClient* client, CUidlStore* store) : number(number), client(client), store(store) {}

  // Fetches the UID once.
  bool GetUid();
  // Fetches and parses the header lines into lines.
  bool FetchHeaders(CMimeHeader& lines);
  bool IsUidKnown();
  // False, with the last-error text cleared, when the UID is already known.
  bool MarkUidKnown();

  int number = 0;
  CMimeHeader headers;
  std::string uid;
  CPopClient* client = nullptr;
  CUidlStore* store = nullptr;
  bool uidFetched = false;
};

class CPopMessageReceiver : public ::CPopMessageReceiver {
 public:
  CPopMessageReceiver() = default;
  ~CPopMessageReceiver() override = default;

  // Keeps the parameters and a copy of the store (sharing its open table); always true.
  bool SetConnection(const std::string& host, const std::string& login, const std::string& password, unsigned port,
                     unsigned timeoutSeconds, const CUidlStore& store);
  // Connects and logs in; the map is built afresh by the next look-up. With [Execution]
  // DebugMode on, the protocol trace goes to "PopTrace.txt" in the data folder. A stop
  // request (IsStopRequested) cancels a waiting operation and closes the connection.
  bool Open();

  bool GetMessageCount(int& count);
  bool GetMessageSize(int number, int& size);
  // The size the LIST listing gives (see CPopClient::GetListedSize).
  bool GetListedSize(int number, long long& size);
  // Marks the message for deletion; the server removes it at QUIT (Close).
  bool DeleteMessage(int number);

  // Reads the message count, once per connection.
  bool LoadServerMessages();
  // The numbers of the maildrop that the UIDL listing holds, ascending: the messages
  // that can be downloaded. False when the listing cannot be had.
  bool ListMessages(std::vector<int>& numbers);
  // The UIDL listing by number (see CPopClient::GetUidListing).
  using ::CPopClient::GetUidListing;
  // From the next listing on, only messages whose UIDs the store does not hold are listed:
  // for a maildrop over the listing bound, the room goes to the messages to download. Those
  // that alsoList names are listed too, known or not.
  void ListOnlyNewMessages(std::function<bool(const std::string& uid)> alsoList = {});
  // Whether the UIDL listing names every message of the maildrop (1 to the count).
  bool ListsEveryMessage();
  // False also when the answer cannot be had (the last-error text clears first).
  bool IsMessageKnown(int number);
  // False without a text for a number outside the maildrop.
  bool MarkMessageKnown(int number);
  bool GetMessageUid(int number, std::string& uid);
  bool GetMessageHeaders(int number, CMimeHeader& lines);
  bool PruneUidlStore();
  // Prunes unless [Service] KeepUIDLs, then QUIT. False, still connected, when the
  // pruning failed (destroying the receiver closes the connection then, without QUIT).
  bool Close();

  // Retrieves the message into target behind the prefix written as text; repairs doubled
  // carriage returns; with [Service] SaveIncoming or DebugMode (as they were at Open)
  // keeps a copy in the data folder's "Received". The name must be free, in a folder of
  // the caller's own; no file is left behind on failure.
  bool StoreMessageToFile(int number, const std::string& target, const std::string& prefix);

 private:
  CServerMessage* FindMessage(int number);

  std::unique_ptr<CUidlStore> m_store;
  std::map<int, CServerMessage> m_serverMessages;
  int m_count = 0;
  bool m_loaded = false;
  bool m_keepReceivedCopies = false;
};

// The account's identifier store, "UIDL.DAT" in its inbox folder, made when missing. When
// the program's own files fail (a full disk, say), the CStorageException names the
// mailbox, the file and the reason, and tells that the messages wait on the server: the
// table's own text for it is an internal error that sends the user to support.
CUidlStore OpenAccountUidlStore(const CAccountInfo& account);

// Makes the account's inbox folder, opens its identifier store (OpenAccountUidlStore) and
// sets the connection up for the account with [Service] Pop3Port (110) and Pop3Timeout
// (60). Throws CVekException when the folder or the store cannot be made.
void SetAccountConnection(const CAccountInfo& account, CPopMessageReceiver& connection);

// The UIDs of messages 1 to count of the listing, sorted byte-wise; false when one of
// them is not listed.
bool ListServerUids(const std::map<int, std::string>& listing, int count, std::vector<std::string>& uids);

}  // namespace Engine
