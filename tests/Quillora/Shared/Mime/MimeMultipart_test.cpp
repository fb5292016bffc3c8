// Multipart containers and the part parser, shown as tree dumps: boundaries, the text
// form, splitting a body into children (also damaged bodies), flattening, and the rules
// of the alternative, mixed and related kinds.
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipartAlternative.h"
#include "Quillora/Shared/Mime/MimeMultipartMixed.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/Shared/Mime/MimeParser.h"
#include "Quillora/Shared/Mime/MimeText.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>


namespace {

// Builds parts in memory or parses them from literal text, then compares the result as a tree
// dump, as written text or as file bytes. Small helpers make text and picture parts, and the tests
// pass these to containers or hand whole messages to ParseMimePart and Parse. Most tests are
// tables: a loop runs one check over named cases, and the case name is printed on failure. Reading
// and writing are checked against each other, so a change in how white space or boundaries are
// stored shows up in several tests at once. Each test creates its own objects, so the order of the
// tests does not matter.
CMimeEntityPtr Text(const std::string &subtype, const std::string &body, const std::string &disposition = "")
{
    CMimeEntityPtr part(new CMimeText);
    part->SetContentType("text/" + subtype);
    part->SetBody(body);
    if (!disposition.empty())
        part->SetHeader("Content-Disposition", disposition);
    return part;
}

// The content type is image/png whatever name says, so these parts all dump as "attachment
// image/png". The two header lines go through the header parser, while contentId is set afterwards
// exactly as given, so a caller has to supply the angle brackets.
CMimeEntityPtr Attachment(const std::string &name, const std::string &contentId = "")
{
    CMimeEntityPtr part(new CMimeAttachment);
    part->ParseHeader("Content-Type: image/png\nContent-Disposition: attachment; filename=" + name + "\n");
    if (!contentId.empty())
        part->SetHeader("Content-ID", contentId);
    return part;
}

// "--next_part" and a decimal number: the boundaries the program makes.
bool IsProgramBoundary(const std::string &boundary)
{
    // The size check demands at least one digit: for "--next_part" alone the digit search starts
    // at the end of the string, finds nothing wrong and would accept it.
    const std::string prefix = "--next_part";
    return boundary.size() > prefix.size() && boundary.compare(0, prefix.size(), prefix) == 0 &&
           boundary.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// Casting to a reference makes a wrong class throw std::bad_cast, which fails the test at once.
// The pointer must not be null, and the returned reference does not keep the part alive, so the
// caller's pointer has to outlive it.
template <class Kind>
Kind &As(const CMimeEntityPtr &part)
{
    return dynamic_cast<Kind &>(*part.Get());
}

// A container has a boundary as soon as it is constructed, and SetContentType replaces the whole
// header value, so that first boundary is lost unless the new value carries one.
TEST(CMimeMultipart, NewContainerTextFormAndBoundaries)
{
    CMimeMultipartMixed mixed;
    const std::string boundary = mixed.GetBoundary();
    EXPECT_TRUE(IsProgramBoundary(boundary)) << boundary;
    // With no children the text is the header block, its empty line, one further line feed and
    // then the closing delimiter. The boundary parameter sits on a folded line of its own that
    // starts with a tab.
    EXPECT_EQ(mixed.ToString(), "Content-Type: multipart/mixed\n\t;boundary=\"" + boundary + "\"\n\n\n--" + boundary +
                                    "--\n");
    // The temporary container is made while mixed still exists, so this shows that two containers
    // do not share a boundary, which nesting one in the other depends on.
    EXPECT_NE(CMimeMultipartAlternative().GetBoundary(), boundary);

    struct Case
    {
        std::string contentType;
        std::string boundary;
    };
    // The parameter name matches in any case. An unquoted value stops at a semicolon or blank, so
    // abc def gives abc, while a quoted one keeps both characters. A missing end quote takes the
    // rest of the value, and a missing parameter gives an empty string, not a newly made boundary.
    const std::vector<Case> cases = {
        {"multipart/mixed; BOUNDARY=abc;x=1", "abc"},
        {"multipart/mixed; boundary=abc def", "abc"},
        {"multipart/mixed; boundary=\"a b;c\"", "a b;c"},
        {"multipart/mixed; boundary=\"unclosed", "unclosed"},
        {"multipart/mixed", ""},
    };
    for (const auto &c : cases) {
        mixed.SetContentType(c.contentType);
        EXPECT_EQ(mixed.GetBoundary(), c.boundary) << c.contentType;
    }

    mixed.SetContentType("multipart/mixed; charset=x");
    mixed.SetBoundary("B1");
    // The stored value keeps the fold, a line feed and a tab, in front of the parameter. GetHeader
    // below returns the same fold as a single blank.
    EXPECT_EQ(mixed.GetHeaderList().FindFirst("Content-Type")->GetStoredValue(),
              "multipart/mixed; charset=x\n\t;boundary=\"B1\"");
    // Setting a boundary twice replaces the parameter: B1 is gone and charset=x stays in front.
    mixed.SetBoundary("B2");
    EXPECT_EQ(mixed.GetHeader("Content-Type"), "multipart/mixed; charset=x ;boundary=\"B2\"");
}

TEST(ParseMimePart, ChoosesTheClassFromTheHeaderBlock)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string tree;
    };
    // In the dumps two blanks of indent mark one level, brackets hold the body and | stands for a
    // line feed. An empty body has no brackets, and neither has an attachment, even one with
    // content. The attachment disposition wins over a multipart type, so that body is not split.
    // multipart/report uses the mixed class but keeps its own type, and a missing Content-Type
    // means text/plain.
    const std::vector<Case> cases = {
        {"no content type", "Subject: x\n\nhello", "text text/plain [hello]\n"},
        {"empty text", "", "text text/plain\n"},
        {"picture keeps its body", "Content-Type: image/gif\n\nR0lG=\n", "entity image/gif [R0lG=|]\n"},
        {"unknown multipart is mixed", "Content-Type: multipart/report; boundary=b\n\n--b\n\none\n--b--\n",
         "mixed multipart/report\n  text text/plain [one]\n"},
        {"multipart attachment stays whole",
         "Content-Type: multipart/mixed; boundary=b\nContent-Disposition: attachment\n\n--b\n\none\n--b--",
         "attachment multipart/mixed\n"},
        {"CR LF header block", "Content-Type: text/html\r\n\r\n<p>", "text text/html [<p>]\n"},
        {"alternative", "Content-Type: multipart/alternative; boundary=b\n\n--b\n\nplain\n--b\n"
                        "Content-Type: text/html\n\n<b>h</b>\n--b--\n",
         "alternative multipart/alternative\n  text text/plain [plain]\n  text text/html [<b>h</b>]\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DumpTree(ParseMimePart(c.text)), c.tree) << c.name;
}

TEST(CMimeMultipart, SplitsBodiesAndKeepsDamagedOnesWhole)
{
    struct Case
    {
        const char *name;
        std::string text;
        // What Parse returns: true when the body was split into children, false when it was kept
        // whole as the container's own body.
        bool parsed;
        std::string tree;
        std::string written; // "" when the text is written back as read
    };
    const std::string head = "Content-Type: multipart/mixed; boundary=\"b\"\n\n";
    // Text before the first delimiter becomes the container's own body. The epilogue is missing
    // from the dump but is written back. CR LF comes out as a line feed, and the blank in "--b "
    // is dropped. "--b2" starts with "--b" yet does not end a part of boundary b. A final "--b"
    // with nothing after it refuses the whole split, although part one was complete, while an open
    // last part with content is accepted. A body ending in = dumps with a trailing |, even where
    // the text has no line feed there.
    const std::vector<Case> cases = {
        {"preamble, CR LF delimiters, epilogue",
         head + "preamble\r\n--b\r\n\r\none\r\n--b\r\nContent-Type: application/pdf\r\n\r\nPDF\r\n--b--\r\nepilogue",
         true, "mixed multipart/mixed [preamble]\n  text text/plain [one]\n  entity application/pdf [PDF]\n",
         head + "preamble\n--b\n\none\n--b\nContent-Type: application/pdf\n\nPDF\n--b--\nepilogue"},
        {"no closing delimiter: none is added", head + "--b\n\none\n--b\nContent-Type: x/y\n\ntwo\n",
         true, "mixed multipart/mixed\n  text text/plain [one]\n  entity x/y [two]\n", ""},
        {"no closing delimiter, no final line feed", head + "--b\nContent-Type: x/y\n\ntwo=", true,
         "mixed multipart/mixed\n  entity x/y [two=|]\n", ""},
        {"last delimiter open and last in the text", head + "pre\n--b\n\none\n--b\n", false,
         "mixed multipart/mixed [pre|--b||one|--b]\n", ""},
        {"no boundary parameter", "Content-Type: multipart/mixed\n\n--b\n\none\n--b--\n", false,
         "mixed multipart/mixed [--b||one|--b--]\n", ""},
        {"no delimiter at all", head + "just text\n", false, "mixed multipart/mixed [just text]\n", ""},
        {"a longer boundary that begins with this one belongs to the nested part",
         head + "--b\nContent-Type: multipart/alternative; boundary=b2\n\n--b2\n\nplain\n--b2\n"
                "Content-Type: text/html\n\n<p>h</p>\n--b2--\n--b \nContent-Type: application/x-two\n\ntwo\n--b--\n",
         true, "mixed multipart/mixed\n  alternative multipart/alternative\n    text text/plain [plain]\n"
               "    text text/html [<p>h</p>]\n  entity application/x-two [two]\n",
         head + "--b\nContent-Type: multipart/alternative; boundary=b2\n\n--b2\n\nplain\n--b2\n"
                "Content-Type: text/html\n\n<p>h</p>\n--b2--\n--b\nContent-Type: application/x-two\n\ntwo\n--b--\n"},
        {"header only", "Content-Type: multipart/mixed; boundary=b", false, "mixed multipart/mixed\n",
         "Content-Type: multipart/mixed; boundary=b\n\n"},
    };
    for (const auto &c : cases) {
        CMimeMultipartMixed part;
        // The text is read twice on purpose: directly into a mixed container for the return value
        // and the written form, and through ParseMimePart for the class choice and the tree.
        EXPECT_EQ(part.Parse(c.text), c.parsed) << c.name;
        EXPECT_EQ(DumpTree(ParseMimePart(c.text)), c.tree) << c.name;
        const std::string written = part.ToString();
        EXPECT_EQ(written, c.written.empty() ? c.text : c.written) << c.name;
        // Writing must be stable: text that was normalized once, such as CR LF turned into line
        // feeds, may not change again on the next read and write. The result of this Parse is
        // ignored because bodies kept whole return false here too.
        CMimeMultipartMixed again;
        again.Parse(written);
        EXPECT_EQ(again.ToString(), written) << c.name;
    }
}

// The line break in front of a delimiter is the delimiter's: a part read from a message
// and saved unchanged comes out as it went in, in its text form and in its file form.
TEST(CMimeMultipart, ReadAndSavedUnchangedIsTheTextThatWasRead)
{
    const std::string head = "From: a@example.com\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n";
    // The last part and the closing delimiter, shared by most cases. It starts directly with the
    // delimiter, so the text put in front of it must end with the line feed that belongs to that
    // delimiter.
    const std::string tail = "--XX\nContent-Type: application/x-y\n\nQUJD\n--XX--\n";
    const struct
    {
        const char *name;
        std::string text;
    } cases[] = {
        {"one line break before each delimiter", head + "--XX\n\nhello\n" + tail},
        {"a preamble", head + "This is a multi-part message.\n--XX\n\nhello\n" + tail},
        {"an empty line before the first delimiter", head + "\n--XX\n\nhello\n" + tail},
        {"empty lines and blanks at a part's end", head + "--XX\n\nhello \n\n\n" + tail},
        {"a part that ends in a soft line break", head + "--XX\nContent-Transfer-Encoding: quoted-printable\n\nhel=\n" + tail},
        {"an empty part", head + "--XX\nContent-Type: text/plain\n\n\n" + tail},
        {"an epilogue", head + "--XX\n\nhello\n" + tail + "epilogue\n"},
        {"no line break after the closing delimiter", head + "--XX\n\nhello\n" + tail.substr(0, tail.size() - 1)},
        {"no closing delimiter", head + "--XX\n\nhello\n--XX\nContent-Type: application/x-y\n\nQUJD\n"},
        {"nested containers",
         head + "--XX\nContent-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                "<img src=cid:p>\n--r\nContent-Type: image/png\nContent-ID: <p>\n\nUE5H\n--r--\n" + tail},
        {"an empty line after a nested closing delimiter",
         head + "--XX\nContent-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                "<img src=cid:p>\n--r\nContent-Type: image/png\nContent-ID: <p>\n\nUE5H\n--r--\n\n" + tail},
        {"a single part with empty lines at its end", "Subject: x\n\nhello\n\n\n"},
    };
    // One folder serves all cases, and read.eml is overwritten in each round.
    TempFolder folder;
    for (const auto &c : cases) {
        CMimeMessage message;
        message.Parse(c.text);
        EXPECT_EQ(message.ToString(), c.text) << c.name;
        std::string file;
        // The file form uses CR LF. Each line feed is expanded blindly, so the case texts must
        // contain line feeds only: a CR LF in one of them would become CR CR LF.
        for (char ch : c.text)
            file.append(ch == '\n' ? "\r\n" : std::string(1, ch));
        WriteBytes(folder.File("read.eml"), file);
        CMimeMessage loaded;
        // A failed load ends the whole test here, since comparing the bytes of a message that was
        // not read would only add a misleading second failure.
        ASSERT_TRUE(loaded.LoadFromFile(folder.File("read.eml"))) << c.name;
        EXPECT_EQ(loaded.ToFileBytes(), file) << c.name;
    }
}

// Files saved with an empty line before every delimiter read as they always did, and
// are written back as they are.
TEST(CMimeMultipart, FilesWithAnEmptyLineBeforeEachDelimiterReadAsBefore)
{
    // In "hello\n\n--XX" the second line feed belongs to the delimiter and the first is white
    // space at the end of the part. The dump below shows just [hello], yet ToString has to give
    // both back.
    const std::string written = "Content-Type: multipart/mixed; boundary=\"XX\"\n\n\n--XX\n\nhello\n\n"
                                "--XX\nContent-Type: multipart/related; boundary=r\n\n\n--r\nContent-Type: text/html\n\n"
                                "<img src=cid:p>\n\n--r\nContent-Type: image/png\nContent-ID: <p>\n\nUE5H\n\n--r--\n\n\n"
                                "--XX--\n";
    const CMimeEntityPtr root = ParseMimePart(written);
    EXPECT_EQ(DumpTree(root), "mixed multipart/mixed\n  text text/plain [hello]\n  related multipart/related\n"
                              "    text text/html [<img src=cid:p>]\n    attachment image/png\n");
    EXPECT_EQ(root->ToString(), written);
}

// What the program builds has one line break before each delimiter, never an empty
// line that a reader would take for the end of the part before it.
TEST(CMimeMultipart, BuiltContainersPutOneLineBreakBeforeEachDelimiter)
{
    CMimeMultipartMixed mixed;
    // A fixed boundary replaces the generated one so that the expected text can be spelled out.
    mixed.SetBoundary("XX");
    mixed.AppendPart(Text("plain", "hello"));
    CMimeEntityPtr data(new CMimeEntity);
    data->ParseHeader("Content-Type: application/x-y\n");
    data->SetBody("QUJD");
    mixed.AppendPart(data);
    // The header text of the text part comes from a second part built the same way, so this check
    // does not depend on which headers SetContentType and SetBody add. Neither body ends in a line
    // feed, so the single one before each delimiter comes from the container.
    EXPECT_EQ(mixed.ToString(), mixed.GetHeaderText() + "--XX\n" + Text("plain", "hello")->GetHeaderText() +
                                    "hello\n--XX\nContent-Type: application/x-y\n\nQUJD\n--XX--\n");

    // A read container that gains a part is written in that form too, closing
    // delimiter included.
    CMimeMultipartMixed read;
    // The text stops right after WORLD, with no line feed and no closing delimiter. Appending a
    // part must supply both, or the new delimiter would run on from the body.
    read.Parse("Content-Type: multipart/mixed; boundary=XX\n\n--XX\n\nhello\n--XX\nContent-Type: application/x-z\n\nWORLD");
    read.AppendPart(data);
    EXPECT_EQ(read.ToString(), "Content-Type: multipart/mixed; boundary=XX\n\n--XX\n\nhello\n--XX\n"
                               "Content-Type: application/x-z\n\nWORLD\n--XX\nContent-Type: application/x-y\n\nQUJD\n"
                               "--XX--\n");
    // A changed body loses the white space it was read with.
    CMimeMultipartMixed changed;
    // Part one has two empty lines after hello and part two a blank after QUJD, the white space
    // that must be gone after the change.
    changed.Parse("Content-Type: multipart/mixed; boundary=XX\n\n--XX\n\nhello\n\n\n--XX\n"
                  "Content-Type: application/x-y\n\nQUJD \n--XX--\n");
    ASSERT_EQ(changed.GetPartCount(), 2u);
    changed.GetPart(0)->SetBody("bye");
    // Appending joins directly to the old body without its trailing blank: QUJD and RUY= give
    // QUJDRUY=. The headers of this part stay as read, while SetBody on the headerless first part
    // adds a Content-Transfer-Encoding line.
    changed.GetPart(1)->AppendBody("RUY=");
    EXPECT_EQ(changed.ToString(), "Content-Type: multipart/mixed; boundary=XX\n\n--XX\n"
                                  "Content-Transfer-Encoding: 7bit\n\nbye\n--XX\n"
                                  "Content-Type: application/x-y\n\nQUJDRUY=\n--XX--\n");
}

TEST(CMimeMultipart, ParsingFlattensAndKeepsWhatTheKindRefuses)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string tree;
    };
    // Flattening puts the children of an inner container in its place and in their order, so A, B
    // and C end up side by side. A related part with html and a picture stays one child of the
    // alternative, but with html alone it dissolves and the html moves up. Two plain texts are
    // joined with a line feed, a row of 80 dashes and an empty line between them, so no second
    // text child remains.
    const std::vector<Case> cases = {
        {"mixed in mixed is flattened",
         "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: application/a\n\nA\n--o\n"
         "Content-Type: multipart/mixed; boundary=i\n\n--i\nContent-Type: application/b\n\nB\n--i\n"
         "Content-Type: application/c\n\nC\n--i--\n--o--\n",
         "mixed multipart/mixed\n  entity application/a [A]\n  entity application/b [B]\n"
         "  entity application/c [C]\n"},
        {"related html with picture inside alternative is kept",
         "Content-Type: multipart/alternative; boundary=a\n\n--a\n\nplain\n--a\n"
         "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<img src=cid:p1>\n--r\n"
         "Content-Type: image/png\nContent-ID: <p1>\n\nPNG\n--r--\n--a--\n",
         "alternative multipart/alternative\n  text text/plain [plain]\n  related multipart/related\n"
         "    text text/html [<img src=cid:p1>]\n    attachment image/png\n"},
        {"single-child related offered to the alternative",
         "Content-Type: multipart/alternative; boundary=a\n\n--a\n\nplain\n--a\n"
         "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<p>h</p>\n--r--\n--a--\n",
         "alternative multipart/alternative\n  text text/plain [plain]\n  text text/html [<p>h</p>]\n"},
        {"two plain texts in mixed become one (the one-child alternative is flattened)",
         "Content-Type: multipart/mixed; boundary=m\n\n--m\n\none\n--m\n\ntwo\n--m--\n",
         "mixed multipart/mixed\n  text text/plain [one|" + std::string(80, '-') + "||two]\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DumpTree(ParseMimePart(c.text)), c.tree) << c.name;
}

TEST(CMimeMultipart, LookupsAndBodyTextTest)
{
    CMimeMultipartMixed mixed;
    // The attached text comes first on purpose: a lookup that did not skip attachments would
    // return 0 in place of 1.
    mixed.AppendPart(Text("plain", "attached", "attachment; filename=a.txt"));
    mixed.AppendPart(Text("plain", "body"));
    EXPECT_EQ(mixed.FindPart("TEXT", "Plain"), 1);
    // With the third argument true an attachment counts as a match as well, so the first part is
    // found. Type and subtype are compared without regard to case, as the call above shows.
    EXPECT_EQ(mixed.FindPart("text", "plain", true), 0);
    CMimeMultipart *container = nullptr;
    // A failed search returns -1 and leaves the container pointer as it was, here null. It is
    // filled in only on a hit, with the container that directly holds the part.
    EXPECT_EQ(mixed.FindPart("text", "html", false, &container), -1);
    EXPECT_EQ(container, nullptr);
    mixed.FindPart("text", "plain", false, &container);
    EXPECT_EQ(container, &mixed);

    EXPECT_FALSE(CMimeMultipart::IsBodyTextPart(Text("html", "x", "inline")));
    EXPECT_TRUE(CMimeMultipart::IsBodyTextPart(Text("html", "x", "Inline")));
    EXPECT_FALSE(CMimeMultipart::IsBodyTextPart(Text("enriched", "x")));
    // A null pointer is a permitted argument and counts as not being body text.
    EXPECT_FALSE(CMimeMultipart::IsBodyTextPart(CMimeEntityPtr()));

    mixed.MovePartToFront(1);
    EXPECT_EQ(mixed.GetPart(0)->GetBody(), "body");
}

TEST(MultipartKinds, AlternativeRules)
{
    CMimeMultipartAlternative alternative;
    // The flag says whether the text is html. From plain text the alternative makes both forms
    // itself, plain first and html second, and line breaks stay as they are in the plain one.
    alternative.SetText("Hello\nworld", false);
    ASSERT_EQ(alternative.GetPartCount(), 2u);
    EXPECT_EQ(alternative.GetPart(0)->GetContentSubtype(), "plain");
    EXPECT_EQ(alternative.GetPart(0)->GetBody(), "Hello\nworld");
    EXPECT_EQ(alternative.GetPart(1)->GetContentSubtype(), "html");
    EXPECT_NE(alternative.GetPart(1)->GetBody().find("<html>"), std::string::npos);

    EXPECT_FALSE(alternative.AddPart(Attachment("x.png")));
    // AddPart returns true although the count stays at 2: the text is merged into the existing
    // plain part behind the dashed separator. A part the alternative cannot represent, like the
    // picture above, is refused with false.
    EXPECT_TRUE(alternative.AddPart(Text("plain", "again")));
    EXPECT_EQ(alternative.GetPartCount(), 2u);
    EXPECT_EQ(alternative.GetPart(0)->GetBody(), "Hello\nworld\n" + std::string(80, '-') + "\n\nagain");

    CMimeEntityPtr htmlOnly(new CMimeMultipartAlternative);
    As<CMimeMultipart>(htmlOnly).AppendPart(Text("html", "<p>Hi <b>there</b></p>"));
    // AppendPart takes the html as it is, with no plain counterpart. Normalize derives that from
    // the html by dropping the tags, "Hi there" here, and puts it in front.
    htmlOnly->Normalize();
    EXPECT_EQ(DumpTree(htmlOnly), "alternative multipart/alternative\n  text text/plain [Hi there]\n"
                                  "  text text/html [<p>Hi <b>there</b></p>]\n");
}

TEST(MultipartKinds, MixedRules)
{
    CMimeEntityPtr mixed(new CMimeMultipartMixed);
    auto &container = As<CMimeMultipart>(mixed);
    container.AppendPart(Attachment("a.png"));
    container.AppendPart(Text("html", "<p>h</p>"));
    container.AppendPart(Text("plain", "p"));
    // Normalize gathers the loose html and plain texts into one alternative, orders them plain
    // before html whatever the order of appending, and moves it ahead of the attachment.
    mixed->Normalize();
    EXPECT_EQ(DumpTree(mixed), "mixed multipart/mixed\n  alternative multipart/alternative\n"
                               "    text text/plain [p]\n    text text/html [<p>h</p>]\n  attachment image/png\n");

    CMimeEntityPtr second(new CMimeMultipartMixed);
    auto &other = As<CMimeMultipart>(second);
    other.AppendPart(Text("html", "<p>old</p>"));
    other.AppendPart(Attachment("b.png"));
    // SetText removes the old html body but puts the new plain part at the end, behind the
    // picture. Only Normalize brings the text to the front, which is why the tree is dumped both
    // before and after it.
    other.SetText("new plain", false);
    EXPECT_EQ(DumpTree(second), "mixed multipart/mixed\n  attachment image/png\n  text text/plain [new plain]\n");
    second->Normalize();
    EXPECT_EQ(DumpTree(second), "mixed multipart/mixed\n  text text/plain [new plain]\n  attachment image/png\n");

    // Html text needs two forms, so the body is now an alternative and the mixed header gains a
    // type parameter naming it, placed before the boundary.
    other.SetText("<p>now html</p>", true);
    ASSERT_EQ(other.GetPart(0)->GetContentSubtype(), "alternative");
    const std::string contentType = second->GetHeader("Content-Type");
    const std::string expectedStart = "multipart/mixed; type=\"multipart/alternative\" ;boundary=\"";
    // This has to be an ASSERT: if the header were shorter than the expected start, the substr
    // below would throw. The boundary is generated, so only the fixed start is compared.
    ASSERT_EQ(contentType.compare(0, expectedStart.size(), expectedStart), 0) << contentType;
    // The length leaves out one character, the closing quote, because a quote would fail the digit
    // check. That last character is tested on its own below.
    EXPECT_TRUE(IsProgramBoundary(contentType.substr(expectedStart.size(), contentType.size() - expectedStart.size() - 1)))
        << contentType;
    EXPECT_EQ(contentType.back(), '"');
}

TEST(MultipartKinds, RelatedRules)
{
    // Three pictures: one whose Content-ID the html uses in both texts, one used only in the first
    // html, and one with no Content-ID at all.
    const std::string text = "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                             "<img src=\"cid:keep\"><img src=\"cid:drop\">\n--r\nContent-Type: image/png\n"
                             "Content-ID: <keep>\nContent-Disposition: attachment\n\nK\n--r\nContent-Type: image/gif\n"
                             "Content-ID: <drop>\nContent-Disposition: attachment\n\nD\n--r\nContent-Type: image/gif\n"
                             "Content-Disposition: attachment\n\nN\n--r--\n";
    CMimeEntityPtr related = ParseMimePart(text);
    // Parsing removes no pictures, so even the one that nothing can refer to is still there.
    EXPECT_EQ(DumpTree(related), "related multipart/related\n  text text/html [<img src=\"cid:keep\"><img "
                                 "src=\"cid:drop\">]\n  attachment image/png\n  attachment image/gif\n"
                                 "  attachment image/gif\n");
    // Setting new html drops the pictures it does not refer to: "drop" and the one without a
    // Content-ID go, "keep" stays. The html itself becomes an alternative in first place, so two
    // parts remain of four.
    As<CMimeMultipart>(related).SetText("<img src=\"cid:keep\">", true);
    const auto &parts = As<CMimeMultipart>(related).GetParts();
    // The count is asserted first because the lines below index the vector without a range check.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->GetContentSubtype(), "alternative");
    EXPECT_EQ(parts[1]->GetHeader("Content-ID"), "<keep>");
}

} // namespace
