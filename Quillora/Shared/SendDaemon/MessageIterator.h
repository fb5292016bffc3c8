// CMessageIterator: a cursor over the ".eml" files of a folder's batches, in the order
// the file system lists them. Files added behind the position may or may not be seen;
// MoveFirst starts again and sees everything. One thread at a time.
#pragma once

#include <string>

#include <dirent.h>

namespace SendDaemon {

class CBatchFolder;

class CMessageIterator {
 public:
  CMessageIterator() = default;
  CMessageIterator(const CMessageIterator&) = delete;
  CMessageIterator& operator=(const CMessageIterator&) = delete;
  ~CMessageIterator();

  // Sets the folder and moves to its first message; true even when there is none.
  bool Initialize(const std::string& folder);
  bool InitializeFromBatchFolder(const CBatchFolder& folder);

  // False with "No batch folders." or "No more messages." when there is no message.
  bool MoveFirst();
  bool MoveNext();
  // False with "No current message." when there is none or it no longer exists.
  bool GetCurrentMessage(std::string& path) const;
  // The file the cursor is at, also one removed since the folder was listed; false when
  // there is none.
  bool GetListedMessage(std::string& path) const;
  void Close();

 private:
  bool NextBatch();
  bool NextMessageInBatch();

  std::string m_folder;
  DIR* m_batchSearch = nullptr;
  DIR* m_messageSearch = nullptr;
  std::string m_currentBatch;
  std::string m_currentMessage;
};

}  // namespace SendDaemon
