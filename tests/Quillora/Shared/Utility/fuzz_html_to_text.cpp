// Fuzz target: HTML to text, text to HTML and the HTML scanners on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillora/Shared/Utility/HtmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string text;
  if (!HtmlToText(input, &text)) std::abort();

  std::string html;
  if (!TextToHtml(input, &html, size % 2 == 0)) std::abort();
  // Every "<" of the result is one the conversion wrote itself.
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const std::string_view rest = std::string_view(html).substr(at);
    if (rest.rfind("<br>", 0) != 0 && rest.rfind("<html>", 0) != 0 && rest.rfind("<body>", 0) != 0 &&
        rest.rfind("</body>", 0) != 0 && rest.rfind("</html>", 0) != 0) {
      std::abort();
    }
  }

  int start = 0;
  int end = 0;
  if (FindHtmlTag(input, "body", &start, &end) && (start < 0 || end <= start || static_cast<size_t>(end) > size)) {
    std::abort();
  }
  // Every scanner at every position must stay inside the text and move forward.
  // Positions are capped so that a long input stays quick to run; the scanners do not
  // care where in the text they start.
  const int positions = static_cast<int>(size < 512 ? size : 512);
  for (int position = 0; position < positions; ++position) {
    int next = position;
    ReadHtmlTag(input, position, &next);
    if (next < position || static_cast<size_t>(next) > size) std::abort();
    next = position;
    DecodeHtmlEntity(input, position, &next);
    if (next < position || static_cast<size_t>(next) > size) std::abort();
  }
  ExtractHref(input);
  return 0;
}
