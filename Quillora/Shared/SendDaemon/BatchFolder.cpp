// Batches of message files: listing, room search, adding, moving and removing.
#include "Quillora/Shared/SendDaemon/BatchFolder.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "Platform/FileSystem.h"
#include "Quillora/Shared/SendDaemon/BatchCounts.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace SendDaemon {
namespace {

// Lists, fills, moves and empties the batch subfolders of one folder. Open sets m_path and lists
// the batches into m_batches; m_current marks where AddMessageEx resumes its search for room, and
// the other adding methods end in that one. Public methods take m_lock and call each other while
// holding it, which is why it is recursive; the Locked helpers rely on it being held. Moves to
// another object go through the target's adding methods, so the target's lock is taken inside this
// one's.
constexpr const char* kUnit = "BatchFolder";
constexpr int kNoBatchLine = 277;
constexpr int kEmptyBatchNameLine = 325;

// The "*.eml" files lying directly in a folder, in the order the file system lists them.
std::vector<std::string> MessageFilesOf(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(ToSystemPath(folder).c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !Platform::MatchNamePattern(name, "*.eml")) continue;
    const std::string path = JoinPath(folder, name);
    // A subfolder can match the pattern too and must not be taken for a message.
    if (!IsDirectory(path)) files.push_back(path);
  }
  ::closedir(dir);
  return files;
}

}  // namespace

bool CBatchFolder::Open(const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_path = path;
  return Refresh();
}

bool CBatchFolder::Refresh() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Starts the room search at the first batch again, so batches that have regained room since are
  // found.
  m_current = 0;
  return ListBatchesLocked(false);
}

bool CBatchFolder::ListBatches(bool roomOnly) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return ListBatchesLocked(roomOnly);
}

bool CBatchFolder::ListBatchesLocked(bool roomOnly) {
  m_batches.clear();
  if (IsDirectory(m_path)) {
    for (std::string& name : ListSubfolderNames(m_path)) {
      int count = 0;
      // With 5000 messages a batch is still listed, with 5001 it is left out.
      if (roomOnly && (!CountBatchMessages(JoinPath(m_path, name), count) || count > kBatchFolderRoom))
        continue;
      m_batches.push_back(std::move(name));
    }
  }
  // A missing folder is no failure: the list is just empty. Only an object without a path answers
  // false.
  return !m_path.empty();
}

bool CBatchFolder::GetPath(std::string& path) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  path = m_path;
  return !m_path.empty();
}

bool CBatchFolder::GetMessageCount(int& count) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  count = 0;
  if (m_path.empty()) return false;
  if (!IsDirectory(m_path)) return true;
  for (const std::string& batch : m_batches) {
    int inBatch = 0;
    // A batch that cannot be counted adds nothing, so the sum can be too low although the answer
    // is true.
    if (CountMessageFiles(JoinPath(m_path, batch), inBatch)) count += inBatch;
  }
  return true;
}

bool CBatchFolder::CreateBatch(int& index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return CreateBatchLocked(index);
}

bool CBatchFolder::CreateBatchLocked(int& index) {
  if (!TryCreateFolderTree(m_path)) return false;
  std::string batch;
  if (!TryCreateUniqueFolder(m_path, batch)) return false;
  const std::string name = GetFileName(batch);
  if (name.empty()) {
    SetLastErrorToInternalError(kUnit, kEmptyBatchNameLine);
    return false;
  }
  m_batches.push_back(name);
  // The room search goes on from the new batch, so following messages land there without another
  // look at the full ones.
  m_current = m_batches.size() - 1;
  index = static_cast<int>(m_current);
  return true;
}

bool CBatchFolder::AddMessage(const std::string& file, bool move, bool keepTime) {
  std::string ignored;
  return AddMessageEx(file, move, keepTime, ignored);
}

bool CBatchFolder::AddMessageGetPath(const std::string& file, bool move, bool keepTime, std::string& newPath) {
  return AddMessageEx(file, move, keepTime, newPath);
}

