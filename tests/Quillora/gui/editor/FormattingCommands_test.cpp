// The formatting tools' scripts, value normalisation, and the markup of inserted tables.
#include "Quillora/gui/editor/FormattingCommands.h"

#include <gtest/gtest.h>

#include "Quillora/gui/editor/EditorIds.h"

namespace {

// Compares what the formatting helpers return with exact strings and numbers, so no window or page
// is opened here. Tool ids become browser command names, and a name with an optional value becomes
// a script. Values going the other way, from the page or the table dialog, are reduced to plain
// font names, colours and numbers. The table tests pass one list of name and value pairs through
// the size check and the markup builder, which must agree on how typed text is read as a number.
TEST(FormattingCommands, ToolsMapToTheBrowsersEditingCommands) {
  const struct {
    int tool;
    const char* name;
  } cases[] = {
      {ID_FORMAT_BOLD, "bold"},
      {ID_FORMAT_ITALIC, "italic"},
      {ID_FORMAT_UNDERLINE, "underline"},
      {ID_FORMAT_ALIGN_LEFT, "justifyLeft"},
      {ID_FORMAT_CENTER, "justifyCenter"},
      {ID_FORMAT_ALIGN_RIGHT, "justifyRight"},
      {ID_FORMAT_BULLETS, "insertUnorderedList"},
      {ID_FORMAT_NUMBERING, "insertOrderedList"},
      {ID_FORMAT_OUTDENT, "outdent"},
      {ID_FORMAT_INDENT, "indent"},
      {ID_FORMAT_LINE, "insertHorizontalRule"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CBrowserCommand* command = FindBrowserCommand(c.tool);
    // Stops the test on an unknown tool, because the next lines read through the pointer.
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->name, c.name);
    EXPECT_TRUE(command->needsEnabled);
  }
  // Tools with their own handling are not plain commands.
  for (const int tool : {ID_FORMAT_LINK, ID_FORMAT_PICTURE, ID_FORMAT_TABLE, ID_FORMAT_COLOUR, ID_FORMAT_CUT, 0})
    EXPECT_EQ(FindBrowserCommand(tool), nullptr) << tool;
}

// A quoted string must survive inside a script, and that script inside a page. The less-than sign
// becomes \x3C so that a closing script tag in the text cannot end the script early, and U+2028 is
// escaped because JavaScript engines may take it for a line end. Other UTF-8 text, such as the two
// letters after "gr", passes through byte for byte.
TEST(FormattingCommands, ScriptStringsCarryAnyTextWhole) {
  const struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"Arial", "\"Arial\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\r", "\"line\\nbreak\\r\""},
      {"</script><b>", "\"\\x3C/script>\\x3Cb>\""},
      {"tab\there", "\"tab\\x09here\""},
      {"\xE2\x80\xA8", "\"\\u2028\""},
      {"gr\xC3\xBC\xC3\x9F", "\"gr\xC3\xBC\xC3\x9F\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptString(c.text), c.quoted) << c.text;
}

TEST(FormattingCommands, CommandScriptsAskTheDocumentFirst) {
  const std::string checked = BrowserCommandScript("bold", true);
  EXPECT_NE(checked.find("queryCommandSupported(n)"), std::string::npos);
  EXPECT_NE(checked.find("queryCommandEnabled(n)"), std::string::npos);
  EXPECT_NE(checked.find("execCommand(n,false,null)"), std::string::npos);
  // With false as the second argument the enabled check is left out of the script, and the value
  // takes the place of null, quoted as a script string: the quotes around 2 arrive as \".
  const std::string link = BrowserCommandScript("createLink", false, std::string("http://x/?a=1&b=\"2\""));
  EXPECT_EQ(link.find("queryCommandEnabled"), std::string::npos);
  EXPECT_NE(link.find("execCommand(n,false,\"http://x/?a=1&b=\\\"2\\\"\")"), std::string::npos) << link;
}

TEST(FormattingCommands, QueryValuesAreNormalised) {
  // The first family of the list counts, without its quotes and outer spaces. A lone quote has no
  // partner to be stripped with, so it stays.
  const struct {
    const char* value;
    const char* font;
  } fonts[] = {
      {"\"DejaVu Sans\", sans-serif", "DejaVu Sans"},
      {"'Liberation Serif'", "Liberation Serif"},
      {"Arial", "Arial"},
      {"  Times New Roman , serif", "Times New Roman"},
      {"", ""},
      {"\"", "\""},
  };
  for (const auto& c : fonts) EXPECT_EQ(NormalizeFontName(c.value), c.font) << c.value;

  // The alpha of rgba is dropped. A part above 255, a missing part, a colour name or five hex
  // digits give no colour at all, not a nearest guess.
  const struct {
    const char* value;
    std::optional<CRgb> colour;
  } colours[] = {
      {"rgb(255, 0, 128)", CRgb{255, 0, 128}},
      {"rgb(0,0,0)", CRgb{0, 0, 0}},
      {"rgba(1, 2, 3, 0.5)", CRgb{1, 2, 3}},
      {"#0a0B0c", CRgb{10, 11, 12}},
      {"rgb(256, 0, 0)", std::nullopt},
      {"rgb(1, 2)", std::nullopt},
      {"red", std::nullopt},
      {"", std::nullopt},
      {"#12345", std::nullopt},
  };
  for (const auto& c : colours) EXPECT_EQ(ParseCssColour(c.value), c.colour) << c.value;

  // Two upper-case digits per part, padded with a zero: 10 gives 0A and 171 gives AB.
  EXPECT_EQ(FormatHtmlColour({255, 10, 171}), "#FF0AAB");
  EXPECT_EQ(FormatHtmlColour({0, 0, 0}), "#000000");
}

TEST(FormattingCommands, TablesAsTypedWithTheirValuesEscaped) {
  auto values = DefaultTableProperties();
  ASSERT_EQ(values.size(), 7u);
  EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Number of Columns", "2"}));
  EXPECT_EQ(values[2], (std::pair<std::string, std::string>{"Width", "100%"}));
  EXPECT_EQ(MakeTableHtml(values),
            "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" bgcolor=\"\">"
            "<tr><td></td><td></td></tr><tr><td></td><td></td></tr></table>");

  // Changes a value by its name and leaves the order alone; a name that is not in the list changes
  // nothing.
  auto set = [&](const std::string& name, const std::string& value) {
    for (auto& [key, text] : values)
      if (key == name) text = value;
  };
  set("Number of Rows", "0");
  set("Number of Columns", "3");
  EXPECT_EQ(MakeTableHtml(values),
            "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" bgcolor=\"\"></table>");

  set("Number of Rows", "1 row");
  set("Number of Columns", "lots");
  set("Width", "50%\"><script>alert(1)</script>");
  set("Background Color", "#FFF&'");
  // "1 row" counts as 1 and "lots" as 0, which leaves one row without cells. The quote in the
  // width must come out as an entity, or it would close the attribute and let the script tag into
  // the page.
  EXPECT_EQ(MakeTableHtml(values),
            "<table width=\"50%&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\" cellpadding=\"0\" cellspacing=\"0\" "
            "border=\"0\" bgcolor=\"#FFF&amp;&apos;\"><tr></tr></table>");

  // Reading skips leading space and stops at the first character that is not a digit; no digits
  // give 0, and a number too long to hold is cut to 999999999.
  const struct {
    const char* text;
    long number;
  } numbers[] = {{"12", 12}, {" 7x", 7}, {"-3", -3}, {"", 0}, {"x1", 0}, {"99999999999999999999", 999999999}};
  for (const auto& c : numbers) EXPECT_EQ(ParseLeadingNumber(c.text), c.number) << c.text;
}

// Rows and columns each have a bound; the markup never holds more than the bounds allow,
// whatever it is given.
TEST(FormattingCommands, TableSizesAreBounded) {
  // Both limits are themselves allowed: 1000 rows by 100 columns passes, 1001 or 101 does not.
  // Words pass too, since they read as 0.
  const struct {
    const char* rows;
    const char* columns;
    bool allowed;
  } sizes[] = {
      {"2", "2", true},   {"0", "0", true},     {"1000", "100", true},          {"1001", "1", false},
      {"1", "101", false}, {"-1", "2", false},   {"2", "-5", false},             {"lots", "many", true},
      {"100000", "100000", false},              {"99999999999999999999", "1", false},
  };
  for (const auto& size : sizes) {
    auto values = DefaultTableProperties();
    for (auto& [key, text] : values) {
      if (key == "Number of Rows") text = size.rows;
      if (key == "Number of Columns") text = size.columns;
    }
    EXPECT_EQ(IsTableSizeAllowed(values), size.allowed) << size.rows << " x " << size.columns;
    // The markup is also built for the refused sizes, so the builder has to keep the bounds itself
    // and not rely on its caller having asked first.
    const std::string html = MakeTableHtml(values);
    size_t rows = 0, cells = 0;
    for (size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) ++rows;
    for (size_t at = html.find("<td>"); at != std::string::npos; at = html.find("<td>", at + 1)) ++cells;
    EXPECT_LE(rows, static_cast<size_t>(kMaxTableRows)) << size.rows;
    EXPECT_LE(cells, static_cast<size_t>(kMaxTableRows * kMaxTableColumns)) << size.rows << " x " << size.columns;
  }
}

}  // namespace
