// Message body operations: the shapes SetBody, AppendToBody, PrependToBody,
// ConvertToPlainText and EmbedImage leave behind, and pictures written out again.
#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MessageBody.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

// Checks what the body and picture operations do to a message's part tree, its body text and the
// files written out. Most tests parse a small message, apply one operation and compare DumpTree's
// indented listing of the parts with the expected shape. An operation may replace the root part,
// so ExpectRootFields then checks that From, To and Subject are still on the new root. These
// header lines stop short of the closing empty line, which lets a test add Content-Type fields
// before it ends the block.
const char *const kHeaders = "From: Ann <ann@example.com>\nTo: bob@example.com\nSubject: Hello\n";

// Parse's result is not checked here, so text that fails to parse shows up only in the caller's
// own expectations.
CMimeMessage Parsed(const std::string &text)
{
    CMimeMessage message;
    message.Parse(text);
    return message;
}

// With no Content-Type field the part counts as text/plain. The line feed added after the body is
// trimmed by parsing, so trees show "[Plain body]" with nothing behind it.
CMimeMessage PlainMessage(const std::string &body = "Plain body")
{
    return Parsed(std::string(kHeaders) + "\n" + body + "\n");
}

// Goes through SetBody, so the root is a multipart/alternative holding a plain form and the HTML,
// not a bare text/html part. Tests that need a bare HTML root parse one themselves.
CMimeMessage HtmlMessage(const std::string &html)
{
    CMimeMessage message = PlainMessage();
    message.SetBody(html, true);
    return message;
}

// The values repeat those in kHeaders, so the two must change together.
void ExpectRootFields(const CMimeMessage &message)
{
    EXPECT_EQ(message.GetFrom(), "Ann <ann@example.com>");
    EXPECT_EQ(message.GetTo(), "bob@example.com");
    EXPECT_EQ(message.GetSubject(), "Hello");
}

// The old "Plain body" must vanish: the plain part is made anew from the HTML, so "<p>Hi</p>"
// gives "Hi". With both forms present, GetBody returns the HTML one.
TEST(SetBody, HtmlOnPlainMessageMakesAnAlternativeThatKeepsTheRootFields)
{
    CMimeMessage message = PlainMessage();
    message.SetBody("<p>Hi</p>", true);
    EXPECT_EQ(DumpTree(message.GetRoot()), "alternative multipart/alternative\n"
                                           "  text text/plain [Hi]\n"
                                           "  text text/html [<p>Hi</p>]\n");
    ExpectRootFields(message);
    EXPECT_FALSE(message.IsPlainText());
    EXPECT_EQ(message.GetBody(), "<p>Hi</p>");
}

// Both children of the alternative go and the root becomes a single text part, with no container
// left around one child.
TEST(SetBody, PlainTextOnAlternativeGivesOnePlainRoot)
{
    CMimeMessage message = HtmlMessage("<p>Hi</p>");
    message.SetBody("Now plain", false);
    EXPECT_EQ(DumpTree(message.GetRoot()), "text text/plain [Now plain]\n");
    ExpectRootFields(message);
    EXPECT_TRUE(message.IsPlainText());
}

// The root itself is the attachment here, so it has to move down one level to make room for the
// text. Its content fields go with it while the address fields stay on the new root.
TEST(SetBody, OnAnAttachmentRootMakesAMixedRootWithTheText)
{
    CMimeMessage message = Parsed(std::string(kHeaders) +
                                  "Content-Type: application/pdf\nContent-Disposition: attachment; filename=\"a.pdf\"\n"
                                  "Content-Transfer-Encoding: base64\n\nQUJD\n");
    message.SetBody("See attached", false);
    EXPECT_EQ(DumpTree(message.GetRoot()), "mixed multipart/mixed\n"
                                           "  text text/plain [See attached]\n"
                                           "  attachment application/pdf\n");
    ExpectRootFields(message);
    const auto *mixed = dynamic_cast<const CMimeMultipart *>(message.GetRoot().Get());
    // Stops the test before the cast result is used if the root is not a multipart.
    ASSERT_NE(mixed, nullptr);
    // Part 1 is the attachment, behind the text. A missing field reads as an empty string, so this
    // shows that From was not carried down with the part.
    EXPECT_EQ(mixed->GetPart(1)->GetHeader("From"), "");
}

