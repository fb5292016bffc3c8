// HTML to plain text and back, and the HTML scanners: one left-to-right pass, no DOM.
#include "Quillora/Shared/Utility/HtmlText.h"

#include <array>
#include <cstdio>
#include <utility>

#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/TextScanners.h"

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  size_t copied = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
    result.append(text, copied, at - copied);
    result.append(to);
    copied = at + from.size();
  }
  if (copied == 0) return;
  result.append(text, copied, std::string::npos);
  text = std::move(result);
}

struct Entity {
  std::string_view name;
  std::string_view replacement;
};

// The entities that DecodeHtmlEntity turns into text while the HTML is scanned.
constexpr std::array<Entity, 7> kScannedEntities{{
    {"&nbsp;", " "},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&shy;", "-"},
    {"&copy;", "(C)"},
    {"&reg;", "(R)"},
}};

// The entities of the final pass, in this order: amp comes first, so "&amp;lt;" in the
// HTML ends as "<" in the text. The characters are UTF-8, the system's 8-bit code page.
constexpr std::array<Entity, 19> kFinalEntities{{
    {"&amp;", "&"},
    {"&brvbar;", "\u00A6"},
    {"&cent;", "\u00A2"},
    {"&copy;", "\u00A9"},
    {"&curren;", "\u00A4"},
    {"&gt;", ">"},
    {"&iexcl;", "\u00A1"},
    {"&laquo;", "\u00AB"},
    {"&lt;", "<"},
    {"&nbsp;", " "},
    {"&not;", "\u00AC"},
    {"&ordf;", "\u00AA"},
    {"&pound;", "\u00A3"},
    {"&quot;", "\""},
    {"&reg;", "\u00AE"},
    {"&sect;", "\u00A7"},
    {"&shy;", "\u00AD"},
    {"&uml;", "\u00A8"},
    {"&yen;", "\u00A5"},
}};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsCommentAt(std::string_view html, int position) {
  return html.substr(static_cast<size_t>(position)).rfind("<!--", 0) == 0;
}

// The conversion's state while it reads the HTML once from left to right.
class CHtmlToTextScan {
 public:
  explicit CHtmlToTextScan(std::string_view html) : m_html(html) {}

  std::string Run() {
    int at = 0;
    const int length = static_cast<int>(m_html.size());
    while (at < length) {
      const char c = m_html[static_cast<size_t>(at)];
      if (m_preDepth > 0) {
        at = StepPreformatted(at);
      } else if (m_styleDepth > 0 || m_scriptDepth > 0) {
        at = StepHidden(at);
      } else {
        at = StepNormal(at);
      }
      m_previousChar = c;
    }
    return ReplaceHtmlEntities(std::move(m_out));
  }

 private:
  // Reads the tag at position into tag; returns where reading goes on. A comment is
  // read whole and the callers drop it: its words are no markup ("<!-- preheader -->"
  // would otherwise switch to preformatted text, "<!-- script -->" hide the rest).
  int ReadTag(int position, std::string& tag, bool& isComment) const {
    int next = position + 1;
    tag = ReadHtmlTag(m_html, position, &next);
    isComment = IsCommentAt(m_html, position);
    return next;
  }

  void AppendLineFeedUnlessAfterOne() {
    if (m_previousChar != '\n') m_out += '\n';
  }

  int StepNormal(int at) {
    const char c = m_html[static_cast<size_t>(at)];
    switch (c) {
      case ' ':
      case '\t':
        if (!m_out.empty() && !IsBlankOrTab(m_previousChar) && m_previousChar != '\n') m_out += c;
        return at + 1;
      case '\n':
        if (!m_out.empty()) {
          const char last = m_out.back();
          if (last != '\t' && last != '\n' && last != '\r' && last != ' ') m_out += ' ';
        }
        return at + 1;
      case '\r':
        return at + 1;
      case '&': {
        int next = at + 1;
        m_out += DecodeHtmlEntity(m_html, at, &next);
        return next;
      }
      case '<': {
        std::string tag;
        bool isComment = false;
        const int next = ReadTag(at, tag, isComment);
        // A comment between two blocks leaves them two blocks.
        if (isComment) return next;
        ActOnTag(tag);
        m_previousTag = std::move(tag);
        return next;
      }
      default:
        m_out += c;
        return at + 1;
    }
  }

