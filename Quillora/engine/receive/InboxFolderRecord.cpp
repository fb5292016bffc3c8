// Inbox folders and their records; see InboxFolderRecord.h.
#include "Quillora/engine/receive/InboxFolderRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/StoreFiles.h"

namespace {

std::string RecordText(const std::string& server, const std::string& login, const std::vector<std::string>& guids) {
  std::string text = "server " + server + "\nlogin " + login + "\n";
  for (const std::string& guid : guids) text += "guid " + guid + "\n";
  return text;
}

void WriteRecordText(const std::string& folder, const std::string& text) {
  const std::string path = JoinPath(folder, kInboxFolderRecordName);
  std::string stored;
  if (TryReadTextFile(path, stored) && stored == text) return;  // most passes change nothing
  // Written whole to the disk before it replaces the old one: after a crash the record is
  // the old one or the new one, never an empty one that the rename made current.
  const std::string bytes = Platform::ToCrLf(text);
  if (!StoreFiles::ReplaceFileContents(path, bytes.data(), bytes.size())) ThrowSaveFileError(path);
}

}  // namespace

bool ParseInboxFolderName(std::string name, InboxFolderRecord& record) {
  const size_t dash = name.rfind(" - ");
  if (dash != std::string::npos && IsGuidText(name.substr(dash + 3))) {
    record.guids.push_back(ToLowerAscii(name.substr(dash + 3)));
    name.resize(dash);
  }
  // A login may hold "@"; a server name never does.
  const size_t at = name.rfind('@');
  if (at == std::string::npos) return false;
  record.login = name.substr(0, at);
  record.server = name.substr(at + 1);
  return true;
}

bool ReadInboxFolderRecord(const std::string& folder, InboxFolderRecord& record) {
  record = {};
  const std::string path = JoinPath(folder, kInboxFolderRecordName);
  // A record that is there but cannot be read says nothing of the folder: its name would
  // tell only what the folder was made for, not who read it last. Nor does a folder that
  // cannot be looked into: the record may be there.
  if (IsPathThere(path)) {
    std::istringstream lines(ReadTextFile(path));
    bool server = false;
    bool login = false;
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      const std::string key = line.substr(0, space), value = line.substr(space + 1);
      if (key == "server") {
        record.server = value;
        server = true;
      } else if (key == "login") {
        record.login = value;
        login = true;
      } else if (key == "guid" && IsGuidText(value)) {
        record.guids.push_back(ToLowerAscii(value));
      }
    }
    record.recorded = true;
    // Every record the program writes has both lines (an empty value is a server or login
    // not given yet). One without them was cut short, by a crash or by hand: its GUIDs
    // cannot be trusted either, and the folder's name tells its mailbox, as for a folder
    // of an older version.
    if (server && login) return true;
    record = {};
  }
  return ParseInboxFolderName(GetFileName(folder), record);
}

void WriteInboxFolderRecord(const CAccountInfo& account) {
  CreateFolderTree(account.AccountFolder);
  WriteRecordText(account.AccountFolder, RecordText(account.HostAddress, account.LoginName, account.ListGuids));
}

void WriteInboxFolderRecord(const std::string& folder, const InboxFolderRecord& record) {
  WriteRecordText(folder, RecordText(record.server, record.login, record.guids));
}

std::vector<std::string> InboxFolderNames(const std::string& root) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || (name[0] == '.' && name.find('@') == std::string::npos)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool CanListInboxFolders(const std::string& root, std::string& why) {
  DIR* dir = ::opendir(root.c_str());
  if (dir != nullptr) {
    ::closedir(dir);
    return true;
  }
  if (errno == ENOENT) return true;
  Platform::PlatformErrorFromErrno(errno, true);
  why = ReadFileErrorText(root);
  return false;
}

std::string ComparableFolderPath(const std::string& path) { return ToLowerAscii(GetFullPath(path)); }

CAccountInfo* AccountOfFolder(std::vector<CAccountInfo>& accounts, const std::string& folder) {
  const std::string wanted = ComparableFolderPath(folder);
  for (CAccountInfo& account : accounts)
    if (!account.AccountFolder.empty() && ComparableFolderPath(account.AccountFolder) == wanted) return &account;
  return nullptr;
}

bool SameLogin(const std::string& loginA, const std::string& loginB) {
  return ToLowerAscii(loginA) == ToLowerAscii(loginB);
}

bool SameMailboxNames(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                      const std::string& loginB) {
  return SameLogin(loginA, loginB) && ToLowerAscii(serverA) == ToLowerAscii(serverB);
}
