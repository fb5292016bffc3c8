// The list of answers still to record; see PendingAnswers.h.
#include "Quillora/engine/answering/PendingAnswers.h"

#include <sstream>

#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/store/MailingList.h"

std::string PendingAnswersText(const std::vector<std::string>& guids, const std::vector<MessageDigest>& digests) {
  std::string text;
  for (const std::string& guid : guids) {
    if (!IsGuidText(guid)) continue;
    for (const MessageDigest& digest : digests) text += guid + " " + DigestToHex(digest) + "\n";
  }
  return text;
}

void RecordPendingAnswers(const std::string& path, const RecordAnswer& record) {
  if (!PathExists(path)) return;
  std::istringstream lines(ReadTextFile(path));
  for (std::string guid, hex; lines >> guid >> hex;) {
    MessageDigest digest{};
    // A line that is not whole (a list torn by a kill as it was written) records nothing.
    if (!DigestFromHex(hex, digest)) continue;
    if (record)
      record(guid, digest);
    else
      AppendAnswered(guid, {digest});
  }
}
