// Queueing new messages into an account folder, in batches of at most 2000 files.
#include <sys/stat.h>

#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/BatchCounts.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace SendDaemon {
namespace {

// Puts a new message, given as a file or as text, into a batch folder with room, making a new
// batch when the known ones are full. The caller owns names and index; both queueing functions
// pass them through FindBatchWithRoom before placing the message. The search only goes forward
// from index, so a batch once found full is not counted again while the caller keeps both.
constexpr const char* kUnit = "AccountPriv";
constexpr int kQueueFileNoBatchLine = 113;
constexpr int kQueueTextNoBatchLine = 151;
constexpr int kNotAFolderLine = 186;
constexpr int kEmptyBatchNameLine = 224;

// Moves index past the full batches, creating one at the end; false when none can be had.
bool FindBatchWithRoom(const std::string& folder, int& index, std::vector<std::string>& names, int errorLine) {
  if (index < 0) index = 0;
  // A batch that is gone or cannot be counted reads as full and is passed over. With three batches
  // of which the first two are full, index goes from 0 to 2; with all three full it reaches 3 and
  // a fourth batch is made.
  while (static_cast<size_t>(index) < names.size() && IsBatchFolderFull(JoinPath(folder, names[static_cast<size_t>(index)])))
    ++index;
  if (static_cast<size_t>(index) >= names.size()) {
    std::string name;
    if (!CreateBatchFolder(folder, names, name)) return false;
    index = static_cast<int>(names.size()) - 1;
  }
  // Guards the callers' names[index]; errorLine tells which of them failed.
  if (static_cast<size_t>(index) >= names.size()) {
    SetLastErrorToInternalError(kUnit, errorLine);
    return false;
  }
  return true;
}

}  // namespace

bool IsBatchFolderFull(const std::string& path) {
  if (!IsDirectory(path)) {
    SetLastErrorToInvalidArguments(kUnit, kNotAFolderLine);
    return true;
  }
  int count = 0;
  // A batch with 1999 messages still has room, one with 2000 is full.
  if (!CountBatchMessages(path, count) || count >= kAccountBatchRoom) return true;
  // Also wipes the error text of a batch that the search passed over before this one.
  ClearLastErrorText();
  return false;
}

bool ListBatchFolders(const std::string& folder, bool roomOnly, std::vector<std::string>& names) {
  names.clear();
  for (std::string& name : ListSubfolderNames(folder))
    if (!roomOnly || !IsBatchFolderFull(JoinPath(folder, name))) names.push_back(std::move(name));
  return true;
}

bool CreateBatchFolder(const std::string& folder, std::vector<std::string>& names, std::string& name) {
  if (!MakePrivateFolder(folder)) return false;
  std::string batch;
  if (!TryCreateUniqueFolder(folder, batch)) return false;
  // names holds bare folder names, which callers join to the account folder again.
  name = GetFileName(batch);
  if (name.empty()) {
    SetLastErrorToInternalError(kUnit, kEmptyBatchNameLine);
    return false;
  }
  names.push_back(name);
  return true;
}

bool QueueMessageFile(const std::string& source, const std::string& folder, bool move, int& index,
                      std::vector<std::string>& names) {
  if (!FindBatchWithRoom(folder, index, names, kQueueFileNoBatchLine)) return false;
  const std::string batch = JoinPath(folder, names[static_cast<size_t>(index)]);
  std::string newPath;
  return move ? MoveMessageToFolder(source, batch, newPath) : CopyMessageToFolder(source, batch, newPath);
}

bool QueueMessageText(const std::string& text, const std::string& folder, int& index,
                      std::vector<std::string>& names, std::string* placed) {
  if (!FindBatchWithRoom(folder, index, names, kQueueTextNoBatchLine)) return false;
  std::string newPath;
  if (!WriteMessageToFolder(text, JoinPath(folder, names[static_cast<size_t>(index)]), newPath)) return false;
  // Written only once the file exists, so after a failure placed keeps its old value.
  if (placed != nullptr) *placed = newPath;
  return true;
}

}  // namespace SendDaemon
