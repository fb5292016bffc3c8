// HTML to text and back, and the HTML scanners.
#include "Quillora/Shared/Utility/HtmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Row shared by the two conversion tables: input goes through the function under test and must
// equal expected byte for byte, while name only labels the failure message.
struct Conversion {
  const char* name;
  std::string input;
  std::string expected;
};

std::string ToText(const std::string& html) {
  // Starts non-empty so that a conversion which appended to the output, or left it untouched,
  // fails; even the row with empty input depends on this, since it expects "" and not "stale".
  std::string text = "stale";
  EXPECT_TRUE(HtmlToText(html, &text));
  return text;
}

// The expected text for hr: the row "a<hr>b" needs a line break before these 80 dashes and two
// after them.
const std::string kRule(80, '-');

TEST(HtmlToText, Table) {
  // Entities are handled in two stages, and several rows pin down which stage acts. The scan turns
  // "&copy;" into "(C)", but inside pre it leaves the entity for the final pass, which gives the
  // UTF-8 sign. "&amp;lt;" leaves the scan as it came, and the final pass makes it "&lt;" and then
  // "<". Plain blanks collapse, so "  a \n\n b  " loses its leading run and keeps one blank for
  // each later run, whereas two "&nbsp;" stay two blanks.
  const Conversion cases[] = {
      {"two div blocks give two lines", "<div>one</div><div>two</div>", "one\ntwo"},
      {"one div gives no line break", "<div>one</div>", "one"},
      {"div after other tags adds nothing", "<b>x</b><div>y</div>", "xy"},
      {"br", "a<br>b<BR/>c", "a\nb\nc"},
      {"p separates paragraphs", "<p>a</p><p>b</p>", "a\n\nb"},
      {"quoted link target in parentheses", "<a href=\"http://x.example/\">site</a> end",
       "site (http://x.example/) end"},
      {"unquoted link target", "<A HREF=page.html target=_top>go</A>", "go (page.html)"},
      {"link without closing tag adds nothing", "<a href='http://x.example/'>site", "site"},
      {"link without href adds nothing", "<a name=top>top</a>", "top"},
      {"ordered list is numbered", "<ol><li>a<li>b<li>c</ol>", "\n\n1. a\n2. b\n3. c\n"},
      {"unordered list is starred", "<ul><li>a</li><li>b</li></ul>", "\n\n* a\n* b\n"},
      {"item outside a list is starred", "<li>x", "\n* x"},
      {"list numbering ends with the list", "<ol><li>a</ol><li>b", "\n\n1. a\n\n* b"},
      {"a link tag begins with li", "<link rel=stylesheet href=s.css>x", "\n* x"},
      {"hr", "a<hr>b", "a\n" + kRule + "\n\nb"},
      {"style dropped", "a<style>p { color: red }</style>b", "ab"},
      {"nested script dropped", "a<script>x<script>y</script>z</script>b", "ab"},
      {"style inside script counts separately", "a<script><style></script>x</style>b", "ab"},
      {"pre keeps blanks and line breaks", "x<pre>  a\r\n  b</pre>y", "x\n  a\n  b\ny"},
      {"pre does not decode while scanning", "<pre>&copy;</pre>", "\u00A9\n"},
      {"nested pre", "<pre>a<pre>b</pre>c</pre>d", "a\nb\nc\nd"},
      {"scanned entities", "&lt;b&gt; &quot;q&quot; &copy; &REG; x&shy;y", "<b> \"q\" (C) (R) x-y"},
      {"nbsp gives blanks", "a&nbsp;&nbsp;b", "a  b"},
      {"escaped entity decodes twice", "&amp;lt;", "<"},
      {"final pass entities are UTF-8", "&pound;5 &cent; &yen;", "\u00A3" "5 \u00A2 \u00A5"},
      {"ampersand run that is no entity stays", "AT&T x", "AT&T x"},
      {"numeric reference stays", "&#169;", "&#169;"},
      {"white space collapses", "  a \n\n b  ", "a b "},
      {"line feed becomes a blank", "a\nb\r\nc", "a b c"},
      {"tag without closing bracket runs to the end", "a<b c", "a"},
      {"quoted bracket stays inside the tag", "<p title=\"x>y\">t", "t"},
      {"unclosed comment runs to the end", "a<!-- b <p>c", "a"},
      {"comment dropped", "a<!-- <br> -->b", "ab"},
      // The words of a comment are no tag, in any of the three modes.
      {"comment naming pre", "a<!-- preheader -->b&amp;c  d", "ab&c d"},
      {"comment naming script", "a<!--script-->b", "ab"},
      {"comment naming a list item or break", "a<!-- list --><!--br-->b", "ab"},
      {"comment between two divs", "<div>a</div><!-- next --><div>b</div>", "a\nb"},
      {"comment keeps the pending link", "<a href=x>l<!-- a --></a>", "l (x)"},
      {"comment in pre", "<pre>a<!-- /pre -->b</pre>c", "ab\nc"},
      {"comment in script", "<script>x<!-- script -->y</script>z", "z"},
      {"unclosed closing link tag", "<a href=x>l</a", "l (x)"},
      {"lone ampersand and bracket", "& < >", "& "},
      {"empty", "", ""},
  };
  // EXPECT rather than ASSERT, so one failing row doesn't hide the rows after it.
  for (const Conversion& c : cases) EXPECT_EQ(ToText(c.input), c.expected) << c.name;
}

