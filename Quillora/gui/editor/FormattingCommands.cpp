// Editing commands, script texts and markup of the message editor's formatting tools.
#include "Quillora/gui/editor/FormattingCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/linktracker/ObjectStream.h"

namespace {

// Turns formatting tools into text for the page and reads the page's answers back. A tool number
// is looked up in this table, and its browser command name goes into a self-calling script that
// runs the command or queries its value; font names and colours that come back are reduced to
// plain values. Tables take another path: named text values are checked against the size limits
// and then written out as markup. The functions keep no state between calls.
constexpr CBrowserCommand kCommands[] = {
    {ID_FORMAT_BOLD, "bold", true},
    {ID_FORMAT_ITALIC, "italic", true},
    {ID_FORMAT_UNDERLINE, "underline", true},
    {ID_FORMAT_ALIGN_LEFT, "justifyLeft", true},
    {ID_FORMAT_CENTER, "justifyCenter", true},
    {ID_FORMAT_ALIGN_RIGHT, "justifyRight", true},
    {ID_FORMAT_BULLETS, "insertUnorderedList", true},
    {ID_FORMAT_NUMBERING, "insertOrderedList", true},
    {ID_FORMAT_OUTDENT, "outdent", true},
    {ID_FORMAT_INDENT, "indent", true},
    {ID_FORMAT_LINE, "insertHorizontalRule", true},
};

constexpr const char* kTableWidth = "Width";
constexpr const char* kTablePadding = "Cell Padding";
constexpr const char* kTableSpacing = "Cell Spacing";
constexpr const char* kTableBorder = "Border";
constexpr const char* kTableBackground = "Background Color";
constexpr const char* kTableColumns = "Number of Columns";
constexpr const char* kTableRows = "Number of Rows";

// The first pair with the name wins. A missing name gives an empty text, which ParseLeadingNumber
// reads as 0.
std::string TableValue(const std::vector<std::pair<std::string, std::string>>& values, std::string_view name) {
  for (const auto& [key, value] : values)
    if (key == name) return value;
  return {};
}

// Reads one number from 0 to 255 off the front of text, with the spaces around it, so that the
// caller finds the separator next. On failure out is left unset, though leading spaces may already
// be gone.
bool ParseByte(std::string_view& text, unsigned char& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  unsigned value = 0;
  size_t digits = 0;
  // Stopping after four digits keeps value at 9999 or less, so it cannot overflow before the range
  // test.
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) && digits < 4)
    value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
  if (digits == 0 || value > 255) return false;
  text.remove_prefix(digits);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  out = static_cast<unsigned char>(value);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a character that is no hex digit; ParseCssColour tests for it before combining
  // digits.
  return -1;
}

}  // namespace

// The pointer refers to the constant table, so it stays valid and must not be freed. Null means
// that the tool is not a plain browser command.
const CBrowserCommand* FindBrowserCommand(int command) {
  for (const CBrowserCommand& entry : kCommands)
    if (entry.command == command) return &entry;
  return nullptr;
}

// Gives a complete script literal, its double quotes included, so callers join it into a script
// without adding their own.
std::string ScriptString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // "</script>" never matters in a script call, but a stray "<" costs nothing to hide.
      case '<': out += "\\x3C"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          // A tab, for example, becomes \x09: four characters and the closing null, which fit the
          // buffer. The cast to unsigned char keeps a negative char from printing as a longer
          // number.
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  // U+2028 and U+2029 end a line in older script engines: escape them as well.
  for (const std::string_view separator : {std::string_view("\xE2\x80\xA8"), std::string_view("\xE2\x80\xA9")}) {
    // Both separators are three bytes long and differ only in the last, which picks the escape.
    const std::string replacement = separator[2] == '\xA8' ? "\\u2028" : "\\u2029";
    // The search may resume at the same place, because the replacement is plain ASCII and cannot
    // match again.
    for (size_t at = out.find(separator); at != std::string::npos; at = out.find(separator, at))
      out.replace(at, separator.size(), replacement);
  }
  out += '"';
  return out;
}

// The script yields false when the command is unsupported, or disabled where that is checked, and
// otherwise what execCommand returns. No argument is passed as null, while an empty argument is
// passed as an empty string.
std::string BrowserCommandScript(std::string_view name, bool needsEnabled, const std::optional<std::string>& argument) {
  const std::string quoted = ScriptString(name);
  std::string script = "(function(){var d=document,n=" + quoted + ";if(!d.queryCommandSupported(n))return false;";
  if (needsEnabled) script += "if(!d.queryCommandEnabled(n))return false;";
  script += "return d.execCommand(n,false," + (argument ? ScriptString(*argument) : std::string("null")) + ");})()";
  return script;
}

// Puts a collapsed selection at the start of the body unless the selection already lies inside it,
// so an existing caret or selection is kept.
std::string CaretIntoBodyScript() {
  return "(function(){var b=document.body,s=getSelection();if(!b||!s)return;"
         "if(s.rangeCount&&b.contains(s.getRangeAt(0).commonAncestorContainer))return;"
         "var r=document.createRange();r.setStart(b,0);r.collapse(true);s.removeAllRanges();s.addRange(r);})()";
}

// An unsupported or disabled command gives an empty text. String() makes the answer text even
// where the browser returns a boolean or a number.
std::string QueryValueScript(std::string_view name, bool needsEnabled) {
  std::string script = "(function(){var d=document,n=" + ScriptString(name) + ";if(!d.queryCommandSupported(n))return '';";
  if (needsEnabled) script += "if(!d.queryCommandEnabled(n))return '';";
  script += "return String(d.queryCommandValue(n));})()";
  return script;
}