bool CBatchFolder::AddMessageEx(const std::string& file, bool move, bool keepTime, std::string& newPath) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_path.empty() || !TryCreateFolderTree(m_path)) return false;
  // m_current stays on the batch found, so the next message tries it first. With batches of 5001,
  // 5001 and 12 messages the search stops at index 2 and later calls begin there.
  while (m_current < m_batches.size()) {
    int count = 0;
    // A kept count, not a listing of up to 5000 names per file added (BatchCounts.h).
    if (CountBatchMessages(JoinPath(m_path, m_batches[m_current]), count) && count <= kBatchFolderRoom) {
      ClearLastErrorText();
      break;
    }
    ++m_current;
  }
  if (m_current >= m_batches.size()) {
    int index = 0;
    if (!CreateBatchLocked(index)) return false;
  }
  if (m_current >= m_batches.size()) {
    SetLastErrorToInternalError(kUnit, kNoBatchLine);
    return false;
  }
  const std::string batch = JoinPath(m_path, m_batches[m_current]);
  // A move keeps the source's time (a rename, or a copy across file systems that sets
  // it) and a copy gets the time of the write; each is turned into what was asked for.
  if (move) {
    if (!MoveMessageToFolder(file, batch, newPath)) return false;
    return keepTime || SetFileCreationTime(newPath, CurrentTime());
  }
  int64_t time = 0;
  // Read before the copy is made, so an unreadable time fails without leaving a new file behind.
  if (keepTime && !GetFileCreationTime(file, time)) return false;
  if (!CopyMessageToFolder(file, batch, newPath)) return false;
  return !keepTime || SetFileCreationTime(newPath, time);
}

bool CBatchFolder::MoveMessageTo(const std::string& file, CBatchFolder& target) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!target.AddMessage(file, true, true)) return false;
  // Runs after the move, so file no longer counts in its old batch. The answer can be false
  // although the message has moved, as when the emptied batch is not in m_batches.
  return RemoveBatchIfEmpty(file);
}

bool CBatchFolder::AddAllFromFolder(const std::string& folder, bool move, bool keepTime) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The names are collected before the first file is placed, so moving files does not disturb the
  // directory reading. The first failure stops the loop, and files added until then stay in this
  // object's batches.
  for (const std::string& file : MessageFilesOf(folder))
    if (!AddMessage(file, move, keepTime)) return false;
  return true;
}

bool CBatchFolder::MoveAllTo(CBatchFolder& target) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const std::string& batch : m_batches)
    if (!target.AddAllFromFolder(JoinPath(m_path, batch), true, true)) return false;
  return true;
}

bool CBatchFolder::MoveAllToAndClear(CBatchFolder& target) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The clearing must wait for full success, since RemoveAll deletes whole batch folders with
  // whatever is still in them.
  if (!MoveAllTo(target)) return false;
  RemoveAll();
  return true;
}

void CBatchFolder::RemoveAll() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const std::string& batch : m_batches) DeleteFolderTree(JoinPath(m_path, batch));
  m_batches.clear();
  m_current = 0;
}

bool CBatchFolder::RemoveBatchIfEmpty(const std::string& file) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const std::string batch = GetFolderPath(file);
  int count = 0;
  // Lists the folder instead of asking for the kept count, because an answer of 0 leads to
  // deleting the folder tree.
  if (!CountMessageFiles(batch, count)) return false;
  if (count > 0) return true;
  return RemoveBatchLocked(batch);
}

bool CBatchFolder::RemoveBatch(const std::string& batchPath) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return RemoveBatchLocked(batchPath);
}

bool CBatchFolder::RemoveBatchLocked(const std::string& batchPath) {
  // Only the last part of batchPath matters: the folder deleted is the one of that name below
  // m_path, and a name not in m_batches deletes nothing.
  const std::string name = GetFileName(batchPath);
  for (size_t i = 0; i < m_batches.size(); ++i) {
    if (::strcasecmp(m_batches[i].c_str(), name.c_str()) != 0) continue;
    m_batches.erase(m_batches.begin() + static_cast<std::ptrdiff_t>(i));
    // Keeps m_current on the same batch after the erase: with m_current 3 and batch 1 removed,
    // that batch now sits at index 2. When the current batch itself goes, the index already points
    // at its successor, or past the end, where AddMessageEx makes a new batch.
    if (m_current > i) --m_current;
    return DeleteFolderTree(JoinPath(m_path, name));
  }
  return false;
}

std::vector<std::string> CBatchFolder::GetBatches() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_batches;
}

}  // namespace SendDaemon