// Covers the pairings of message format and footer format. Plain text going into HTML is escaped
// and joined with a <BR>, while HTML added to a plain message turns the whole body into HTML, with
// the old text wrapped in html and body tags.
TEST(AppendToBody, TableOfShapes)
{
    struct Case
    {
        const char *name;
        // Selects the starting message: HtmlMessage when true, PlainMessage when false.
        bool htmlMessage;
        const char *text;
        // Describes the format of the footer, not that of the message it is added to.
        bool textIsHtml;
        const char *expectedBody;
        bool expectedPlain;
    };
    const Case cases[] = {
        {"plain footer on HTML goes before </body>", true, "Bye <now>", false,
         "<html><body>Hi<BR>\nBye &lt;now&gt;</body></html>", false},
        {"plain footer on plain text", false, "Bye", false, "Plain body\nBye", true},
        {"HTML footer on plain text makes it HTML", false, "<b>Bye</b>", true,
         "<html><body>Plain body<BR>\n<b>Bye</b></body></html>", false},
        {"HTML without a body tag gets the footer at its end", true, "<i>x</i>", true, "<p>Hi</p><BR>\n<i>x</i>",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The HTML source depends on the row's name: a name containing "without" gets "<p>Hi</p>",
        // other HTML rows get a document with a body tag. Renaming a row can therefore change its
        // input.
        CMimeMessage message = c.htmlMessage ? HtmlMessage(std::string(c.name).find("without") != std::string::npos
                                                                ? "<p>Hi</p>"
                                                                : "<html><body>Hi</body></html>")
                                             : PlainMessage();
        message.AppendToBody(c.text, c.textIsHtml);
        EXPECT_EQ(message.GetBody(), c.expectedBody);
        EXPECT_EQ(message.IsPlainText(), c.expectedPlain);
        ExpectRootFields(message);
    }
}

// The insertion point is behind the whole opening tag, attributes included, so the bgcolor tag
// must come through unbroken. With no body tag the text goes in front of everything.
TEST(PrependToBody, AfterTheBodyTagOrInFrontOfEverything)
{
    CMimeMessage withTag = HtmlMessage("<html><body bgcolor=\"white\">Hi</body></html>");
    withTag.PrependToBody("Top", false);
    EXPECT_EQ(withTag.GetBody(), "<html><body bgcolor=\"white\">Top<BR>\nHi</body></html>");

    CMimeMessage withoutTag = HtmlMessage("<p>Hi</p>");
    withoutTag.PrependToBody("<b>Top</b>", true);
    EXPECT_EQ(withoutTag.GetBody(), "<b>Top</b><BR>\n<p>Hi</p>");

    CMimeMessage plain = PlainMessage();
    plain.PrependToBody("Header line", false);
    // The bar in the dump stands where the new line and the old body meet.
    EXPECT_EQ(DumpTree(plain.GetRoot()), "text text/plain [Header line|Plain body]\n");
}

TEST(GetPlainText, ConvertedFromHtmlOnlyAndThePlainFormWhenBothExist)
{
    CMimeMessage htmlOnly = Parsed(std::string(kHeaders) + "Content-Type: text/html\n\n<p>Only html</p>\n");
    // Only the presence of the words is checked, which leaves the white space around converted
    // text open.
    EXPECT_EQ(htmlOnly.GetPlainText().find("Only html") != std::string::npos, true);
    CMimeMessage both = Parsed(std::string(kHeaders) +
                               "Content-Type: multipart/alternative; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n"
                               "The plain form\n--b\nContent-Type: text/html\n\n<p>The html form</p>\n--b--\n");
    // Converting the HTML part would give "The html form", so this result proves that the existing
    // plain part was used.
    EXPECT_EQ(both.GetPlainText(), "The plain form");
}

TEST(ConvertToPlainText, TableOfRoots)
{
    // The outer boundary "m" holds an alternative with its own boundary "a", followed by an
    // attachment. After conversion the text must sit directly under the mixed root, with the
    // alternative gone.
    const std::string mixedWithAlternative =
        std::string(kHeaders) +
        "Content-Type: multipart/mixed; boundary=\"m\"\n\n--m\nContent-Type: multipart/alternative; boundary=\"a\"\n\n"
        "--a\nContent-Type: text/plain\n\nPlain form\n--a\nContent-Type: text/html\n\n<p>Html form</p>\n--a--\n"
        "--m\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"a.pdf\"\n"
        "Content-Transfer-Encoding: base64\n\nQUJD\n--m--\n";
    struct Case
    {
        const char *name;
        std::string text;
        bool result;
        // Null means that the tree is not compared, only the result and the root fields.
        const char *shape;
    };
    // Rows hold message text, so those built with ToString are also written and parsed again
    // before conversion. An existing plain form wins over converted HTML, which is why the mixed
    // row expects "Plain form". An attachment root has no text to convert and gives false.
    const Case cases[] = {
        {"plain stays", PlainMessage().ToString(), true, "text text/plain [Plain body]\n"},
        {"html root", std::string(kHeaders) + "Content-Type: text/html\n\n<p>Html</p>\n", true,
         "text text/plain [Html]\n"},
        {"alternative root", HtmlMessage("<p>Hi</p>").ToString(), true, "text text/plain [Hi]\n"},
        {"mixed keeps the attachments", mixedWithAlternative, true,
         "mixed multipart/mixed\n  text text/plain [Plain form]\n  attachment application/pdf\n"},
        {"attachment root", std::string(kHeaders) + "Content-Type: image/png\nContent-Disposition: attachment\n\nx\n",
         false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CMimeMessage message = Parsed(c.text);
        EXPECT_EQ(message.ConvertToPlainText(), c.result);
        if (c.shape != nullptr) {
            EXPECT_EQ(DumpTree(message.GetRoot()), c.shape);
        }
        ExpectRootFields(message);
    }
}

// The first picture wraps the text root in a multipart/related, and the second must join that
// container instead of nesting another one around it.
TEST(EmbedImage, TwoPicturesOnAPlainMessageShareOneRelatedContainer)
{
    TempFolder folder;
    WriteBytes(folder.File("a.png"), "PNG-A");
    WriteBytes(folder.File("b.gif"), "GIF-B");
    CMimeMessage message = PlainMessage();
    const std::string first = message.EmbedImage(folder.File("a.png"), "image/png");
    const std::string second = message.EmbedImage(folder.File("b.gif"), "image/gif");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 35u);
    EXPECT_EQ(DumpTree(message.GetRoot()), "related multipart/related\n"
                                           "  text text/plain [Plain body]\n"
                                           "  attachment image/png\n"
                                           "  attachment image/gif\n");
    // The type parameter of multipart/related names the content type of its root part, here the
    // plain text.
    EXPECT_NE(message.GetRoot()->GetHeader("Content-Type").find("type=\"text/plain\""), std::string::npos);
    ExpectRootFields(message);
    // Embedded pictures are not counted as attachments, although the dump labels them so.
    EXPECT_EQ(message.GetAttachmentCount(), 0u);
    EXPECT_EQ(message.FindEmbeddedPart(second)->GetContentType(), "image");
    // A file that cannot be read changes nothing.
    const std::string before = message.ToString();
    EXPECT_THROW(message.EmbedImage(folder.File("missing.png"), "image/png"), CVekException);
    // Comparing the whole text form also catches a container or field added before the file turned
    // out to be unreadable.
    EXPECT_EQ(message.ToString(), before);
}

// AddAttachment has already wrapped the alternative in a mixed root. EmbedImage must then wrap
// only the text, not the whole message, so the related part takes the alternative's place in front
// of the document.
TEST(EmbedImage, OnAMixedRootTheRelatedContainerTakesTheTextAndComesFirst)
{
    TempFolder folder;
    WriteBytes(folder.File("a.png"), "PNG-A");
    WriteBytes(folder.File("doc.pdf"), "PDF");
    CMimeMessage message = HtmlMessage("<p>Hi</p>");
    message.AddAttachment(folder.File("doc.pdf"));
    message.EmbedImage(folder.File("a.png"), "image/png");
    EXPECT_EQ(DumpTree(message.GetRoot()), "mixed multipart/mixed\n"
                                           "  related multipart/related\n"
                                           "    alternative multipart/alternative\n"
                                           "      text text/plain [Hi]\n"
                                           "      text text/html [<p>Hi</p>]\n"
                                           "    attachment image/png\n"
                                           "  attachment application/octet-stream\n");
}

// The tree before SetBody is a mixed root with a related part, holding text and picture, followed
// by the document. The text to replace is thus two levels down, and adding a new text beside the
// related part would leave the old one behind.
TEST(SetBody, AMixedRootWhoseTextMovedIntoItsRelatedChildKeepsNoStaleText)
{
    TempFolder folder;
    WriteBytes(folder.File("a.png"), "PNG-A");
    WriteBytes(folder.File("doc.pdf"), "PDF");
    CMimeMessage message = PlainMessage("Old text");
    message.AddAttachment(folder.File("doc.pdf"));
    const std::string id = message.EmbedImage(folder.File("a.png"), "image/png");
    message.SetBody("<p>New <img src=\"cid:" + id + "\"></p>", true);
    const std::string tree = DumpTree(message.GetRoot());
    EXPECT_EQ(tree.find("Old text"), std::string::npos) << tree;
    EXPECT_NE(tree.find("related multipart/related"), std::string::npos) << tree;
    // Zero means that the plain form starts with "New": the picture tag puts no text in front of
    // it.
    EXPECT_EQ(message.GetPlainText().find("New"), 0u);
}

// Saving the same picture twice must not overwrite the first file. The number goes before the
// extension, so "pic.png" is followed by "pic-2.png".
TEST(SaveEmbeddedImage, WritesTheBytesUnderASafeUniqueNameInsideTheFolder)
{
    TempFolder folder;
    WriteBytes(folder.File("pic.png"), "PNG-BYTES");
    CMimeMessage message = PlainMessage();
    const std::string id = message.EmbedImage(folder.File("pic.png"), "image/png");
    const std::string out = folder.File("out");
    std::filesystem::create_directories(out);

    const std::string first = message.SaveEmbeddedImage(id, out);
    const std::string second = message.SaveEmbeddedImage(id, out);
    EXPECT_EQ(first, out + "/pic.png");
    EXPECT_EQ(second, out + "/pic-2.png");
    EXPECT_EQ(ReadBytes(second), "PNG-BYTES");

    EXPECT_THROW(
        {
            try {
                // Identifiers are matched with case, so the folded form must not find the picture.
                // If folding changes nothing, an added "x" makes an identifier that does not
                // exist.
                message.SaveEmbeddedImage(Platform::FoldAscii(id) == id ? id + "x" : Platform::FoldAscii(id), out);
            } catch (const CVekException &e) {
                EXPECT_EQ(e.GetMessage(), "Image not found.");
                // The inner block checks the message text, then throws again so that EXPECT_THROW
                // still sees the exception.
                throw;
            }
        },
        CVekException);
}

TEST(SaveEmbeddedImage, HostileNamesFromTheMessageStayInsideTheFolder)
{
    const struct
    {
        const char *name;
        const char *expected;
    } cases[] = {
        {"../../escape.png", "escape.png"},
        {"..\\..\\win.png", "win.png"},
        {"..", "picture"},
        {".", "picture"},
        {"a\x01\x1f" "b.png", "ab.png"},
        {"/etc/passwd", "passwd"},
        {"dir/", "dir"},
    };
    // Both kinds of slash separate folders and only the last name is kept, even with a slash
    // behind it. Control characters are dropped, and "." and ".." become "picture" because they
    // name folders.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileNameFromMessage(c.name), c.expected);
    }
    TempFolder folder;
    const std::string out = folder.File("out");
    std::filesystem::create_directories(out);
    CMimeMessage message = Parsed(std::string(kHeaders) +
                                  "Content-Type: multipart/related; boundary=\"r\"\n\n--r\nContent-Type: text/html\n\n"
                                  "<img src=\"cid:p1\">\n--r\nContent-Type: image/png\nContent-ID: <p1>\n"
                                  "Content-Disposition: inline; filename=\"../../../evil.png\"\n"
                                  "Content-Transfer-Encoding: base64\n\nQUJD\n--r--\n");
    // An existing symbolic link with the name is passed over, never written through.
    std::filesystem::create_symlink(folder.File("target"), out + "/evil.png");
    // The identifier is passed without the angle brackets of the Content-ID field. The link at
    // "evil.png" points to a file that does not exist, so an existence check that follows links
    // would take the name for free.
    const std::string written = message.SaveEmbeddedImage("p1", out);
    EXPECT_EQ(written, out + "/evil-2.png");
    EXPECT_EQ(ReadBytes(written), "ABC");
    EXPECT_FALSE(std::filesystem::exists(folder.File("target")));
}

// The dollar signs at 12, 17 and 22 split the identifier into groups of 12, 4, 4 and 12
// characters: 32 plus three separators gives 35.
TEST(NewContentId, IsAGuidInTheContentIdForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string id = NewContentId();
        ASSERT_EQ(id.size(), 35u) << id;
        EXPECT_EQ(id[12], '$');
        EXPECT_EQ(id[17], '$');
        EXPECT_EQ(id[22], '$');
        seen.insert(id);
    }
    // The set drops repeats, so a single duplicate would leave fewer than 20.
    EXPECT_EQ(seen.size(), 20u);
}

} // namespace