// Keeps the first family of a font list without its quotes: 'Times New Roman', serif gives Times
// New Roman. Without a comma, find returns npos and substr takes the whole text.
std::string NormalizeFontName(std::string_view value) {
  const size_t comma = value.find(',');
  std::string_view first = value.substr(0, comma);
  while (!first.empty() && std::isspace(static_cast<unsigned char>(first.front()))) first.remove_prefix(1);
  while (!first.empty() && std::isspace(static_cast<unsigned char>(first.back()))) first.remove_suffix(1);
  // The length test keeps a lone quote character from being stripped twice.
  if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') && first.back() == first.front()) {
    first.remove_prefix(1);
    first.remove_suffix(1);
  }
  return std::string(first);
}

// Accepts # with six hex digits, rgb( and rgba(, the last two in lower case only; other forms,
// colour names included, give nullopt.
std::optional<CRgb> ParseCssColour(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.size() == 7 && value.front() == '#') {
    unsigned char parts[3];
    for (int i = 0; i < 3; ++i) {
      // Part i takes characters 1 + 2i and 2 + 2i: green, with i = 1, is read from positions 3 and
      // 4.
      const int high = HexDigit(value[1 + 2 * i]), low = HexDigit(value[2 + 2 * i]);
      if (high < 0 || low < 0) return std::nullopt;
      parts[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return CRgb{parts[0], parts[1], parts[2]};
  }
  std::string_view rest;
  if (value.starts_with("rgb(")) rest = value.substr(4);
  else if (value.starts_with("rgba(")) rest = value.substr(5);
  else return std::nullopt;
  CRgb colour;
  unsigned char* parts[3] = {&colour.red, &colour.green, &colour.blue};
  for (int i = 0; i < 3; ++i) {
    if (!ParseByte(rest, *parts[i])) return std::nullopt;
    // The third number ends at a comma in rgba and at the bracket in rgb. Reading stops there, so
    // the alpha value is ignored: "rgba(1, 2, 3, 0.5)" gives 1, 2, 3.
    const char expected = i < 2 ? ',' : (value.starts_with("rgba(") ? ',' : ')');
    if (rest.empty() || rest.front() != expected) return std::nullopt;
    rest.remove_prefix(1);
  }
  return colour;
}

std::string FormatHtmlColour(const CRgb& colour) {
  // Exactly enough for the # sign, six digits and the closing null; 255, 0, 16 gives "#FF0010".
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

std::string EscapeMarkup(std::string_view text) { return ObjectStream::EscapeXmlAttribute(text); }

// Reads a number as far as it goes and ignores the rest: "100%" gives 100, " -3px" gives -3, and a
// text without leading digits gives 0.
long ParseLeadingNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    // The test comes before the multiplication, so the largest result is 1000000009, which fits a
    // 32-bit long.
    if (value > 100000000) break;  // far past any count a table can have; stops overflow
    value = value * 10 + (text[at] - '0');
  }
  return negative ? -value : value;
}

std::vector<std::pair<std::string, std::string>> DefaultTableProperties() {
  return {{kTableColumns, "2"},    {kTableRows, "2"},     {kTableWidth, "100%"}, {kTableBorder, "0"},
          {kTableBackground, ""}, {kTablePadding, "0"}, {kTableSpacing, "0"}};
}

// Zero counts as allowed, and so does a missing or non-numeric count, since it reads as 0.
// Negative counts are refused.
bool IsTableSizeAllowed(const std::vector<std::pair<std::string, std::string>>& values) {
  const long rows = ParseLeadingNumber(TableValue(values, kTableRows));
  const long columns = ParseLeadingNumber(TableValue(values, kTableColumns));
  return rows >= 0 && rows <= kMaxTableRows && columns >= 0 && columns <= kMaxTableColumns;
}

std::string MakeTableHtml(const std::vector<std::pair<std::string, std::string>>& values) {
  // The window refuses larger counts first; the bounds here keep the text's size in check
  // whoever calls.
  const long rows = std::clamp(ParseLeadingNumber(TableValue(values, kTableRows)), 0L, kMaxTableRows);
  const long columns = std::clamp(ParseLeadingNumber(TableValue(values, kTableColumns)), 0L, kMaxTableColumns);
  // All rows are alike, so one is built and then repeated: 2 rows and 2 columns give the same
  // two-cell row twice.
  std::string row = "<tr>";
  for (long c = 0; c < columns; ++c) row += "<td></td>";
  row += "</tr>";
  std::string body;
  for (long r = 0; r < rows; ++r) body += row;
  // The values stand inside quoted attributes, where a bare quote would end the attribute, so each
  // one goes through EscapeMarkup. Width and the others stay text, which lets "100%" through.
  return "<table width=\"" + EscapeMarkup(TableValue(values, kTableWidth)) + "\" cellpadding=\"" +
         EscapeMarkup(TableValue(values, kTablePadding)) + "\" cellspacing=\"" +
         EscapeMarkup(TableValue(values, kTableSpacing)) + "\" border=\"" +
         EscapeMarkup(TableValue(values, kTableBorder)) + "\" bgcolor=\"" +
         EscapeMarkup(TableValue(values, kTableBackground)) + "\">" + body + "</table>";
}
