// The copies of a received message that ask the clean-up to delete it on its POP3 server.
//
// Such a copy is the message queued into its mailbox's ".Trash"; the clean-up reads only
// the UID line at its top and deletes each UID once, whatever the number of copies. While
// a CRemovalCopies lives on a thread (the rules step makes one for each received message),
// only the first autoresponder that marks the message writes copies into a given trash
// folder: with several autoresponders on one mailbox, each copy of the others would be
// written, committed, read by the clean-up and left over for nothing. That first
// autoresponder writes all the copies it asks for, as it would alone. Without a
// CRemovalCopies every mark writes its copy. An inner one on the same thread leaves the
// work to the outer one.
#pragma once

#include <map>
#include <string>

class CMessage;

class CRemovalCopies {
 public:
  CRemovalCopies();
  ~CRemovalCopies();
  CRemovalCopies(const CRemovalCopies&) = delete;
  CRemovalCopies& operator=(const CRemovalCopies&) = delete;

  // The autoresponder (its row in the autoresponders' table) whose marks come next on
  // this thread; nothing without a CRemovalCopies.
  static void SetAutoresponder(int row);

 private:
  friend void QueueForRemoval(const CMessage& message, const std::string& trashFolder);
  // False when another autoresponder already put a copy into the folder.
  bool Wanted(const std::string& trashFolder) const;
  void Written(const std::string& trashFolder);

  bool m_outermost;
  int m_row = -1;
  std::map<std::string, int> m_firstWriter;  // trash folder -> the row whose copies it holds
};

// Queues the message into trashFolder as a mark for its removal from the server (see
// above); CVekException when the copy cannot be written.
void QueueForRemoval(const CMessage& message, const std::string& trashFolder);
