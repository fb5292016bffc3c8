// Queue folders: folders of batch subfolders holding "*.eml" message files, from which the
// send daemon delivers. Writing a message into one, moving every message of one into
// another, and the two inbox-side folders the receive pass uses.
#pragma once

#include <set>
#include <string>
#include <vector>

class CMessage;

// Writes the message as it stands into a batch subfolder with room (made when none has
// any); CVekException with the last-error text when it cannot be written.
void QueueMessage(const CMessage& message, const std::string& queueFolder);

// While one lives on a thread, it hears of every folder that QueueMessage on that thread
// writes into, before the write (so also of one whose write failed half-way), and of
// every message file a write placed. The rules step learns from it which of its staging
// folders a message used, instead of listing every one; the follow-up step, which files
// to take back out of the queue when the prospect's record of them cannot be saved. An
// inner one on the same thread hears nothing: the outer one hears all.
class CQueueWatch {
 public:
  CQueueWatch();
  ~CQueueWatch();
  CQueueWatch(const CQueueWatch&) = delete;
  CQueueWatch& operator=(const CQueueWatch&) = delete;

  bool Saw(const std::string& folder) const { return m_folders.count(folder) != 0; }
  // The message files placed, in the order they were written.
  const std::vector<std::string>& Files() const { return m_files; }

 private:
  friend void QueueMessage(const CMessage& message, const std::string& queueFolder);

  bool m_outermost;
  std::set<std::string> m_folders;
  std::vector<std::string> m_files;
};
// Moves every queued file of the source into the target's batch subfolders, then deletes
// the source when nothing is left in it. A file that cannot be moved throws CVekException;
// the files moved before it stay moved.
void MoveQueuedMessages(const std::string& sourceFolder, const std::string& targetFolder);
bool IsQueueFolderEmpty(const std::string& folder);
// "Mail/Inbox/.Reports" in the data folder. False with the last-error text on failure.
bool GetReportsFolder(std::string& folder);
// The inbox folder's ".Trash". False with the last-error text on failure.
bool GetTrashFolder(const std::string& inboxFolder, std::string& folder);
