// The list of answers still to record; see PendingAnswers.h.
#include "Quillora/engine/answering/PendingAnswers.h"

#include <exception>
#include <sstream>

#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/StoreFiles.h"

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
  // Every record is tried: one that refuses its answer must not keep the others' back.
  std::string refused;
  std::exception_ptr firstFailure;
  for (std::string guid, hex; lines >> guid >> hex;) {
    MessageDigest digest{};
    // A line that is not whole (a list torn by a kill as it was written) records nothing.
    if (!DigestFromHex(hex, digest)) continue;
    try {
      if (record)
        record(guid, digest);
      else
        AppendAnswered(guid, {digest});
    } catch (const CException&) {
      refused += guid + " " + hex + "\n";
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (!firstFailure) return;
  // The list keeps only what is still to record, so that what waits on it holds back only
  // the autoresponders whose records refused. Replaced whole or not at all: a list that
  // stays as it was records its other answers again, which is harmless.
  (void)StoreFiles::ReplaceFileContents(path, refused.data(), refused.size());
  std::rethrow_exception(firstFailure);
}
