// HTML to plain text and plain text to HTML, and the small HTML scanners under them.
//
// Outgoing messages are edited as HTML and sent with a plain-text alternative; plain
// texts become HTML for HTML messages. The scanners read tags, comments, links and
// entities at a position. Nothing here fails on malformed HTML: a tag without ">" or an
// unclosed comment simply runs to the end of the text. Texts are UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

// The plain text of an HTML text; comments are dropped whole, whatever words they hold.
// False only when text is null.
bool HtmlToText(std::string_view html, std::string* text);

// Tabs become four "&nbsp;", a blank after a line feed becomes "&nbsp;", "<" and ">" are
// escaped ("&" is left as it is, so entities typed in the text stay entities), and each
// line break (CR LF or LF) becomes "<br>" CR LF. Without fragment the result is wrapped
// in "<html><body>" ... "</body></html>". False only when html is null.
bool TextToHtml(std::string_view text, std::string* html, bool fragment);

// The first tag whose text (ReadHtmlTag) begins with name, case folded: the position of
// its "<" and the position after its ">"; comments are no tags. False when there is none
// or an output is null.
bool FindHtmlTag(std::string_view html, std::string_view name, int* start, int* end);

// The tag at position, which must hold "<": a comment's inner text, or the text between
// "<" and the first ">" outside quotes; trimmed. next is set after the tag (or to the end
// of the text). Anything else at position: "" and next untouched.
std::string ReadHtmlTag(std::string_view html, int position, int* next);

// When the text at position begins with startMark: the text after it up to the first
// endMark found from position (or the end of the text), trimmed, and next after the end
// mark (or the text's length). False, writing nothing, otherwise or for an empty mark.
bool ExtractBetween(std::string_view text, int position, std::string_view startMark,
                    std::string_view endMark, std::string* result, int* next);

// The value of href= in a tag's text (case kept); "" without one.
std::string ExtractHref(std::string_view tag);

// The replacement of the "&" run at position: a blank, "<", ">", "\"", "-", "(C)" or
// "(R)" for nbsp, lt, gt, quot, shy, copy and reg (any case); any other run comes back as
// it stands. next is set after the run, which ends after its first ";" or before the
// first character that is not a letter, digit, "#", "&" or ";". Without "&" at position:
// "" and next untouched.
std::string DecodeHtmlEntity(std::string_view text, int position, int* next);

// Every &name; of the named entities amp, brvbar, cent, copy, curren, gt, iexcl, laquo,
// lt, nbsp (a blank), not, ordf, pound, quot, reg, sect, shy, uml and yen replaced by its
// character (UTF-8), one name after the other in that order.
std::string ReplaceHtmlEntities(std::string text);