  void ActOnTag(const std::string& tag) {
    if (StartsWithNoCase(tag, "pre")) {
      if (!m_out.empty()) AppendLineFeedUnlessAfterOne();
      m_preDepth = 1;
    } else if (StartsWithNoCase(tag, "br")) {
      m_out += '\n';
    } else if (StartsWithNoCase(tag, "div") && StartsWithNoCase(m_previousTag, "/div")) {
      // Only a block that follows another block starts a new line; the first one of a
      // text does not.
      m_out += '\n';
    } else if (StartsWithNoCase(tag, "p")) {
      if (!m_out.empty()) m_out += "\n\n";
    } else if (StartsWithNoCase(tag, "a")) {
      m_pendingLink = ExtractHref(tag);
    } else if (StartsWithNoCase(tag, "/a")) {
      if (!m_pendingLink.empty()) {
        m_out += " (" + m_pendingLink + ")";
        m_pendingLink.clear();
      }
    } else if (StartsWithNoCase(tag, "ul") || StartsWithNoCase(tag, "/ul")) {
      m_out += '\n';
    } else if (StartsWithNoCase(tag, "ol")) {
      m_out += '\n';
      m_listCounter = 0;
    } else if (StartsWithNoCase(tag, "/ol")) {
      m_out += '\n';
      m_listCounter = -1;
    } else if (StartsWithNoCase(tag, "li")) {
      if (m_listCounter < 0) {
        m_out += "\n* ";
      } else {
        ++m_listCounter;
        char number[32];
        std::snprintf(number, sizeof number, "\n%i. ", m_listCounter);
        m_out += number;
      }
    } else if (StartsWithNoCase(tag, "hr")) {
      m_out += '\n';
      m_out.append(80, '-');
      m_out += "\n\n";
    } else if (StartsWithNoCase(tag, "style")) {
      m_styleDepth = 1;
    } else if (StartsWithNoCase(tag, "script")) {
      m_scriptDepth = 1;
    }
  }

  // Inside <pre>: text as it stands (no entity decoding), only nested pre tags count.
  int StepPreformatted(int at) {
    const char c = m_html[static_cast<size_t>(at)];
    if (c == '\r') return at + 1;
    if (c != '<') {
      m_out += c;
      return at + 1;
    }
    std::string tag;
    bool isComment = false;
    const int next = ReadTag(at, tag, isComment);
    if (isComment) return next;
    if (StartsWithNoCase(tag, "pre")) {
      if (!m_out.empty()) AppendLineFeedUnlessAfterOne();
      ++m_preDepth;
    } else if (StartsWithNoCase(tag, "/pre")) {
      AppendLineFeedUnlessAfterOne();
      --m_preDepth;
    }
    return next;
  }

  // Inside <style> or <script>: nothing is shown; only their own tags are counted.
  int StepHidden(int at) {
    if (m_html[static_cast<size_t>(at)] != '<') return at + 1;
    std::string tag;
    bool isComment = false;
    const int next = ReadTag(at, tag, isComment);
    if (isComment) return next;
    if (StartsWithNoCase(tag, "style")) {
      ++m_styleDepth;
    } else if (StartsWithNoCase(tag, "script")) {
      ++m_scriptDepth;
    } else if (StartsWithNoCase(tag, "/style")) {
      if (m_styleDepth > 0) --m_styleDepth;
    } else if (StartsWithNoCase(tag, "/script")) {
      if (m_scriptDepth > 0) --m_scriptDepth;
    }
    return next;
  }

  std::string_view m_html;
  std::string m_out;
  int m_preDepth = 0;
  int m_styleDepth = 0;
  int m_scriptDepth = 0;
  int m_listCounter = -1;
  std::string m_pendingLink;
  std::string m_previousTag;
  char m_previousChar = '\0';
};

}  // namespace

bool HtmlToText(std::string_view html, std::string* text) {
  if (text == nullptr) return false;
  *text = CHtmlToTextScan(html).Run();
  return true;
}

bool TextToHtml(std::string_view text, std::string* html, bool fragment) {
  if (html == nullptr) return false;
  std::string result(text);
  ReplaceAll(result, "\t", "&nbsp;&nbsp;&nbsp;&nbsp;");
  ReplaceAll(result, "\n ", "\n&nbsp;");
  ReplaceAll(result, "<", "&lt;");
  ReplaceAll(result, ">", "&gt;");
  ReplaceAll(result, "\r\n", "\n");
  ReplaceAll(result, "\n", "<br>\r\n");
  if (!fragment) result = "<html><body>" + result + "</body></html>";
  *html = std::move(result);
  return true;
}

