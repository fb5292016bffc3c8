// The held download of one message; see HeldDownload.h.
#include "Quillora/engine/receive/HeldDownload.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/PopMessageReceiver.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/UidlStore.h"

namespace Engine {
namespace {

constexpr const char* kUnit = "HeldDownload";
constexpr const char* kHoldFolderName = ".Receiving";
constexpr const char* kReplySuffix = ".reply";
constexpr const char* kAnswersSuffix = ".answered";

// The name ending of the message's own file tells where it goes.
struct TargetSuffix {
  HeldTarget target;
  const char* suffix;
};
constexpr TargetSuffix kTargetSuffixes[] = {
    {HeldTarget::Inbox, ".inbox"}, {HeldTarget::Trash, ".trash"}, {HeldTarget::Nowhere, ".known"}};

const char* SuffixOf(HeldTarget target) {
  for (const TargetSuffix& entry : kTargetSuffixes)
    if (entry.target == target) return entry.suffix;
  return ".known";
}

// A name of its own for every message of this process: the time and the process number
// keep it apart from what an earlier, killed run left.
std::string NewKey() {
  static std::atomic<unsigned> serial{0};
  return std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++serial);
}

bool FailWithErrno(int err, const std::string& path) {
  PlatformErrorFromErrno(err, true);
  SetLastErrorToSaveFileError(path);
  return false;
}

// A rename that never replaces a file; EXDEV is left in err for the caller.
bool RenameWithoutReplacing(const std::string& from, const std::string& to, int& err) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without the flag: the names here are this process's own.
  if ((errno == EINVAL || errno == ENOSYS) && ::rename(from.c_str(), to.c_str()) == 0) return true;
  err = errno;
  return false;
}

// The source arrives at the target complete or not at all.
bool PlaceWhole(const std::string& source, const std::string& target) {
  int err = 0;
  if (RenameWithoutReplacing(source, target, err)) return true;
  if (err != EXDEV) return FailWithErrno(err, target);
  const std::string part = target + ".part";
  // The copy's failure is told with its own reason (a full disk, say): the EXDEV above
  // only says why a copy was made.
  if (!CopyFileTail(source, 0, part)) {
    SetLastErrorToSaveFileError(part);
    ::unlink(part.c_str());
    return false;
  }
  if (!RenameWithoutReplacing(part, target, err)) {
    FailWithErrno(err, target);
    ::unlink(part.c_str());
    return false;
  }
  ::unlink(source.c_str());
  return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const std::string_view ending(suffix);
  return text.size() > ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::vector<std::string> EntryNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(ToSystemPath(folder).c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void RecordUid(CUidlStore& store, const std::string& uid) {
  if (uid.empty() || store.Contains(uid)) return;
  const int row = store.AddRecord();
  store.GetAt(row).SetUidl(uid);
}

}  // namespace

CHeldDownload::CHeldDownload(const std::string& accountFolder)
    : m_folder(JoinPath(accountFolder, kHoldFolderName)), m_key(NewKey()) {}

CHeldDownload::~CHeldDownload() {
  if (m_released || !m_message.empty()) return;
  // Nothing may leave a destructor; a reply left here is removed by the next download.
  try {
    const std::string reply = ReplyFolder();
    if (IsDirectory(reply)) DeleteFolderTree(reply);
    (void)::unlink(JoinPath(m_folder, m_key + kAnswersSuffix).c_str());
  } catch (...) {
  }
}

std::string CHeldDownload::ReplyFolder() const { return JoinPath(m_folder, m_key + kReplySuffix); }

bool CHeldDownload::HoldAnswers(const std::vector<std::string>& guids, const MessageDigest& digest) {
  return TryCreateFolderTree(m_folder) &&
         TryWriteTextFile(PendingAnswersText(guids, {digest}), JoinPath(m_folder, m_key + kAnswersSuffix));
}

bool CHeldDownload::HoldMessage(const std::string& file, HeldTarget target) {
  if (!TryCreateFolderTree(m_folder)) return false;
  const std::string held = JoinPath(m_folder, m_key + SuffixOf(target));
  if (!PlaceWhole(file, held)) return false;
  m_message = held;
  m_target = target;
  return true;
}

bool CHeldDownload::Release(SendDaemon::CBatchFolder& inbox, SendDaemon::CBatchFolder& trash,
                            const std::string& outboxFolder, const RecordAnswer& record) {
  if (m_message.empty()) {
    SetLastErrorToInternalError(kUnit, __LINE__);
    return false;
  }
  // The answers first: a reply that leaves is recorded, whatever comes after.
  const std::string answers = JoinPath(m_folder, m_key + kAnswersSuffix);
  if (!TryInvokeAt(kUnit, __LINE__, [&] { RecordPendingAnswers(answers, record); }))
    return false;
  // The reply before the message's own file: while that file is here, the reply is known
  // to belong to a downloaded message.
  const std::string reply = ReplyFolder();
  if (IsDirectory(reply) && !TryInvokeAt(kUnit, __LINE__, [&] { MoveQueuedMessages(reply, outboxFolder); }))
    return false;
  bool placed = false;
  switch (m_target) {
    case HeldTarget::Inbox:
      placed = inbox.AddMessage(m_message, true, true);
      break;
    case HeldTarget::Trash:
      placed = trash.AddMessage(m_message, true, true);
      break;
    case HeldTarget::Nowhere:
      placed = ::unlink(m_message.c_str()) == 0 || errno == ENOENT;
      if (!placed) FailWithErrno(errno, m_message);
      break;
  }
  m_released = placed;
  if (placed) (void)::unlink(answers.c_str());  // what is left goes with the next download's leftovers
  return placed;
}

bool FinishHeldDownloads(const CAccountInfo& account) {
  const std::string folder = JoinPath(account.AccountFolder, kHoldFolderName);
  if (!IsDirectory(folder)) return true;
  return TryInvokeAt(kUnit, __LINE__, [&] {
    const std::vector<std::string> names = EntryNames(folder);
    std::vector<std::pair<std::string, HeldTarget>> held;  // key, target
    for (const std::string& name : names) {
      for (const TargetSuffix& entry : kTargetSuffixes)
        if (EndsWith(name, entry.suffix))
          held.emplace_back(name.substr(0, name.size() - std::strlen(entry.suffix)), entry.target);
    }
    if (!held.empty()) {
      // Opened only now, and closed before the download opens the store for its connection.
      CUidlStore store = OpenAccountUidlStore(account);
      std::string trashFolder;
      SendDaemon::CBatchFolder inbox, trash;
      if (!GetTrashFolder(account.AccountFolder, trashFolder) || !inbox.Open(account.AccountFolder) ||
          !trash.Open(trashFolder))
        return false;
      for (const auto& [key, target] : held) {
        CHeldDownload message(account.AccountFolder);
        message.m_key = key;
        message.m_message = JoinPath(folder, key + SuffixOf(target));
        message.m_target = target;
        std::string uid;
        int number = 0;
        if (!ReadDownloadPrefix(message.m_message, uid, number)) return false;
        RecordUid(store, uid);
        if (!message.Release(inbox, trash, account.OutboxFolder)) return false;
      }
      WriteEventLog(LOG_INFO, "Finished the download of %i message(s) that an interrupted pass had left.\n",
                    static_cast<int>(held.size()));
    }
    // What is left belongs to messages whose own file never arrived: they were not
    // downloaded, and come again.
    for (const std::string& name : EntryNames(folder)) {
      const std::string path = JoinPath(folder, name);
      if (IsDirectory(path) ? !DeleteFolderTree(path) : ::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    }
    return true;
  });
}

}  // namespace Engine
