// The recipients a message has still to reach.
#include "Quillora/Shared/SendDaemon/RecipientsLeft.h"

#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"

namespace SendDaemon {

bool KeepOnlyRecipients(const std::string& messageFile, const std::vector<std::string>& recipients) {
  std::string text;
  // The whole file is read before anything is written, so a failure up to the write leaves it
  // untouched.
  if (!ReadMessageFileText(messageFile, text)) {
    SetLastErrorToReadFileError(messageFile);
    return false;
  }
  CMimeHeader header;
  if (!header.LoadFromText(text)) return false;
  // ", " between them: a long list folds at its blanks.
  std::string list;
  // The separator is left out while the list is still empty: recipients a, b and c give "a, b, c",
  // with none at either end.
  for (const std::string& address : recipients) list += (list.empty() ? "" : ", ") + address;
  // An empty vector is refused here, before the write, because this header replaces the whole
  // envelope and must name somebody.
  if (list.empty() || !header.SetHeader(kRecipientsLeftHeader, list)) {
    SetLastErrorText("No recipient is left for the message \"" + messageFile + "\".");
    return false;
  }
  std::string rewritten;
  header.RewriteText(text, rewritten);
  if (WriteMessageFileText(messageFile, rewritten) == FileWriteResult::Written) return true;
  SetLastErrorToSaveFileError(messageFile);
  return false;
}

}  // namespace SendDaemon
