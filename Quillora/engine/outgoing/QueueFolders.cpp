// Queue folders; see QueueFolders.h.
#include "Quillora/engine/outgoing/QueueFolders.h"

#include <vector>

#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/Message.h"

namespace {

// Whatever fails becomes the last-error text and false; nothing is thrown.
template <class Fn>
bool LastErrorOnFailure(int line, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const CException& e) {
    SetLastErrorFromException(e);
  } catch (...) {
    SetLastErrorToInternalError("messaging", line);
  }
  return false;
}

// The outermost watch alive on this thread, not owned; null means QueueMessage records nothing.
thread_local CQueueWatch* t_watch = nullptr;

}  // namespace

// m_outermost is fixed before the pointer is set. An inner watch gets false, so its destructor
// leaves the outer one registered.
CQueueWatch::CQueueWatch() : m_outermost(t_watch == nullptr) {
  if (m_outermost) t_watch = this;
}

CQueueWatch::~CQueueWatch() {
  if (m_outermost) t_watch = nullptr;
}

void QueueMessage(const CMessage& message, const std::string& queueFolder) {
  if (t_watch != nullptr) t_watch->m_folders.insert(queueFolder);
  CreateFolderTree(queueFolder);
  std::vector<std::string> batches;
  SendDaemon::ListBatchFolders(queueFolder, true, batches);
  int index = 0;
  std::string placed;
  if (!SendDaemon::QueueMessageText(message.ToString(), queueFolder, index, batches, &placed))
    ThrowLastError();
  if (t_watch != nullptr) t_watch->m_files.push_back(placed);
}

void MoveQueuedMessages(const std::string& sourceFolder, const std::string& targetFolder) {
  {
    // The block ends the iterator's life before the source is tested for emptiness and perhaps
    // deleted.
    SendDaemon::CMessageIterator messages;
    messages.Initialize(sourceFolder);
    std::vector<std::string> batches;
    SendDaemon::ListBatchFolders(targetFolder, true, batches);
    // index and batches live outside the loop, so the target's batch folders are listed once for
    // the whole move.
    int index = 0;
    std::string path;
    if (messages.MoveFirst()) {
      do {
        // In a do-while, continue jumps to the condition, so MoveNext still runs and a message
        // that cannot be got is passed over.
        if (!messages.GetCurrentMessage(path)) continue;
        if (!SendDaemon::QueueMessageFile(path, targetFolder, true, index, batches))
          ThrowLastError();
      } while (messages.MoveNext());
    }
  }
  if (IsQueueFolderEmpty(sourceFolder)) DeleteFolderTree(sourceFolder);
}

bool IsQueueFolderEmpty(const std::string& folder) {
  SendDaemon::CMessageIterator messages;
  // A folder the iterator cannot initialize counts as empty too, and MoveFirst is then not called.
  return !messages.Initialize(folder) || !messages.MoveFirst();
}

bool GetReportsFolder(std::string& folder) {
  // The number reaches the last-error text only when something other than a CException is thrown.
  // On failure the caller's folder stays unchanged.
  return LastErrorOnFailure(625, [&] { folder = JoinPath(GetAppDataFolder(), "Mail/Inbox/.Reports"); });
}

bool GetTrashFolder(const std::string& inboxFolder, std::string& folder) {
  return LastErrorOnFailure(636, [&] { folder = JoinPath(inboxFolder, ".Trash"); });
}