// A null output is refused with false even though the HTML itself is usable.
TEST(HtmlToText, NeedsAnOutput) { EXPECT_FALSE(HtmlToText("<p>x", nullptr)); }

TEST(HtmlToText, MultiByteTextPassesUnchanged) {
  EXPECT_EQ(ToText("<p>Gr\u00FC\u00DFe \u65E5\u672C</p>"), "Gr\u00FC\u00DFe \u65E5\u672C");
}

TEST(TextToHtml, Table) {
  // Each line break comes out as "<br>" plus CR LF whether the input had LF or CR LF. Only the
  // blank directly after a break becomes "&nbsp;": in "a\n  b" the second blank stays plain.
  const Conversion cases[] = {
      {"CR LF gives one br", "a\r\nb", "a<br>\r\nb"},
      {"LF alone gives one br", "a\nb", "a<br>\r\nb"},
      {"two leading blanks after a break", "a\n  b", "a<br>\r\n&nbsp; b"},
      {"blank after a CR LF break", "a\r\n b", "a<br>\r\n&nbsp;b"},
      {"tab", "\tx", "&nbsp;&nbsp;&nbsp;&nbsp;x"},
      {"angle brackets escaped, ampersand kept", "<b>&amp;", "&lt;b&gt;&amp;"},
      {"lone CR stays", "a\rb", "a\rb"},
  };
  // The third argument picks the form of the result: true gives the bare fragment the table
  // expects, false wraps it in html and body tags, as the check after the loop shows.
  for (const Conversion& c : cases) {
    std::string html;
    EXPECT_TRUE(TextToHtml(c.input, &html, true)) << c.name;
    EXPECT_EQ(html, c.expected) << c.name;
  }
  std::string document;
  EXPECT_TRUE(TextToHtml("x", &document, false));
  EXPECT_EQ(document, "<html><body>x</body></html>");
  EXPECT_FALSE(TextToHtml("x", nullptr, true));
}

// The returned text is the inside of the tag or comment with outer blanks trimmed, and next is the
// index just past the closing bracket. The first tag fills 0 to 15, because the ">" at 11 is
// inside quotes, so next is 16. The note comment starts at 17 and ends at 29, giving 30. An
// unclosed comment runs to the end of the text.
TEST(ReadHtmlTag, TagsAndComments) {
  const std::string html = "<P class='a>b' >x<!-- note -->y<!-->z<!-- open";
  int next = -1;
  EXPECT_EQ(ReadHtmlTag(html, 0, &next), "P class='a>b'");
  EXPECT_EQ(next, 16);
  EXPECT_EQ(ReadHtmlTag(html, 17, &next), "note");
  EXPECT_EQ(next, 30);
  EXPECT_EQ(ReadHtmlTag(html, 31, &next), "");  // "<!-->" closes itself
  EXPECT_EQ(next, 36);
  EXPECT_EQ(ReadHtmlTag(html, 37, &next), "open");
  EXPECT_EQ(next, static_cast<int>(html.size()));
}

TEST(HtmlScanners, OutOfRangePositionsLeaveOutputsAlone) {
  const std::string html = "<b>&lt;</b>";
  // Position 1 lies inside the text but on the "b", so it is neither a "<" nor a "&".
  // ExtractBetween fails there too, although another "<" follows at 7: the opening text must stand
  // exactly at the position and isn't searched for.
  for (int position : {-1, 1, static_cast<int>(html.size()), 1000}) {
    // 77 and "kept" are sentinels: a failed call must write neither output, so a caller's scan
    // position survives it.
    int next = 77;
    EXPECT_EQ(ReadHtmlTag(html, position, &next), "") << position;
    EXPECT_EQ(DecodeHtmlEntity(html, position, &next), "") << position;
    std::string result = "kept";
    EXPECT_FALSE(ExtractBetween(html, position, "<", ">", &result, &next)) << position;
    EXPECT_EQ(result, "kept");
    EXPECT_EQ(next, 77) << position;
  }
  int next = 0;
  std::string result;
  // From here the position is valid and one other argument is at fault in each call: an empty
  // opening text, an empty closing text, a null result, then an opening text that doesn't match.
  EXPECT_FALSE(ExtractBetween(html, 0, "", ">", &result, &next));
  EXPECT_FALSE(ExtractBetween(html, 0, "<", "", &result, &next));
  EXPECT_FALSE(ExtractBetween(html, 0, "<b", ">", nullptr, &next));
  EXPECT_FALSE(ExtractBetween(html, 0, "<i", ">", &result, &next));
}

