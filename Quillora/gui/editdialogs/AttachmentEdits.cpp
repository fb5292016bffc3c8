// Attachment list, reload switch, adding and deleting, on the message itself.
#include "Quillora/gui/editdialogs/AttachmentEdits.h"

#include <algorithm>
#include <functional>

#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/messaging/Message.h"

// Works on the message alone, addressing attachments by index, so the caller's list must keep the
// same order. Adding relies on the new part landing at the old count. Deleting cleans up the
// indices, removes from the top down and then works out which remaining entry gets the focus.
std::vector<std::string> AttachmentNames(const CMimeMessage& message) {
  std::vector<std::string> names;
  for (size_t i = 0; i < message.GetAttachmentCount(); ++i) names.push_back(message.GetAttachmentFileName(i));
  return names;
}

bool IsAttachmentReloadOn(const CMimeMessage& message) { return !message.GetHeader(kUpdateAttachmentsHeader).empty(); }

void SetAttachmentReload(CMimeMessage& message, bool on) { message.SetHeader(kUpdateAttachmentsHeader, on ? "Yes" : ""); }

std::string AddAttachmentFile(CMimeMessage& message, const std::string& path) {
  const size_t index = message.GetAttachmentCount();
  message.AddAttachment(path);
  CMimeEntityPtr part = message.GetAttachment(index);
  // Only a part of this class is marked with its path; another kind of entry is attached without
  // the field.
  if (dynamic_cast<CMimeAttachment*>(part.Get()) != nullptr) part->SetHeader(kAttachmentPathHeader, path);
  return message.GetAttachmentFileName(index);
}

bool AttachmentDeletionNeedsQuestion(size_t entryCount) { return entryCount > 1; }

long DeleteAttachments(CMimeMessage& message, std::vector<long> indices, const std::function<void(long)>& removed) {
  const long count = static_cast<long>(message.GetAttachmentCount());
  std::erase_if(indices, [count](long index) { return index < 0 || index >= count; });
  std::sort(indices.begin(), indices.end(), std::greater<long>());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  if (indices.empty()) return -1;
  // Highest first: removing an entry never moves one still to be removed.
  for (long index : indices) {
    message.RemoveAttachment(static_cast<size_t>(index));
    if (removed) removed(index);
  }
  const long remaining = count - static_cast<long>(indices.size());
  if (remaining == 0) return -1;
  const long highest = indices.front();
  const long lowest = indices.back();
  const long next = highest - static_cast<long>(indices.size()) + 1;
  // Of 5 entries, removing 1 and 3 leaves 3 and gives next = 3 - 2 + 1 = 2, where old entry 4 now
  // stands. Removing 3 and 4 gives 3, past the end, so entry 2 is taken.
  return next < remaining ? next : std::max(lowest - 1, 0L);
}
