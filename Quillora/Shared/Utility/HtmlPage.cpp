// HTML document on libxml2's forgiving HTML parser, with a serialiser of our own.
//
// libxml2's own HTML writer %-escapes src/href values and writes a no-break space as a
// raw character; both would change what the composer stores and what HtmlToText later
// makes of the text, so the tree is written back here.
#include "Quillora/Shared/Utility/HtmlPage.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"

struct CHtmlDocument {
  explicit CHtmlDocument(xmlDocPtr document) : doc(document) {}
  ~CHtmlDocument() { xmlFreeDoc(doc); }
  CHtmlDocument(const CHtmlDocument&) = delete;
  CHtmlDocument& operator=(const CHtmlDocument&) = delete;
  xmlDocPtr doc;
};

namespace {

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

std::string NodeName(const xmlNode* node) {
  return node->name == nullptr ? std::string() : ToLowerAscii(Chars(node->name));
}

bool IsElement(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
         ToLowerAscii(Chars(node->name)) == name;
}

// Elements written without an end tag (and never given content by the parser).
bool IsVoidElement(const xmlNode* node) {
  const htmlElemDesc* description = htmlTagLookup(node->name);
  return description != nullptr && description->empty != 0 && node->children == nullptr;
}

// Script and style text is stored raw by the parser and must be written raw.
bool IsRawTextParent(const xmlNode* node) {
  return node != nullptr && (IsElement(node, "script") || IsElement(node, "style"));
}

std::string AttributeValue(const xmlAttr* attribute) {
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
  std::string text = value == nullptr ? std::string() : std::string(Chars(value));
  xmlFree(value);
  return text;
}

void AppendEscapedText(std::string& out, std::string_view text, bool inAttribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<' && !inAttribute) {
      out += "&lt;";
    } else if (c == '>' && !inAttribute) {
      out += "&gt;";
    } else if (c == '"' && inAttribute) {
      out += "&quot;";
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      // U+00A0, which the parser made of "&nbsp;".
      out += "&nbsp;";
      ++i;
    } else {
      out += c;
    }
  }
}

void AppendStartTag(std::string& out, const xmlNode* node) {
  out += '<';
  out += Chars(node->name);
  for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    out += ' ';
    out += Chars(attribute->name);
    // An attribute written without a value ("<input checked>") stays without one.
    if (attribute->children != nullptr) {
      out += "=\"";
      AppendEscapedText(out, AttributeValue(attribute), true);
      out += '"';
    }
  }
  out += '>';
}

void AppendLeaf(std::string& out, const xmlNode* node) {
  const char* content = node->content == nullptr ? "" : Chars(node->content);
  switch (node->type) {
    case XML_TEXT_NODE:
      if (IsRawTextParent(node->parent)) {
        out += content;
      } else {
        AppendEscapedText(out, content, false);
      }
      break;
    case XML_CDATA_SECTION_NODE:
      out += content;
      break;
    case XML_COMMENT_NODE:
      out.append("<!--").append(content).append("-->");
      break;
    case XML_PI_NODE:
      out.append("<?").append(node->name == nullptr ? "" : Chars(node->name));
      if (*content != '\0') out.append(" ").append(content);
      out += '>';
      break;
    case XML_ENTITY_REF_NODE:
      out.append("&").append(node->name == nullptr ? "" : Chars(node->name)).append(";");
      break;
    default:
      break;
  }
}

// Writes node and everything under it. Iterative, so that deeply nested received HTML
// cannot exhaust the stack.
std::string Serialize(const xmlNode* top) {
  std::string out;
  const xmlNode* node = top;
  while (node != nullptr) {
    bool descend = false;
    if (node->type == XML_ELEMENT_NODE) {
      AppendStartTag(out, node);
      if (node->children != nullptr) {
        descend = true;
      } else if (!IsVoidElement(node)) {
        out.append("</").append(Chars(node->name)).append(">");
      }
    } else {
      AppendLeaf(out, node);
    }
    if (descend) {
      node = node->children;
      continue;
    }
    // Climb until a node has a next sibling, closing the elements left on the way.
    while (node != top && node->next == nullptr) {
      node = node->parent;
      out.append("</").append(Chars(node->name)).append(">");
    }
    node = node == top ? nullptr : node->next;
  }
  return out;
}

