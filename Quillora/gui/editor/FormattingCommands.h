// What the message editor's formatting commands send to the web view, as plain functions:
// the editing command behind each tool, the scripts that run a command only when the
// document allows it, the reading of the document's answers (font family, colour) and
// the markup of inserted tables and link texts.
//
// Everything a script carries from the user (a font name, a link address, a table value)
// goes in as a quoted script string; markup built here escapes what the user typed, so a
// value can never end a tag or an attribute early.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CBrowserCommand {
  int command;        // the tool's number
  const char* name;   // document.execCommand's name
  bool needsEnabled;  // run only when queryCommandEnabled agrees too (always: supported)
};

// The plain editing commands of the body tool bar (style, alignment, lists, indents,
// line); null for any other number.
const CBrowserCommand* FindBrowserCommand(int command);

// The text as a double-quoted script string.
std::string ScriptString(std::string_view text);

// A script answering true when the command ran: it checks queryCommandSupported (and
// queryCommandEnabled when asked), then runs execCommand with the argument, if any.
std::string BrowserCommandScript(std::string_view name, bool needsEnabled,
                                 const std::optional<std::string>& argument = std::nullopt);

// A script that puts the caret at the start of the body when the document has no
// selection inside it (a page just loaded, never clicked into): what is inserted then
// goes to the start of the message instead of nowhere.
std::string CaretIntoBodyScript();

// A script answering the command's queryCommandValue, or "" when it is not supported (or
// not enabled, when asked).
std::string QueryValueScript(std::string_view name, bool needsEnabled);

// The first family of a font value, without quotes: "\"DejaVu Sans\", serif" gives
// "DejaVu Sans".
std::string NormalizeFontName(std::string_view value);

struct CRgb {
  unsigned char red = 0, green = 0, blue = 0;
  bool operator==(const CRgb&) const = default;
};
// "rgb(r, g, b)", "rgba(r, g, b, a)" or "#RRGGBB"; nullopt for anything else.
std::optional<CRgb> ParseCssColour(std::string_view value);
// "#RRGGBB" in upper case, red first.
std::string FormatHtmlColour(const CRgb& colour);

// The text with &, <, >, ' and " escaped: safe as element text and as a quoted attribute.
std::string EscapeMarkup(std::string_view text);

// The leading decimal number of a text (blanks first allowed); 0 when it has none.
long ParseLeadingNumber(std::string_view text);

// The Insert Table properties, in the order the dialog shows them, with their starting
// values.
std::vector<std::pair<std::string, std::string>> DefaultTableProperties();
// The largest table Insert Table makes: each count from 0 up to its bound.
inline constexpr long kMaxTableRows = 1000;
inline constexpr long kMaxTableColumns = 100;
inline constexpr const char* kTableSizeRefused =
    "A table can have from 0 to 1000 rows and from 0 to 100 columns. Please enter numbers in these ranges.";
// Whether the numbers of rows and columns among the dialog's values are within the bounds.
bool IsTableSizeAllowed(const std::vector<std::pair<std::string, std::string>>& values);
// The table markup for the dialog's values (looked up by property name): the attribute
// values are escaped, the rows and cells as counted, each count kept within its bound.
std::string MakeTableHtml(const std::vector<std::pair<std::string, std::string>>& values);

