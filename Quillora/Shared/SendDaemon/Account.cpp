// Accounts and the account list.
#include "Quillora/Shared/SendDaemon/Account.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace SendDaemon {
namespace {

// Gives access to an account's folders and keeps the list of known accounts. An account stores
// only its root path, so MakePrivateFolder checks that root again at each use and makes it anew if
// it has gone. Load fills the list and remembers the root below which CreateAccount makes further
// accounts, so CreateAccount needs a successful Load before it. Lookups hand out an index or a
// copy, except GetAccountAt, which refers into the list itself.
constexpr const char* kUnit = "Account";
constexpr int kGetAccountLine = 357;
constexpr int kGetAccountAtLine = 371;

}  // namespace

bool MakePrivateFolder(const std::string& path) {
  if (path.empty()) {
    SetLastErrorText(std::string("The folder name is empty."));
    return false;
  }
  if (!TryCreateFolderTree(path)) return false;
  struct stat info {};
  // lstat looks at the link itself, so a symbolic link to a good folder fails the S_ISDIR test.
  // Mode 0755 passes, while 0775 is refused for its group write bit.
  if (::lstat(ToSystemPath(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    // The program's folder is damaged (a file in its place) or not its own: a failure of
    // its storage, whatever message was to go there.
    Platform::SetLastPlatformError(S_ISDIR(info.st_mode) ? Platform::kErrorAccessDenied : Platform::kErrorPathNotFound);
    SetLastFileErrorText("The folder \"" + path + "\" is not a private folder of this user.");
    return false;
  }
  return true;
}

bool CAccount::SetRootFolder(const std::string& path) {
  // The path is kept even when the check fails; later calls test it again and fail for as long as
  // the folder is refused.
  m_root = path;
  return MakePrivateFolder(m_root);
}

bool CAccount::GetRootFolder(std::string& path) const {
  path = m_root;
  return MakePrivateFolder(m_root);
}

bool CAccount::GetConfigFilePath(std::string& path) const {
  if (!MakePrivateFolder(m_root)) return false;
  path = JoinPath(m_root, "account.cfg");
  return true;
}

bool CAccount::OpenRootFolder(CBatchFolder& folder) const {
  if (!MakePrivateFolder(m_root)) return false;
  return folder.Open(m_root);
}

bool CAccount::OpenFolder(const std::string& name, CBatchFolder& folder) const {
  if (!MakePrivateFolder(m_root)) return false;
  // Only the root is checked and made here. The named folder may be missing: Open then lists no
  // batches and still succeeds, and the first message added creates it.
  return folder.Open(JoinPath(m_root, name));
}

bool CAccount::OpenRefusedFolder(CBatchFolder& folder) const {
  return OpenFolder(JoinPath(".Errors", kRefusedFolderName), folder);
}

bool CAccount::ExpireMessages(int64_t cutOff) const {
  CBatchFolder errors;
  CBatchFolder refused;
  CBatchFolder expired;
  if (!OpenErrorsFolder(errors) || !OpenRefusedFolder(refused) || !OpenExpiredFolder(expired)) return false;
  // Collected first: moving files while the directory is being read could skip some.
  std::vector<std::string> old;
  for (const CBatchFolder* folder : {&errors, &refused}) {
    CMessageIterator iterator;
    if (!iterator.InitializeFromBatchFolder(*folder)) return false;
    for (bool more = iterator.MoveFirst(); more; more = iterator.MoveNext()) {
      std::string path;
      int64_t created = 0;
      // The limit is strict: with cutOff 1000 a file created at 999 is collected and one created
      // at 1000 stays. A file whose time cannot be read stays too.
      if (iterator.GetCurrentMessage(path) && GetFileCreationTime(path, created) && created < cutOff)
        old.push_back(path);
    }
  }
  for (const std::string& path : old) expired.AddMessage(path, true, true);
  return true;
}

bool CAccountList::Load(const std::string& root) {
  for (const std::string& name : ListSubfolderNames(root))
    if (!AddAccount(JoinPath(root, name))) return false;
  // Set last, so a refused subfolder leaves the old root in place, though the accounts added
  // before it remain in the list.
  m_root = root;
  return true;
}

bool CAccountList::AddAccount(const std::string& path) {
  if (!MakePrivateFolder(path)) return false;
  int index = 0;
  if (!FindIndexByRootFolder(path, index)) {
    CAccount account;
    if (!account.SetRootFolder(path)) return false;
    m_accounts.push_back(account);
  }
  return true;
}

bool CAccountList::CreateAccount(CAccount& account) {
  if (!MakePrivateFolder(m_root)) return false;
  std::string folder;
  if (!TryCreateUniqueFolder(m_root, folder)) return false;
  CAccount made;
  if (!made.SetRootFolder(folder)) return false;
  m_accounts.push_back(made);
  account = made;
  return true;
}

// GetRootFolder repeats the private-folder check, so an account whose folder is now refused
// matches nothing, and a missing folder is made again by the search. index is written only on a
// match.
bool CAccountList::FindIndexByRootFolder(const std::string& path, int& index) const {
  for (size_t i = 0; i < m_accounts.size(); ++i) {
    std::string root;
    if (m_accounts[i].GetRootFolder(root) && IsSamePath(root, path)) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool CAccountList::FindAccountByRootFolder(const std::string& path, CAccount& account) const {
  int index = 0;
  if (!FindIndexByRootFolder(path, index)) return false;
  account = m_accounts[static_cast<size_t>(index)];
  return true;
}

bool CAccountList::GetAccount(int index, CAccount& account) const {
  if (index < 0 || index >= GetCount()) {
    SetLastErrorToInvalidArguments(kUnit, kGetAccountLine);
    return false;
  }
  account = m_accounts[static_cast<size_t>(index)];
  return true;
}

// The reference points into m_accounts, so adding an account can invalidate it.
CAccount& CAccountList::GetAccountAt(int index) {
  if (index < 0 || index >= GetCount()) ThrowInvalidArgumentsError(kUnit, kGetAccountAtLine);
  return m_accounts[static_cast<size_t>(index)];
}

}  // namespace SendDaemon
