// Autoresponders away from a mailbox; see AbsentReaders.h.
#include "Quillora/engine/receive/AbsentReaders.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "Platform/AsciiCase.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/StoreFiles.h"


CReadersNow::CReadersNow(const std::vector<CAccountInfo>& accounts) {
  for (const CAccountInfo& account : accounts) {
    for (const std::string& guid : account.ListGuids) {
      Reading& reading = m_byGuid[Platform::FoldAscii(guid)];
      reading.logins.insert(Platform::FoldAscii(account.LoginName));
      if (reading.folder.empty()) reading.folder = account.AccountFolder;
    }
  }
}

bool CReadersNow::IsAwayFrom(const std::string& guid, const std::string& login) const {
  const auto found = m_byGuid.find(Platform::FoldAscii(guid));
  return found != m_byGuid.end() && found->second.logins.count(Platform::FoldAscii(login)) == 0;
}

std::string CReadersNow::FolderOf(const std::string& guid) const {
  const auto found = m_byGuid.find(Platform::FoldAscii(guid));
  return found == m_byGuid.end() ? std::string() : found->second.folder;
}

std::vector<std::string> AwayFrom(const std::vector<std::string>& guids, const std::string& login,
                                  const CReadersNow& readers) {
  std::vector<std::string> away;
  for (const std::string& guid : guids)
    if (readers.IsAwayFrom(guid, login)) away.push_back(guid);
  return away;
}

std::set<std::string> OwedAwayFrom(const OwedUids& owed, const std::string& login, const CReadersNow& readers) {
  std::set<std::string> away;
  for (const auto& [uid, guids] : owed)
    for (const std::string& guid : guids)
      if (readers.IsAwayFrom(guid, login)) away.insert(Platform::FoldAscii(guid));
  return away;
}

LeftTimes ReadLeftTimes(const std::string& folder) {
  LeftTimes left;
  const std::string path = JoinPath(folder, kLeftTimesName);
  if (!IsPathThere(path)) return left;
  std::istringstream lines(ReadTextFile(path));
  std::string guid;
  for (std::int64_t seconds = 0; lines >> guid >> seconds;) left[Platform::FoldAscii(guid)] = seconds;
  return left;
}

void WriteLeftTimes(const std::string& folder, const LeftTimes& left) {
  const std::string path = JoinPath(folder, kLeftTimesName);
  if (left.empty()) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    Platform::PlatformErrorFromErrno(errno, true);
    ThrowSaveFileError(path);
  }
  std::string text;
  for (const auto& [guid, seconds] : left) text += guid + " " + std::to_string(seconds) + "\n";
  if (!StoreFiles::ReplaceFileContents(path, text.data(), text.size())) ThrowSaveFileError(path);
}
