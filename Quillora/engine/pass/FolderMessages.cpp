// The messages of an inbox folder; see FolderMessages.h.
#include "Quillora/engine/pass/FolderMessages.h"

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/receive/BatchListing.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"

// Lists the files queued in an inbox folder's batch folders and sorts them by their headers: a
// download yields its UID and owners, a message the program queued itself yields the GUID it was
// published to. ReadWaitingMessages works on the list from QueuedFiles, then asks separately for
// batch folders that could not be listed.
std::vector<std::string> QueuedFiles(const std::string& folder) {
  std::vector<std::string> files;
  SendDaemon::CMessageIterator messages;
  std::string path;
  if (messages.Initialize(folder) && messages.MoveFirst()) {
    do {
      if (messages.GetCurrentMessage(path)) files.push_back(path);
    } while (messages.MoveNext());
  }
  return files;
}

FolderMessages ReadWaitingMessages(const std::string& folder) {
  FolderMessages found;
  for (const std::string& path : QueuedFiles(folder)) {
    CMimeHeader header;
    if (header.LoadFromFile(path)) {
      WaitingMessage message;
      message.path = path;
      message.downloaded = IsDownloadedHeader(header);
      if (message.downloaded) {
        message.uid = header.GetHeader(kDownloadUidHeader);
        message.named = ReadAnswerBy(header, message.owners);
      } else {
        message.guid = ToLowerAscii(TrimText(header.GetHeader(kListGuidHeader)));
      }
      message.subject = header.GetHeader("Subject");
      found.readable.push_back(std::move(message));
    } else if (found.unreadable.empty() && PathExists(path)) {
      // Only the first failure is kept. A file that vanished between the listing and this read is
      // passed over.
      found.unreadable = GetLastErrorText();
    }
  }
  // Asked only when no file failed: one reason is enough for the look to keep an unused folder.
  if (found.unreadable.empty()) found.unreadable = UnreadableBatchFolder(folder);
  return found;
}