// Calls visit for every element under top, in document order.
template <class Visit>
void ForEachElement(xmlNode* top, Visit&& visit) {
  xmlNode* node = top;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) visit(node);
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != top && node->next == nullptr) node = node->parent;
    node = node == top ? nullptr : node->next;
  }
}

bool IsStyleSheetLink(const xmlNode* node) {
  if (!IsElement(node, "link")) return false;
  xmlChar* rel = xmlGetProp(node, reinterpret_cast<const xmlChar*>("rel"));
  if (rel == nullptr) return false;
  const std::string tokens = ToLowerAscii(Chars(rel));
  xmlFree(rel);
  // rel is a list of blank-separated keywords ("alternate stylesheet").
  size_t at = 0;
  while (at < tokens.size()) {
    const size_t start = tokens.find_first_not_of(" \t\r\n\f", at);
    if (start == std::string::npos) break;
    size_t stop = tokens.find_first_of(" \t\r\n\f", start);
    if (stop == std::string::npos) stop = tokens.size();
    if (tokens.compare(start, stop - start, "stylesheet") == 0) return true;
    at = stop;
  }
  return false;
}

// The parser walks its whole stack of open elements for an end tag that closes none of
// them, and reports an error for each. Without a depth limit a crafted page of nested
// <font> tags followed by stray end tags costs the square of its size (800 KB, seconds;
// a few MB, minutes), so that walking is counted, error by error, and a page that uses up
// the allowance is refused. Real pages, even deep old mail, stay far below it.
constexpr long long kParserStackWalkAllowance = 300'000'000;

struct CParserAllowance {
  htmlParserCtxtPtr parser = nullptr;
  long long spent = 0;
  bool exceeded = false;
};

// The parse running on this thread. The callback is given the parser's user data, which
// is the parser itself unless libxml2 changes that; anything else is not counted.
thread_local CParserAllowance* tRunningParse = nullptr;

void CountParserStackWalk(void* context, const char* /*message*/, ...) {
  CParserAllowance* allowance = tRunningParse;
  if (allowance == nullptr || context != allowance->parser || allowance->exceeded) return;
  // An end tag that closes nothing, or closes across elements it may not, and a second
  // <body> were found by walking the stack; other errors cost the parser about nothing.
  const int error = allowance->parser->errNo;
  const bool walkedTheStack = error == XML_ERR_TAG_NAME_MISMATCH || error == XML_HTML_STRUCURE_ERROR;
  allowance->spent += walkedTheStack ? allowance->parser->nameNr + 1 : 1;
  if (allowance->spent > kParserStackWalkAllowance) {
    allowance->exceeded = true;
    xmlStopParser(allowance->parser);
  }
}

bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The parser checks each attribute of a start tag against every earlier one of the same
// tag, so one element with 100,000 distinct attributes costs it half a minute. This scan,
// linear and read the way the parser reads tags, counts those comparisons beforehand.
// Where it cannot tell, it counts a blank-separated word as an attribute, which only
// counts more.
long long CountAttributeComparisons(std::string_view html) {
  long long comparisons = 0;
  size_t at = 0;
  const size_t size = html.size();
  while ((at = html.find('<', at)) != std::string_view::npos) {
    ++at;
    if (html.compare(at, 3, "!--") == 0) {
      const size_t close = html.find("-->", at + 3);
      at = close == std::string_view::npos ? size : close + 3;
      continue;
    }
    if (at >= size || !((html[at] >= 'a' && html[at] <= 'z') || (html[at] >= 'A' && html[at] <= 'Z') ||
                        html[at] == '_' || html[at] == ':'))
      continue;
    const size_t nameStart = at;
    while (at < size && !IsHtmlBlank(html[at]) && html[at] != '>' && html[at] != '/') ++at;
    const std::string name = ToLowerAscii(std::string(html.substr(nameStart, at - nameStart)));
    long long attributes = 0;
    for (;;) {
      while (at < size && (IsHtmlBlank(html[at]) || html[at] == '/')) ++at;
      if (at >= size || html[at] == '>') break;
      ++attributes;
      while (at < size && !IsHtmlBlank(html[at]) && html[at] != '=' && html[at] != '>') ++at;
      while (at < size && IsHtmlBlank(html[at])) ++at;
      if (at >= size || html[at] != '=') continue;
      ++at;
      while (at < size && IsHtmlBlank(html[at])) ++at;
      if (at < size && (html[at] == '"' || html[at] == '\'')) {
        const size_t close = html.find(html[at], at + 1);
        at = close == std::string_view::npos ? size : close + 1;
      } else {
        while (at < size && !IsHtmlBlank(html[at]) && html[at] != '>') ++at;
      }
    }
    comparisons += attributes * (attributes - 1) / 2;
    // Script and style text is not markup to the parser: a "<" in it starts no tag.
    if (name == "script" || name == "style") {
      const std::string end = "</" + name;
      for (;; at += 2) {
        at = html.find("</", at);
        if (at == std::string_view::npos || Platform::EqualsNoCase(html.substr(at, end.size()), end)) break;
      }
    }
  }
  return comparisons;
}

