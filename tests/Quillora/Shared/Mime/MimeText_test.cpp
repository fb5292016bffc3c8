// Text parts: the choice of transfer encoding, decoding (with charset conversion to
// UTF-8), appending, and joining two texts.
#include "Quillora/Shared/Mime/MimeText.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A default part writes just its two headers and the blank line that ends them. In the cases
// below, SetBody chooses both the transfer encoding and the charset from the text it is given.
TEST(CMimeText, NewPartAndEncodingChoice)
{
    CMimeText part;
    EXPECT_EQ(part.ToString(), "Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\n");

    struct Case
    {
        const char *name;
        std::string text;
        std::string encoding;
        std::string contentType;
    };
    // Long lines and 8-bit letters each lead to quoted-printable on their own: a longest line of
    // 71 characters stays 7bit, one of 72 does not. Only the 8-bit text gains a charset.
    const std::vector<Case> cases = {
        {"71-character line", std::string(71, 'a') + "\r\nshort", "7bit", "text/plain"},
        {"72-character line", std::string(72, 'a'), "quoted-printable", "text/plain"},
        {"8-bit letter", "caf\xC3\xA9", "quoted-printable", "text/plain; charset=utf-8"},
        {"empty", "", "7bit", "text/plain"},
    };
    for (const auto &c : cases) {
        CMimeText text;
        text.SetBody(c.text);
        EXPECT_EQ(text.GetHeader("Content-Transfer-Encoding"), c.encoding) << c.name;
        EXPECT_EQ(text.GetHeader("Content-Type"), c.contentType) << c.name;
        std::string expected = c.text;
        // GetBody returns LF line ends even where SetBody was given CR LF, so the expectation
        // drops the CR of each pair and keeps its LF.
        for (size_t p; (p = expected.find("\r\n")) != std::string::npos;)
            expected.erase(p, 1);
        EXPECT_EQ(text.GetBody(), expected) << c.name;
    }

    // SetBody takes UTF-8, so the parsed iso-8859-1 label has to give way: under it, C3 A9 would
    // read as two letters instead of one.
    CMimeText latin;
    latin.ParseHeader("Content-Type: text/html; charset=\"iso-8859-1\"\n");
    latin.SetBody("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(latin.GetHeader("Content-Type"), "text/html; charset=utf-8");
}

TEST(CMimeText, DecodesByTransferEncodingAndCharset)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string body;
    };
    // "YQBi" codes the bytes 'a', NUL, 'b', and the body ends before the NUL. "=E9" takes two
    // steps: first to the Latin-1 byte E9, then to C3 A9 in UTF-8.
    const std::vector<Case> cases = {
        {"base64 in capitals", "Content-Transfer-Encoding: BASE64\n\naGVsbG8=", "hello"},
        {"base64 stops at NUL", "Content-Transfer-Encoding: base64\n\nYQBi", "a"},
        {"quoted-printable", "Content-Transfer-Encoding: quoted-printable\n\na=3Db=\nc", "a=bc"},
        {"unknown encoding stays", "Content-Transfer-Encoding: x-uuencode\n\na=3D", "a=3D"},
        {"no encoding stays", "\na=3D", "a=3D"},
        {"latin-1 converted", "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: "
                              "quoted-printable\n\ncaf=E9",
         "caf\xC3\xA9"},
        {"unknown charset kept", "Content-Type: text/plain; charset=x-nothing\n\ncaf\xE9", "caf\xE9"},
    };
    for (const auto &c : cases) {
        CMimeText part;
        part.Parse(c.text);
        EXPECT_EQ(part.GetBody(), c.body) << c.name;
    }
}

TEST(CMimeText, AppendPrependAndTransform)
{
    CMimeText part;
    part.SetBody("middle");
    part.AppendBody("\xC3\xA9nd");
    part.PrependBody("start ");
    // Appending and prepending do not choose the encoding anew: the 7bit that SetBody picked for
    // "middle" is still there after an 8-bit letter was added.
    EXPECT_EQ(part.GetHeader("Content-Transfer-Encoding"), "7bit");
    part.SetHeader("Content-Transfer-Encoding", "quoted-printable");
    EXPECT_EQ(part.GetBody(), "start middle\xC3\xA9nd");

    CMimeText html;
    html.SetContentType("text/html");
    html.SetBody("<p>x</p>");
    bool sawHtml = false;
    // The callback edits the decoded text in place. The result is stored with a fresh choice of
    // encoding, so the added letter turns 7bit into quoted-printable.
    html.TransformBody([&](std::string &text, bool isHtml) {
        sawHtml = isHtml;
        text += "\xC3\xA9";
    });
    EXPECT_TRUE(sawHtml);
    EXPECT_EQ(html.GetBody(), "<p>x</p>\xC3\xA9");
    EXPECT_EQ(html.GetHeader("Content-Transfer-Encoding"), "quoted-printable");

    // A received text in a charset that is not ASCII-compatible comes back the same after
    // a transform, although the new ASCII text needs no 8-bit charset.
    CMimeText wide;
    // The base64 holds the bytes 00 48 00 69, which is "Hi" in UTF-16BE.
    wide.Parse("Content-Type: text/plain; charset=\"utf-16be\"\nContent-Transfer-Encoding: base64\n\nAEgAaQ==");
    ASSERT_EQ(wide.GetBody(), "Hi");
    wide.TransformBody([](std::string &, bool) {});
    EXPECT_EQ(wide.GetBody(), "Hi");
    EXPECT_EQ(wide.GetHeader("Content-Type"), "text/plain; charset=utf-8");
}

TEST(CMimeText, MergeJoinsTextsOfTheSameSubtypeOnly)
{
    CMimeEntityPtr plain1(new CMimeText), plain2(new CMimeText), html(new CMimeText);
    plain1->SetBody("one");
    plain2->SetBody("two");
    html->SetContentType("text/html");
    html->SetBody("<b>x</b>");
    // Refusing a merge must also leave the target alone: the joined text checked below still
    // starts with "one" and holds nothing of the html.
    EXPECT_FALSE(plain1->Merge(html));
    ASSERT_TRUE(plain1->Merge(plain2));
    EXPECT_EQ(plain1->GetBody(), "one\n" + std::string(80, '-') + "\n\ntwo");
    EXPECT_EQ(plain2->GetBody(), "two");

    CMimeEntityPtr html2(new CMimeText);
    html2->SetContentType("text/html");
    html2->SetBody("<i>y</i>");
    ASSERT_TRUE(html->Merge(html2));
    EXPECT_EQ(html->GetBody(), "<b>x</b>\n<br>\n<hr>\n<i>y</i>");

    // A part that is not text is an ordinary refusal and returns false, while a null pointer is an
    // error and throws.
    CMimeEntityPtr notText(new CMimeEntity);
    EXPECT_FALSE(plain1->Merge(notText));
    EXPECT_THROW(plain1->Merge(CMimeEntityPtr()), CVekException);
}

} // namespace
