// CBatchFolder: a folder used as a container of numbered batch subfolders of ".eml"
// files (an account folder or one of its dot-folders).
//
// The batches are listed at Open and Refresh, and learnt of afterwards only through this
// object's own CreateBatch. The room search starts at the current index, so batches found
// full are not counted again by the same object; a batch holding more than 5000 messages,
// or one that cannot be counted, is full. Every operation holds the object's lock; two
// objects over one folder do not coordinate (unique names keep their files apart), but the
// counts the room search reads are the process's own (BatchCounts.h), so what another
// object adds to a batch counts against its room here too.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace SendDaemon {

inline constexpr int kBatchFolderRoom = 5000;

class CBatchFolder {
 public:
  bool Open(const std::string& path);
  bool Refresh();
  bool ListBatches(bool roomOnly);

  bool GetPath(std::string& path) const;
  bool GetMessageCount(int& count) const;
  bool CreateBatch(int& index);

  // Puts file into a batch with room under a new name: moved or copied, with the source's
  // creation time when keepTime, else with the time of this call.
  bool AddMessage(const std::string& file, bool move, bool keepTime);
  bool AddMessageGetPath(const std::string& file, bool move, bool keepTime, std::string& newPath);
  bool AddMessageEx(const std::string& file, bool move, bool keepTime, std::string& newPath);

  // Moves file into target (keeping its time), then drops file's batch here once empty.
  bool MoveMessageTo(const std::string& file, CBatchFolder& target);
  bool AddAllFromFolder(const std::string& folder, bool move, bool keepTime);
  bool MoveAllTo(CBatchFolder& target);
  bool MoveAllToAndClear(CBatchFolder& target);
  void RemoveAll();
  bool RemoveBatchIfEmpty(const std::string& file);
  bool RemoveBatch(const std::string& batchPath);

  std::vector<std::string> GetBatches() const;

 private:
  bool ListBatchesLocked(bool roomOnly);
  bool CreateBatchLocked(int& index);
  bool RemoveBatchLocked(const std::string& batchPath);

  mutable std::recursive_mutex m_lock;
  std::string m_path;
  std::vector<std::string> m_batches;
  size_t m_current = 0;
};

}  // namespace SendDaemon