// What one comparison of attribute names is charged, in steps of the stack walk above.
// A comparison takes about three steps' time; the charge is ten times that, as real
// elements hold tens of attributes (a page of 3,000 elements with 40 each is charged a
// quarter of the allowance), so a page built to make masses of them is refused after
// ten million, a few hundredths of a second of the parser's work.
constexpr long long kStackWalkStepsPerAttributeComparison = 30;

// Validity errors (an id given twice, or the name of an <a>) do not reach the handlers
// above: libxml2 resets the validation context's handlers when a parse starts and then
// prints them, piece by piece, through the thread's generic error function. During a
// parse that function is this one, and each piece costs one step.
void CountParserMessage(void* context, const char* /*message*/, ...) {
  CParserAllowance* allowance = tRunningParse;
  if (allowance == nullptr || context != allowance->parser || allowance->exceeded) return;
  if (++allowance->spent > kParserStackWalkAllowance) {
    allowance->exceeded = true;
    xmlStopParser(allowance->parser);
  }
}

// Parses html with the allowance above: the document (nullptr when the text made none,
// as a text of blanks does), or false when the allowance ran out or no parser was had.
bool ParseWithinAllowance(std::string_view html, int options, xmlDocPtr* parsed) {
  *parsed = nullptr;
  CParserAllowance allowance;
  allowance.spent = CountAttributeComparisons(html) * kStackWalkStepsPerAttributeComparison;
  if (allowance.spent > kParserStackWalkAllowance) return false;
  htmlParserCtxtPtr parser = htmlNewParserCtxt();
  if (parser == nullptr) return false;
  allowance.parser = parser;
  CParserAllowance* const outerParse = tRunningParse;
  tRunningParse = &allowance;
  // Errors and warnings come here instead of being printed, and so do the messages that
  // libxml2 prints itself; the options below must not hold HTML_PARSE_NOERROR or
  // HTML_PARSE_NOWARNING, which would switch this off.
  parser->sax->error = CountParserStackWalk;
  parser->sax->warning = CountParserStackWalk;
  const xmlGenericErrorFunc outerHandler = xmlGenericError;
  void* const outerContext = xmlGenericErrorContext;
  xmlSetGenericErrorFunc(parser, CountParserMessage);
  xmlDocPtr doc = htmlCtxtReadMemory(parser, html.data(), static_cast<int>(html.size()), nullptr,
                                     "UTF-8", options);
  xmlSetGenericErrorFunc(outerContext, outerHandler);
  tRunningParse = outerParse;
  htmlFreeParserCtxt(parser);
  if (allowance.exceeded) {
    if (doc != nullptr) xmlFreeDoc(doc);
    return false;
  }
  *parsed = doc;
  return true;
}

void InitializeParserOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// The document of an empty or comment-only text: what a browser makes of it.
bool AddEmptyDocumentElement(xmlDocPtr doc) {
  xmlNodePtr html = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("html"), nullptr);
  if (html == nullptr) return false;
  xmlDocSetRootElement(doc, html);
  return xmlNewChild(html, nullptr, reinterpret_cast<const xmlChar*>("body"), nullptr) != nullptr;
}

}  // namespace

std::string CHtmlElement::GetTagName() const { return NodeName(m_node); }

std::string CHtmlElement::GetAttribute(std::string_view name) const {
  const std::string key(name);
  const xmlAttr* attribute = xmlHasProp(m_node, reinterpret_cast<const xmlChar*>(key.c_str()));
  return attribute == nullptr ? std::string() : AttributeValue(attribute);
}

