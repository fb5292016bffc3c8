// The HTML document: loading, listing pictures and style sheets, changing and writing.
#include "Quillora/Shared/Utility/HtmlPage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/HtmlText.h"
#include "Quillora/Shared/Utility/LastError.h"

namespace {

// Takes CHtmlPage from Load through the lists of pictures and style sheets and their setters to
// GetHtml, mostly by comparing the written HTML with expected text. Writing tidies the markup, so
// exact comparisons use an earlier written form or a spelled-out result, not the raw input.
// Repeated and ElementWithAttributes build the huge pages that test which loads are refused. A
// refused call returns false and leaves a text as the last error.
const char kPage[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\"><head><title>T&amp;C</title>\n"
    "<link rel=\"stylesheet\" href=\"css/main.css\">\n"
    "<style>p > b { color: red }</style>\n"
    "<link rel=\"Alternate StyleSheet\" href=\"alt.css\"><link rel=\"icon\" href=\"i.ico\">\n"
    "</head><body class=\"mail\">\n"
    "<p>Hello&nbsp;there, &lt;friend&gt; AT&amp;T</p>\n"
    "<img src=\"pics/a b.png?x=1&amp;y=2\" alt=\"A &quot;quoted&quot; one\">\n"
    "<div><IMG SRC=\"file:///tmp/b.gif\"><input type=checkbox checked></div>\n"
    "<script>if (a < b && c) {}</script><!-- kept comment -->\n"
    "</body></html>\n";

// Uses EXPECT because the fatal ASSERT cannot stand in a function that returns a value. After a
// failure the test goes on with whatever html holds.
std::string Written(const CHtmlPage& page) {
  std::string html;
  EXPECT_TRUE(page.GetHtml(&html)) << GetLastErrorText();
  return html;
}

std::string TextOf(const std::string& html) {
  std::string text;
  HtmlToText(html, &text);
  return text;
}

TEST(HtmlPage, ListsChangesAndWritesBackNothingElse) {
  CHtmlPage page;
  ASSERT_TRUE(page.Load(kPage)) << GetLastErrorText();
  // The baseline is the page as written, not kPage: writing alone turns type=checkbox into
  // type="checkbox", and such differences would hide the two edits made below.
  const std::string original = Written(page);

  std::vector<CHtmlImage> images;
  ASSERT_TRUE(page.GetImages(&images));
  ASSERT_EQ(images.size(), 2u);
  std::string src;
  ASSERT_TRUE(images[0].GetSrc(&src));
  EXPECT_EQ(src, "pics/a b.png?x=1&y=2");  // relative and unescaped, as written
  ASSERT_TRUE(images[1].GetSrc(&src));
  EXPECT_EQ(src, "file:///tmp/b.gif");

  std::vector<CHtmlStyleSheet> sheets;
  ASSERT_TRUE(page.GetStyleSheets(&sheets));
  // Both stylesheet links and the style block count, in document order. The rel value is matched
  // by word and without regard to case, so "Alternate StyleSheet" is listed and "icon" is not.
  ASSERT_EQ(sheets.size(), 3u);
  std::string href;
  EXPECT_TRUE(sheets[0].GetHref(&href));
  EXPECT_EQ(href, "css/main.css");
  EXPECT_TRUE(sheets[1].IsStyleBlock());
  // A style block has no address: the getter succeeds and replaces the old value with an empty
  // text, while the setter refuses.
  EXPECT_TRUE(sheets[1].GetHref(&href));
  EXPECT_EQ(href, "");
  EXPECT_FALSE(sheets[1].SetHref("x.css"));
  EXPECT_TRUE(sheets[2].GetHref(&href));
  EXPECT_EQ(href, "alt.css");

  // Values go in and come out unescaped; the bare ampersand becomes an entity only in the written
  // page.
  ASSERT_TRUE(images[0].SetSrc("cid:part1&2"));
  ASSERT_TRUE(sheets[0].SetHref("cid:sheet"));
  const std::string changed = Written(page);

  CHtmlPage reloaded;
  ASSERT_TRUE(reloaded.Load(changed));
  // Written HTML is stable: loading it and writing it again gives the same bytes.
  EXPECT_EQ(Written(reloaded), changed);
  ASSERT_TRUE(reloaded.GetImages(&images));
  ASSERT_TRUE(images[0].GetSrc(&src));
  EXPECT_EQ(src, "cid:part1&2");

  std::string expected = original;
  const std::string oldSrc = "src=\"pics/a b.png?x=1&amp;y=2\"";
  const std::string oldHref = "href=\"css/main.css\"";
  // Stops the test before replace, which would throw if the text were not found.
  ASSERT_NE(expected.find(oldSrc), std::string::npos) << expected;
  ASSERT_NE(expected.find(oldHref), std::string::npos) << expected;
  expected.replace(expected.find(oldSrc), oldSrc.size(), "src=\"cid:part1&amp;2\"");
  expected.replace(expected.find(oldHref), oldHref.size(), "href=\"cid:sheet\"");
  EXPECT_EQ(changed, expected);
}

TEST(HtmlPage, WrittenPageKeepsItsTextAndMarkup) {
  CHtmlPage page;
  ASSERT_TRUE(page.Load(kPage));
  const std::string html = Written(page);
  // Output begins at the html element; the DOCTYPE of the input is not written.
  EXPECT_EQ(html.rfind("<html lang=\"en\">", 0), 0u) << html;
  EXPECT_EQ(html.substr(html.size() - 7), "</html>");
  // Entities stay entities in text and attributes, but script and style contents stay unescaped,
  // since escaping "<" or "&&" there would change the code.
  for (const char* piece : {"Hello&nbsp;there, &lt;friend&gt; AT&amp;T", "<input type=\"checkbox\" checked=\"checked\">",
                            "alt=\"A &quot;quoted&quot; one\"", "<script>if (a < b && c) {}</script>",
                            "<!-- kept comment -->", "<style>p > b { color: red }</style>"}) {
    EXPECT_NE(html.find(piece), std::string::npos) << piece << "\n" << html;
  }
  EXPECT_EQ(TextOf(html), TextOf(kPage));
}

TEST(HtmlPage, BrokenHtmlIsRepaired) {
  CHtmlPage page;
  ASSERT_TRUE(page.Load("<p>unclosed <b>bold <img src=a.png><table><tr><td>cell</p></div></i>"
                        "<img src='b.png' <img src=c.png>&bogus; <a href=\"x"));
  std::vector<CHtmlImage> images;
  ASSERT_TRUE(page.GetImages(&images));
  // The count is a lower bound because the run-on img tag can be repaired in more than one way;
  // only the first picture is certain.
  ASSERT_GE(images.size(), 2u);
  std::string src;
  ASSERT_TRUE(images[0].GetSrc(&src));
  EXPECT_EQ(src, "a.png");
  const std::string html = Written(page);
  EXPECT_EQ(html.rfind("<html>", 0), 0u) << html;
  EXPECT_NE(html.find("cell"), std::string::npos) << html;
  CHtmlPage again;
  ASSERT_TRUE(again.Load(html));
  EXPECT_EQ(Written(again), html);
}

TEST(HtmlPage, FragmentGetsADocument) {
  CHtmlPage page;
  ASSERT_TRUE(page.Load("<img src=\"pics/a.png\">Hi&nbsp;there<br>x"));
  EXPECT_EQ(Written(page), "<html><body><img src=\"pics/a.png\">Hi&nbsp;there<br>x</body></html>");
  // Loading again replaces the earlier document, and an empty text gives an empty page, not a
  // failure.
  ASSERT_TRUE(page.Load(""));
  EXPECT_EQ(Written(page), "<html><body></body></html>");
  ASSERT_TRUE(page.Load("<!-- only a comment -->"));
  EXPECT_EQ(Written(page).rfind("<html>", 0), 0u);
}

TEST(HtmlPage, KeepsTheBytesWhateverCharsetTheyDeclare) {
  // Texts are UTF-8 throughout; a declared charset must not make the page convert them,
  // and a stray byte that is not UTF-8 stays as it is.
  CHtmlPage page;
  // The literal is split before "e" because a hex escape takes every hex digit that follows:
  // "\x9Fe" would be read as one oversized character.
  ASSERT_TRUE(page.Load("<meta charset=iso-8859-1><p>Gr\xC3\xBC\xC3\x9F" "e \xE4</p>"));
  const std::string html = Written(page);
  EXPECT_NE(html.find("<p>Gr\xC3\xBC\xC3\x9F" "e \xE4</p>"), std::string::npos) << html;
}

TEST(HtmlPage, DeepNestingKeepsItsTextAndTheStack) {
  std::string html;
  // None of these tags is closed, so the tree could become very deep, and code that recursed once
  // per level could exhaust the stack.
  for (int i = 0; i < 100000; ++i) html += "<font>";
  html += "deep";
  CHtmlPage page;
  ASSERT_TRUE(page.Load(html));
  EXPECT_NE(Written(page).find("deep"), std::string::npos);
}

std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(HtmlPage, RunawayParseIsRefusedAndDeepOldMailIsNot) {
  // Every stray end tag makes the parser walk all open elements: nested deeply enough,
  // a page of a few hundred KB would take seconds and grow with the square of its size.
  CHtmlPage page;
  ClearLastErrorText();
  // 60,000 end tags times 60,000 open elements make 3.6 billion steps. The old mail below has
  // about 10,000 end tags over 3,000 elements, some 30 million, and must pass.
  EXPECT_FALSE(page.Load(Repeated("<font>", 60000) + Repeated("</b>", 60000)));
  EXPECT_FALSE(page.IsLoaded());
  EXPECT_NE(GetLastErrorText().find("An internal error has occurred"), std::string::npos);
  // Old mail: thousands of unclosed <font> tags and stray end tags all through it.
  ASSERT_TRUE(page.Load(Repeated("<font>", 3000) + Repeated("x</b><p>y&bogus</i>", 5000) + "end"))
      << GetLastErrorText();
  // The same object loads again after a refusal. The unknown entity keeps its name with the
  // ampersand escaped, and "end" follows directly because the stray end tag is dropped.
  EXPECT_NE(Written(page).find("y&amp;bogusend"), std::string::npos);
}

std::string ElementWithAttributes(int count, const std::string& prefix) {
  std::string html = "<p";
  // The number makes each name distinct, so that none is merely a repeat of an earlier attribute.
  for (int i = 0; i < count; ++i) html += " " + prefix + std::to_string(i) + "=v";
  return html + ">x</p>";
}

TEST(HtmlPage, AnElementWithMassesOfAttributesIsRefusedLikeOtherRunawayPages) {
  // The parser compares each attribute with every earlier one of its element: 100,000
  // of them took half a minute.
  CHtmlPage page;
  // Only fetches the text of a known refusal, to compare with the one for attributes.
  ASSERT_TRUE(page.Load(Repeated("<font>", 60000) + Repeated("</b>", 60000)) == false);
  const std::string runaway = GetLastErrorText();
  // Without this the old text would satisfy the comparison even if the next refusal set none.
  ClearLastErrorText();
  EXPECT_FALSE(page.Load(ElementWithAttributes(100000, "a")));
  EXPECT_FALSE(page.IsLoaded());
  EXPECT_EQ(GetLastErrorText(), runaway);
  // Quoted values that hold ">" and blanks do not hide attributes from the count.
  EXPECT_FALSE(page.Load("<p x=\"a > b\" y='c > d'" + ElementWithAttributes(100000, "a").substr(2)));
  // Inside a script or a comment nothing is an attribute; many ordinary elements pass.
  std::string script = "<script>if (a<b" + Repeated(" c", 100000) + ") {}</script>";
  ASSERT_TRUE(page.Load(script + "<!--<p" + Repeated(" d", 100000) + "-->")) << GetLastErrorText();
  // 3,000 elements of 40 make 120,000 attributes, more than the refused element has: the number
  // within one element matters, not the total.
  ASSERT_TRUE(page.Load(Repeated(ElementWithAttributes(40, "b"), 3000))) << GetLastErrorText();
}

TEST(HtmlPage, RepeatedIdentifiersAreCountedNotPrinted) {
  // libxml2 reports each repeated id (and name of an <a>) as a validity error, printed
  // to standard error unless it is handled: one page printed 17 MB of them.
  std::fflush(stderr);
  const int saved = ::dup(2);
  char path[] = "/tmp/htmlpage-stderr-XXXXXX";
  const int capture = ::mkstemp(path);
  ASSERT_GE(capture, 0);
  ::dup2(capture, 2);
  CHtmlPage page;
  const bool loaded = page.Load(Repeated("<p id=same name=same><a name=n id=i>x</a>", 500));
  // Flushed while descriptor 2 still points at the capture file, so that pending output is counted
  // there.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // Seeking to the end returns the file's size, which is the number of bytes printed.
  const off_t printed = ::lseek(capture, 0, SEEK_END);
  ::close(capture);
  ::unlink(path);
  EXPECT_TRUE(loaded) << GetLastErrorText();
  EXPECT_EQ(printed, 0);
}

TEST(HtmlPage, WithoutDocumentReportsAnInternalError) {
  CHtmlPage page;
  ClearLastErrorText();
  std::string html = "kept";
  EXPECT_FALSE(page.GetHtml(&html));
  // A failed call leaves the output string as it was.
  EXPECT_EQ(html, "kept");
  EXPECT_NE(GetLastErrorText().find("An internal error has occurred"), std::string::npos);
  std::vector<CHtmlImage> images;
  EXPECT_FALSE(page.GetImages(&images));
  std::vector<CHtmlStyleSheet> sheets;
  EXPECT_FALSE(page.GetStyleSheets(&sheets));
}

TEST(HtmlPage, ElementsOutliveTheirPage) {
  std::vector<CHtmlImage> images;
  {
    CHtmlPage page;
    ASSERT_TRUE(page.Load("<img src=a.png>"));
    ASSERT_TRUE(page.GetImages(&images));
    // The listed picture first loses its place to a new document and then the page itself goes; it
    // must keep what it needs alive through both.
    ASSERT_TRUE(page.Load("<p>other"));
  }
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].SetSrc("b.png"));
  EXPECT_EQ(images[0].GetOuterHtml(), "<img src=\"b.png\">");
}

}  // namespace
