// The program's own fields out of the parts of an outgoing message.
#include "Quillora/Shared/SendDaemon/InternalHeaders.h"

#include <string_view>
#include <vector>

#include "Quillora/Shared/Mime/MimeEntity.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

namespace SendDaemon {
namespace {

bool IsInternalField(std::string_view line) {
  return StartsWithNoCase(line, "X-Qo-") || StartsWithNoCase(line, "X-Vek-");
}

// The line without its line end.
std::string_view Content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The boundary a header block declares for its parts; "" for none.
std::string DeclaredBoundary(std::string_view block) {
  CMimeHeader header;
  if (!header.Parse(block)) return {};
  return GetHeaderParameter(header.GetHeader("Content-Type"), "boundary");
}

bool IsPartDelimiter(std::string_view line, const std::vector<std::string>& boundaries) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() < 3 || line.substr(0, 2) != "--") return false;
  line.remove_prefix(2);
  for (const std::string& boundary : boundaries)
    if (!boundary.empty() && line == boundary) return true;  // the closing "--b--" is no delimiter
  return false;
}

}  // namespace

void RemoveInternalPartHeaders(std::string& text) {
  std::vector<std::string> boundaries;
  std::string result;
  result.reserve(text.size());
  std::string block;         // the header block being read, as it came
  bool inRootHeader = true;  // the root's fields were chosen already; only its boundary counts
  bool inPartHeader = false;
  bool dropping = false;     // the current field is one of ours
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, next - start);
    start = next;
    const bool blank = Content(line).empty();
    if (inRootHeader || inPartHeader) {
      if (blank) {
        const std::string boundary = DeclaredBoundary(block);
        if (!boundary.empty()) boundaries.push_back(boundary);
        block.clear();
        inRootHeader = inPartHeader = dropping = false;
        result.append(line);
        continue;
      }
      const bool continuation = line.front() == ' ' || line.front() == '\t';
      if (!continuation) dropping = inPartHeader && IsInternalField(line);
      if (dropping) continue;
      block.append(Content(line)).push_back('\n');
      result.append(line);
      continue;
    }
    result.append(line);
    if (IsPartDelimiter(Content(line), boundaries)) inPartHeader = true;
  }
  text.swap(result);
}

}  // namespace SendDaemon
