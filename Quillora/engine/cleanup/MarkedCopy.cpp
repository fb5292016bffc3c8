// The proof that a marked copy is this maildrop's message; see MarkedCopy.h.
#include "Quillora/engine/cleanup/MarkedCopy.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/receive/PopMessageReceiver.h"
#include "Quillora/store/AccountInfo.h"

namespace {

using Field = std::pair<std::string, std::string>;

// Whether the field is one the program writes at the top of a downloaded message.
bool IsProgramField(const CMimeHeaderField& field) {
  for (const char* own : {kAnswerByHeader, kDownloadUidHeader, kDownloadNumberHeader})
    if (Platform::EqualsNoCase(field.GetName(), own)) return true;
  return false;
}

// The fields as compared: from `first` on, each name as written and its value unfolded,
// without CRs (a header block written with other line ends, or folded again, is the same).
std::vector<Field> ComparedFields(const CMimeHeader::Fields& fields, CMimeHeader::Fields::const_iterator first) {
  std::vector<Field> compared;
  compared.reserve(static_cast<size_t>(fields.end() - first));
  for (auto it = first; it != fields.end(); ++it) {
    std::string value = UnfoldHeaderValue(it->GetStoredValue());
    std::erase(value, '\r');
    compared.emplace_back(it->GetName(), std::move(value));
  }
  return compared;
}

}  // namespace

bool MarkNamesAnotherLogin(const OtherMailboxMark& mark, const CAccountInfo& account) {
  return !mark.login.empty() && !Platform::EqualsNoCase(mark.login, account.LoginName);
}

CopyMatch CompareWithServerMessage(const std::string& copyPath, int number, Engine::CPopMessageReceiver& connection) {
  CMimeHeader copy, server;
  if (!copy.LoadFromFile(copyPath) || !connection.GetMessageHeaders(number, server)) return CopyMatch::Unknown;
  // Only the program's lines at the very top are its own; the same fields further down are
  // the message's, which the server has too.
  const CMimeHeader::Fields& copyFields = copy.GetFields();
  const auto firstOfMessage = std::find_if_not(copyFields.begin(), copyFields.end(), IsProgramField);
  const CMimeHeader::Fields& serverFields = server.GetFields();
  return ComparedFields(copyFields, firstOfMessage) == ComparedFields(serverFields, serverFields.begin())
             ? CopyMatch::Same
             : CopyMatch::Different;
}
