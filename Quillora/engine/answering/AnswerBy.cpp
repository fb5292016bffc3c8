// The answer-by line of a handed-on message; see AnswerBy.h.
#include "Quillora/engine/answering/AnswerBy.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "Platform/AsciiCase.h"
#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"

namespace {

bool IsField(const CMimeHeaderField& field, std::string_view name) {
  return Platform::EqualsNoCase(field.GetName(), name);
}

// Whether the line is "<name>:" and its value (any letter case of the name).
bool LineIsField(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         Platform::EqualsNoCase(line.substr(0, name.size()), name);
}

// The text's first line (without its line end) and what follows it.
std::string_view FirstLine(std::string_view text, std::string_view& rest) {
  const size_t end = text.find('\n');
  rest = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  std::string_view line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// "X-Vek-Answer-By: " and the GUID texts of guids, without a line end; "" when it names
// none.
std::string AnswerByField(const std::vector<std::string>& guids) {
  std::string field;
  for (const std::string& guid : guids) {
    if (!IsGuidText(guid)) continue;
    // Appended piece by piece: GCC 12 takes a concatenation here for an overflow.
    if (field.empty()) {
      field.append(kAnswerByHeader);
      field.append(": ");
    } else {
      field.append(", ");
    }
    field.append(ToLowerAscii(guid));
  }
  return field;
}

}  // namespace

bool IsDownloadedHeader(const CMimeHeader& header) {
  const auto& fields = header.GetFields();
  if (!fields.empty() && IsField(fields[0], kMsgIdHeader)) return true;
  return fields.size() > 1 && IsField(fields[0], kAnswerByHeader) && IsField(fields[1], kMsgIdHeader);
}

bool ReadAnswerBy(const CMimeHeader& header, std::vector<std::string>& guids) {
  guids.clear();
  const auto& fields = header.GetFields();
  if (fields.size() < 2 || !IsField(fields[0], kAnswerByHeader) || !IsField(fields[1], kMsgIdHeader)) return false;
  std::istringstream words(fields[0].GetStoredValue());
  for (std::string word; std::getline(words, word, ',');) {
    const std::string guid = TrimText(word);
    if (IsGuidText(guid) && !NamesGuid(guids, guid)) guids.push_back(ToLowerAscii(guid));
  }
  return true;
}

std::string FormatAnswerByLine(const std::vector<std::string>& guids) {
  std::string line = AnswerByField(guids);
  if (!line.empty()) line.push_back('\n');
  return line;
}

bool NamesGuid(const std::vector<std::string>& guids, const std::string& guid) {
  return std::any_of(guids.begin(), guids.end(),
                     [&](const std::string& named) { return Platform::EqualsNoCase(named, guid); });
}

bool WriteAnswerBy(const std::string& path, const std::vector<std::string>& guids) {
  std::string text;
  if (!Platform::ReadWholeFile(path, text)) {
    SetLastErrorToReadFileError(path);
    return false;
  }
  std::string_view body = text;
  std::string_view afterFirst;
  std::string_view rest;
  // Only a line of ours goes: the one in front of the UID line.
  if (LineIsField(FirstLine(text, afterFirst), kAnswerByHeader) &&
      LineIsField(FirstLine(afterFirst, rest), kMsgIdHeader))
    body = afterFirst;
  std::string written = AnswerByField(guids);
  if (written.empty() && body.size() == text.size()) return true;  // no line to take away
  if (!written.empty()) written.append("\r\n");  // the download writes CR LF line ends
  written.append(body);
  if (WriteFileReplacing(path, written) != FileWriteResult::Written) {
    SetLastErrorToSaveFileError(path);
    return false;
  }
  return true;
}
