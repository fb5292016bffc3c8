// Sending accounts of the send daemon and the functions that queue messages into them.
//
// Below the daemon's root folder R every subfolder whose name does not begin with "." is
// one account. A message waiting to be sent lies in a batch of the account folder; once it
// is picked up for sending, delivered, rejected, too old, or stopped by a sending limit,
// it lies in a batch of the matching dot-folder, one of ".Queue", ".Sent", ".Errors",
// ".Expired", ".Blocked". A message that a server refused for good lies in
// ".Errors/.Refused", which the send pass never takes back (its name begins with ".", so
// it is no batch of ".Errors"); it expires into ".Expired" with the failed ones.
//
// An account folder is made when missing. One that exists already is used only when it
// is a real folder (not a symbolic link) of this user that nobody else may write into,
// so a folder prepared by someone else (in a shared temporary folder, say) is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Quillora/Shared/SendDaemon/BatchFolder.h"

namespace SendDaemon {

inline constexpr int kAccountBatchRoom = 2000;

// The folder below ".Errors" of the messages that a server refused for good.
inline constexpr const char* kRefusedFolderName = ".Refused";

// Makes the folder with its missing parents; an existing one must be a private folder of
// this user (see above). False with the reason as the last error.
bool MakePrivateFolder(const std::string& path);

class CAccount {
 public:
  bool SetRootFolder(const std::string& path);
  bool GetRootFolder(std::string& path) const;
  bool GetConfigFilePath(std::string& path) const;

  bool OpenRootFolder(CBatchFolder& folder) const;
  bool OpenQueueFolder(CBatchFolder& folder) const { return OpenFolder(".Queue", folder); }
  bool OpenErrorsFolder(CBatchFolder& folder) const { return OpenFolder(".Errors", folder); }
  bool OpenSentFolder(CBatchFolder& folder) const { return OpenFolder(".Sent", folder); }
  bool OpenExpiredFolder(CBatchFolder& folder) const { return OpenFolder(".Expired", folder); }
  bool OpenBlockedFolder(CBatchFolder& folder) const { return OpenFolder(".Blocked", folder); }
  bool OpenRefusedFolder(CBatchFolder& folder) const;
  bool OpenFolder(const std::string& name, CBatchFolder& folder) const;

  // Moves every file of .Errors and of .Errors/.Refused created before cutOff (seconds
  // since 1970) into .Expired.
  bool ExpireMessages(int64_t cutOff) const;

 private:
  std::string m_root;
};

class CAccountList {
 public:
  bool Load(const std::string& root);
  bool AddAccount(const std::string& path);
  bool CreateAccount(CAccount& account);

  bool FindIndexByRootFolder(const std::string& path, int& index) const;
  bool FindAccountByRootFolder(const std::string& path, CAccount& account) const;
  bool GetAccount(int index, CAccount& account) const;
  // Throws the invalid-arguments internal error for an index outside the list.
  CAccount& GetAccountAt(int index);
  int GetCount() const { return static_cast<int>(m_accounts.size()); }
  const std::string& GetRootFolder() const { return m_root; }

 private:
  std::vector<CAccount> m_accounts;
  std::string m_root;
};

// Queueing into an account folder (the mail processing engine's side). The caller keeps
// the list of batch names and the index of the batch to try first between calls.
bool IsBatchFolderFull(const std::string& path);
bool ListBatchFolders(const std::string& folder, bool roomOnly, std::vector<std::string>& names);
bool CreateBatchFolder(const std::string& folder, std::vector<std::string>& names, std::string& name);
bool QueueMessageFile(const std::string& source, const std::string& folder, bool move, int& index,
                      std::vector<std::string>& names);
// placed, when given, gets the path of the new message file.
bool QueueMessageText(const std::string& text, const std::string& folder, int& index,
                      std::vector<std::string>& names, std::string* placed = nullptr);

}  // namespace SendDaemon
