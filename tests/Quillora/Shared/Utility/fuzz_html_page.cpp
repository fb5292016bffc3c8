// Fuzz target: the HTML document on arbitrary bytes: load, list and change pictures and
// style sheets, write the page out and load what was written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/HtmlPage.h"
#include "Quillora/Shared/Utility/LastError.h"

namespace {

// The text of a page refused for the work its parsing would take: one element with a
// hundred thousand distinct attributes is such a page.
const std::string& RefusalText() {
  static const std::string text = [] {
    std::string html = "<p";
    for (int i = 0; i < 100000; ++i) html += " a" + std::to_string(i);
    html += ">";
    CHtmlPage page;
    if (page.Load(html)) std::abort();
    return GetLastErrorText();
  }();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& refusal = RefusalText();
  const std::string input(reinterpret_cast<const char*>(data), size);
  CHtmlPage page;
  if (!page.Load(input)) {
    // A runaway page is refused on purpose; any other failure is a fault.
    if (GetLastErrorText() != refusal) std::abort();
    return 0;
  }
  std::vector<CHtmlImage> images;
  std::vector<CHtmlStyleSheet> sheets;
  if (!page.GetImages(&images) || !page.GetStyleSheets(&sheets)) std::abort();
  for (CHtmlImage& image : images) {
    std::string src;
    if (!image.GetSrc(&src) || !image.SetSrc(src + "&\"<>")) std::abort();
  }
  for (CHtmlStyleSheet& sheet : sheets) {
    std::string href;
    if (!sheet.GetHref(&href)) std::abort();
    if (!sheet.IsStyleBlock() && !sheet.SetHref("cid:" + href)) std::abort();
  }
  std::string written;
  if (!page.GetHtml(&written) || written.rfind("<html", 0) != 0) std::abort();
  // What was written must load again; broken input need not come back the same, as a
  // repaired tree is not always what its own markup parses to.
  CHtmlPage again;
  if (!again.Load(written) || !again.GetHtml(&written)) std::abort();
  return 0;
}