bool FindHtmlTag(std::string_view html, std::string_view name, int* start, int* end) {
  if (start == nullptr || end == nullptr) return false;
  for (size_t at = html.find('<'); at != std::string_view::npos;) {
    int next = static_cast<int>(at) + 1;
    const std::string tag = ReadHtmlTag(html, static_cast<int>(at), &next);
    if (!IsCommentAt(html, static_cast<int>(at)) && StartsWithNoCase(tag, name)) {
      *start = static_cast<int>(at);
      *end = next;
      return true;
    }
    // Go on after the whole tag, so a "<" inside a comment or a quoted value is skipped;
    // a comment's words are no tag either ("<!-- body -->").
    at = html.find('<', static_cast<size_t>(next));
  }
  return false;
}

std::string ReadHtmlTag(std::string_view html, int position, int* next) {
  if (!IsPositionInside(html, position) || html[static_cast<size_t>(position)] != '<') return {};
  std::string comment;
  int commentEnd = 0;
  if (ExtractBetween(html, position, "<!--", "-->", &comment, &commentEnd)) {
    if (next != nullptr) *next = commentEnd;
    return comment;
  }
  char quote = '\0';
  size_t at = static_cast<size_t>(position) + 1;
  for (; at < html.size(); ++at) {
    const char c = html[at];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  const size_t tagStart = static_cast<size_t>(position) + 1;
  std::string tag = TrimText(html.substr(tagStart, at - tagStart));
  if (next != nullptr) *next = static_cast<int>(at < html.size() ? at + 1 : html.size());
  return tag;
}

bool ExtractBetween(std::string_view text, int position, std::string_view startMark,
                    std::string_view endMark, std::string* result, int* next) {
  if (!IsPositionInside(text, position) || startMark.empty() || endMark.empty() || result == nullptr ||
      next == nullptr) {
    return false;
  }
  const size_t at = static_cast<size_t>(position);
  if (text.substr(at, startMark.size()) != startMark) return false;
  const size_t inner = at + startMark.size();
  // The end mark is looked for from position, as the mark may share characters with the
  // start mark ("<!-->"); an end found inside the start mark gives an empty text.
  const size_t close = text.find(endMark, at);
  if (close == std::string_view::npos) {
    *result = TrimText(text.substr(inner));
    *next = static_cast<int>(text.size());
  } else {
    *result = close > inner ? TrimText(text.substr(inner, close - inner)) : std::string();
    *next = static_cast<int>(close + endMark.size());
  }
  return true;
}

std::string ExtractHref(std::string_view tag) {
  const int found = FindNoCase(tag, "href=");
  if (found < 0) return {};
  size_t at = static_cast<size_t>(found) + 5;
  if (at >= tag.size()) return {};
  const char first = tag[at];
  if (first == '"' || first == '\'') {
    ++at;
    const size_t close = tag.find(first, at);
    return std::string(tag.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at));
  }
  const size_t stop = tag.find_first_of(" \t\r\n", at);
  return std::string(tag.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at));
}

std::string DecodeHtmlEntity(std::string_view text, int position, int* next) {
  if (!IsPositionInside(text, position) || text[static_cast<size_t>(position)] != '&') return {};
  size_t at = static_cast<size_t>(position) + 1;
  while (at < text.size()) {
    const char c = text[at];
    if (!IsAsciiAlnum(c) && c != '#' && c != '&' && c != ';') break;
    ++at;
    if (c == ';') break;
  }
  const std::string_view run = text.substr(static_cast<size_t>(position), at - static_cast<size_t>(position));
  if (next != nullptr) *next = static_cast<int>(at);
  const std::string lower = ToLowerAscii(run);
  for (const Entity& entity : kScannedEntities) {
    if (lower == entity.name) return std::string(entity.replacement);
  }
  // Not one of ours ("AT&T", "&#169;", "&Amp;"): the run stays as written and the final
  // entity pass sees it as it stands.
  return std::string(run);
}

std::string ReplaceHtmlEntities(std::string text) {
  if (text.find('&') == std::string::npos) return text;
  for (const Entity& entity : kFinalEntities) ReplaceAll(text, entity.name, entity.replacement);
  return text;
}