TEST(ExtractBetween, TrimsAndRunsToTheEnd) {
  std::string result;
  int next = 0;
  // The "]" is at index 5, so next is 6. Without a closing text the call still succeeds, takes the
  // rest and sets next to the length, 5.
  EXPECT_TRUE(ExtractBetween("x[ a ]y", 1, "[", "]", &result, &next));
  EXPECT_EQ(result, "a");
  EXPECT_EQ(next, 6);
  EXPECT_TRUE(ExtractBetween("x[ a ", 1, "[", "]", &result, &next));
  EXPECT_EQ(result, "a");
  EXPECT_EQ(next, 5);
}

TEST(DecodeHtmlEntity, Runs) {
  // next is the index just past the run that begins at 0. It must advance even when the run is
  // returned undecoded, or a scanning loop would stay on the same "&". In "&&copy;" both
  // ampersands belong to one run, which is no known entity, so all 7 characters come back
  // unchanged.
  struct Case {
    std::string text;
    std::string expected;
    int next;
  } cases[] = {
      {"&nbsp;x", " ", 6},
      {"&LT;x", "<", 4},
      {"&amp;lt;", "&amp;", 5},     // the run ends after its first ";"
      {"&T x", "&T", 2},            // the blank ends the run and is not consumed
      {"&&copy;", "&&copy;", 7},
      {"&#169;", "&#169;", 6},
      {"&", "&", 1},
  };
  for (const Case& c : cases) {
    int next = -1;
    EXPECT_EQ(DecodeHtmlEntity(c.text, 0, &next), c.expected) << c.text;
    EXPECT_EQ(next, c.next) << c.text;
  }
}

TEST(ReplaceHtmlEntities, InTableOrder) {
  // The order shows in the first two items: "&amp;" is replaced before "&gt;", so "&amp;gt;" ends
  // as ">", while "&amp;amp;" loses just one layer. Names compare exactly and need their ";", so
  // "&Amp;" and "&lt" stay, as does "&raquo;".
  EXPECT_EQ(ReplaceHtmlEntities("&amp;gt; &amp;amp; &Amp; &lt&gt; &laquo;&not;&raquo;"),
            "> &amp; &Amp; &lt> \u00AB\u00AC&raquo;");
}

TEST(ExtractHref, Forms) {
  // Input is the tag's inside without brackets, the form ReadHtmlTag returns. A quoted value ends
  // at the next quote of the same kind, hence "It", and an unquoted one at white space, including
  // a tab. An empty href and a missing one both give "", so callers can't tell them apart.
  const std::pair<const char*, const char*> cases[] = {
      {"a href=\"X.html\" title=y", "X.html"},
      {"A HREF='It''s'", "It"},
      {"a href=page.html\ttarget=_top", "page.html"},
      {"a href=\"unclosed", "unclosed"},
      {"a href=", ""},
      {"a name=x", ""},
  };
  for (const auto& [tag, href] : cases) EXPECT_EQ(ExtractHref(tag), href) << tag;
}

TEST(FindHtmlTag, FirstMatchingTagSkippingComments) {
  // Two decoys come before the real tag: one inside a comment, one inside a quoted attribute
  // value.
  const std::string html = "<!-- <body> --><p title='<body>'><BODY class=x>text</body>";
  int start = -1;
  int end = -1;
  ASSERT_TRUE(FindHtmlTag(html, "body", &start, &end));
  // end is one past the ">", so end - start is the tag's length. The name matches without regard
  // to case, here and for "/BODY".
  EXPECT_EQ(html.substr(start, end - start), "<BODY class=x>");
  ASSERT_TRUE(FindHtmlTag(html, "/BODY", &start, &end));
  EXPECT_EQ(end, static_cast<int>(html.size()));
  EXPECT_FALSE(FindHtmlTag(html, "head", &start, &end));
  // A comment whose words begin with the name is no tag.
  ASSERT_TRUE(FindHtmlTag("<!-- body starts --><body>", "body", &start, &end));
  // The comment takes 20 characters, 0 to 19, so the real tag starts at 20.
  EXPECT_EQ(start, 20);
  EXPECT_FALSE(FindHtmlTag(html, "body", nullptr, &end));
  EXPECT_FALSE(FindHtmlTag("", "body", &start, &end));
}

}  // namespace