bool CHtmlElement::SetAttribute(std::string_view name, std::string_view value) {
  const std::string key(name);
  const std::string text(value);
  // xmlSetProp stores the value as plain text: "&" in it is a character, not an entity.
  if (xmlSetProp(m_node, reinterpret_cast<const xmlChar*>(key.c_str()),
                 reinterpret_cast<const xmlChar*>(text.c_str())) == nullptr) {
    SetLastErrorText(InternalErrorTextHere());
    return false;
  }
  return true;
}

std::string CHtmlElement::GetOuterHtml() const { return Serialize(m_node); }

bool CHtmlImage::GetSrc(std::string* src) const {
  if (src == nullptr) {
    SetLastErrorText(InvalidArgumentsErrorTextHere());
    return false;
  }
  *src = GetAttribute("src");
  return true;
}

bool CHtmlImage::SetSrc(std::string_view src) { return SetAttribute("src", src); }

bool CHtmlStyleSheet::IsStyleBlock() const { return IsElement(m_node, "style"); }

bool CHtmlStyleSheet::GetHref(std::string* href) const {
  if (href == nullptr) {
    SetLastErrorText(InvalidArgumentsErrorTextHere());
    return false;
  }
  *href = IsStyleBlock() ? std::string() : GetAttribute("href");
  return true;
}

bool CHtmlStyleSheet::SetHref(std::string_view href) {
  // A <style> block has no address to change; giving it an href would not make the
  // browser read one either.
  if (IsStyleBlock()) {
    SetLastErrorText(InvalidArgumentsErrorTextHere());
    return false;
  }
  return SetAttribute("href", href);
}

CHtmlPage::CHtmlPage() = default;
CHtmlPage::~CHtmlPage() = default;

bool CHtmlPage::Load(std::string_view html) {
  InitializeParserOnce();
  m_document.reset();
  if (html.size() > static_cast<size_t>(INT_MAX)) {
    SetLastErrorText(InvalidArgumentsErrorTextHere());
    return false;
  }
  // UTF-8 is the system's code page, so a <meta charset> naming another one is not
  // followed: the bytes are kept as they are. No network; errors are counted, not
  // printed. Without XML_PARSE_HUGE the parser silently drops everything below 256 open
  // elements, and old mail with unclosed <font> tags gets that deep: the composer would
  // lose the rest of the message. The tree is walked without recursion, so depth costs
  // only memory; the parser's own time on deep pages is held by its allowance.
  constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | XML_PARSE_HUGE;
  xmlDocPtr doc = nullptr;
  if (!html.empty() && !ParseWithinAllowance(html, kOptions, &doc)) {
    SetLastErrorText(InternalErrorTextHere());
    return false;
  }
  if (doc == nullptr) doc = htmlNewDocNoDtD(nullptr, nullptr);
  if (doc == nullptr) {
    SetLastErrorText(InternalErrorTextHere());
    return false;
  }
  auto document = std::make_shared<CHtmlDocument>(doc);
  if (xmlDocGetRootElement(doc) == nullptr && !AddEmptyDocumentElement(doc)) {
    SetLastErrorText(InternalErrorTextHere());
    return false;
  }
  m_document = std::move(document);
  return true;
}

bool CHtmlPage::GetHtml(std::string* html) const {
  if (m_document == nullptr || html == nullptr) {
    SetLastErrorText(InternalErrorTextHere());
    return false;
  }
  *html = Serialize(xmlDocGetRootElement(m_document->doc));
  return true;
}

template <class Element, class Wanted>
bool CHtmlPage::CollectElements(std::vector<Element>* elements, Wanted wanted) const {
  if (m_document == nullptr || elements == nullptr) {
    SetLastErrorText(InternalErrorTextHere());
    return false;
  }
  elements->clear();
  ForEachElement(xmlDocGetRootElement(m_document->doc), [&](xmlNode* node) {
    if (wanted(node)) elements->push_back(Element(m_document, node));
  });
  return true;
}

bool CHtmlPage::GetImages(std::vector<CHtmlImage>* images) const {
  return CollectElements(images, [](const xmlNode* node) { return IsElement(node, "img"); });
}

bool CHtmlPage::GetStyleSheets(std::vector<CHtmlStyleSheet>* styleSheets) const {
  return CollectElements(styleSheets, [](const xmlNode* node) {
    return IsElement(node, "style") || IsStyleSheetLink(node);
  });
}
