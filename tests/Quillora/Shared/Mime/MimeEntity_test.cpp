// Single parts: text form and parsing, content-type questions, header parameters, and
// attachments loaded from and saved to files.
#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeEntity.h"
#include "Quillora/Shared/Mime/TransferCoding.h"
#include "Quillora/Shared/Utility/VekException.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// An injected reader: while a ShortReads lives, reading the one file it names stops
// after the given number of bytes, as it does when the file shrinks under its reader.
std::atomic<ino_t> gShortInode{0};
// Counts down over all reads of the chosen file together, and matters only while gShortInode is
// not zero.
std::atomic<size_t> gShortBytesLeft{0};

class ShortReads
{
public:
    // The file must exist already, since it is recognised by its inode and not by its path. If
    // stat fails, the zeroed structure leaves the inode at 0 and the reader stays off.
    ShortReads(const std::string &path, size_t bytes)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // Set before the inode, because a nonzero inode is what switches the cut on.
        gShortBytesLeft = bytes;
        gShortInode = info.st_ino;
    }
    ~ShortReads() { gShortInode = 0; }
    // A copy's destructor would clear the shared inode while the first object still lives.
    ShortReads(const ShortReads &) = delete;
    ShortReads &operator=(const ShortReads &) = delete;
};

} // namespace

// Every read of this test program comes here first (the program's own definition is the
// one its calls bind to); only the file of a ShortReads is cut short.
extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    // Read once, so that the zero test and the comparison use the same value even if another
    // thread changes it.
    const ino_t shortInode = gShortInode;
    struct stat info {};
    // Testing for zero first spares ordinary reads the fstat call.
    if (shortInode != 0 && ::fstat(fd, &info) == 0 && info.st_ino == shortInode) {
        // With 150 bytes left, a request for 4096 becomes 150 and the next one becomes 0, which
        // the caller sees as the end of the file.
        count = std::min(count, gShortBytesLeft.load());
        gShortBytesLeft -= count;
    }
    // Goes straight to the system call, as calling read here would enter this function again.
    // Failures still come back as -1 with errno set.
    return ::syscall(SYS_read, fd, buffer, count);
}

namespace {

TEST(CMimeEntity, ParseSplitsHeaderAndBodyAndTrimsTheBodyEnd)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string header;
        std::string body;
        std::string written; // an unchanged part writes back what it was read from
    };
    // Trailing white space is trimmed from the body, with one exception: a final "=" is a
    // quoted-printable soft break and needs a line feed behind it. "qp text=  " followed by two
    // line feeds thus keeps one, and "qp text=" with none gains one.
    const std::vector<Case> cases = {
        {"all header", "A: 1\nB: 2", "A: 1\nB: 2\n", "", "A: 1\nB: 2\n\n"},
        {"LF", "A: 1\n\nline 1\nline 2\n\n  \n", "A: 1\n", "line 1\nline 2", "A: 1\n\nline 1\nline 2\n\n  \n"},
        {"CR LF", "A: 1\r\n\r\nline 1\r\nline 2\r\n", "A: 1\n", "line 1\nline 2", "A: 1\n\nline 1\nline 2\n"},
        {"soft break at the end", "A: 1\n\nqp text=  \n\n", "A: 1\n", "qp text=\n", "A: 1\n\nqp text=  \n\n"},
        {"soft break at the text's end", "A: 1\n\nqp text=", "A: 1\n", "qp text=\n", "A: 1\n\nqp text="},
        {"no fields", "\nbody only\n", "", "body only", "\nbody only\n"},
        {"empty", "", "", "", "\n"},
    };
    for (const auto &c : cases) {
        CMimeEntity part;
        // Parse must replace earlier fields, so "Old" may not appear in any expected header.
        part.ParseHeader("Old: 1\n");
        EXPECT_TRUE(part.Parse(c.text)) << c.name;
        std::string header;
        part.GetHeaderList().ToString(header);
        EXPECT_EQ(header, c.header) << c.name;
        EXPECT_EQ(part.GetBody(), c.body) << c.name;
        EXPECT_EQ(part.ToString(), c.written) << c.name;
        // A changed body is written as it now is.
        part.SetBody(part.GetBody());
        EXPECT_EQ(part.ToString(), c.header + "\n" + c.body) << c.name;
    }
}

TEST(CMimeEntity, ContentTypeQuestions)
{
    struct Case
    {
        std::string contentType;
        std::string type;
        std::string subtype;
        std::string parameters;
    };
    // An empty value, or one without a slash, falls back to text/plain. Type and subtype are
    // trimmed and put in lower case, while the parameters keep their case and start at the
    // semicolon.
    const std::vector<Case> cases = {
        {"", "text", "plain", ""},
        {"garbage", "text", "plain", ""},
        {" Multipart/Mixed ; Boundary=\"x\"", "multipart", "mixed", "; Boundary=\"x\""},
        {"image/PNG", "image", "png", ""},
    };
    for (const auto &c : cases) {
        CMimeEntity part;
        part.SetContentType(c.contentType);
        EXPECT_EQ(part.GetContentType(), c.type) << c.contentType;
        EXPECT_EQ(part.GetContentSubtype(), c.subtype) << c.contentType;
        EXPECT_EQ(part.GetContentTypeParameters(), c.parameters) << c.contentType;
    }

    CMimeEntity part;
    EXPECT_FALSE(part.IsAttachment());
    // Leading spaces, letter case and parameters must not hide the disposition word.
    part.SetHeader("Content-Disposition", "  Attachment; filename=a.txt");
    EXPECT_TRUE(part.IsAttachment());
    part.SetHeader("Content-Disposition", "inline");
    EXPECT_FALSE(part.IsAttachment());

    part.SetContentId("abc@x");
    // SetContentId adds the angle brackets and GetContentId takes them off, doubled ones included.
    EXPECT_EQ(part.GetHeader("Content-ID"), "<abc@x>");
    part.SetHeader("Content-ID", "<<abc>>");
    EXPECT_EQ(part.GetContentId(), "abc");
}

TEST(GetHeaderParameter, FindsQuotedAndPlainValues)
{
    struct Case
    {
        std::string value;
        const char *name;
        std::string expected;
    };
    // Parameter names ignore case and allow spaces around "=", and must match whole: "name" is
    // found neither in "filename" nor in "names are". An escaped quote does not end a value, and
    // its backslash stays in the result. A quote that is never closed is returned as part of the
    // value.
    const std::vector<Case> cases = {
        {"attachment; filename=\"a b.pdf\"", "filename", "a b.pdf"},
        {"attachment; filename=report.pdf ; size=3", "filename", "report.pdf"},
        {"attachment; FILENAME = 'x.txt'", "filename", "x.txt"},
        {"attachment; filename=\"a\\\"b\"", "filename", "a\\\"b"},
        {"attachment; filename=\"c.txt\"", "name", "c.txt"},
        {"text/plain; name", "name", ""},
        {"text/plain; names are; name=n.txt", "name", "n.txt"},
        {"text/plain", "charset", ""},
        {"x; filename=\"unclosed", "filename", "\"unclosed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetHeaderParameter(c.value, c.name), c.expected) << c.value;

    CMimeEntity part;
    part.SetContentType("application/pdf; name=\"from-type.pdf\"");
    // Without a Content-Disposition field the name comes from the Content-Type.
    EXPECT_EQ(part.GetSuggestedFileName(), "from-type.pdf");
    part.SetHeader("Content-Disposition", "attachment; filename=\"=?utf-8?Q?r=C3=A9sum=C3=A9?=.pdf\"");
    // The filename parameter now wins over the name in the type. Its encoded word is decoded
    // although it stands inside quotes with ".pdf" directly behind it: =C3=A9 becomes the two
    // UTF-8 bytes of an accented e.
    EXPECT_EQ(part.GetSuggestedFileName(), "r\xC3\xA9sum\xC3\xA9.pdf");
}

TEST(CMimeEntity, HeaderGroupOperations)
{
    CMimeEntity part;
    part.ParseHeader("From: a@b\nContent-Type: text/plain\nSubject: s\nTo: c@d\nContent-ID: <x>\n");
    CMimeEntity other;
    other.ParseHeader("Subject: kept\n");
    other.CopyHeadersFrom(part);
    // Content fields are not copied, and a field that the target already has keeps its value, so
    // "Subject: s" is left out.
    EXPECT_EQ(other.GetHeaderText(), "Subject: kept\nFrom: a@b\nTo: c@d\n\n");
    part.RemoveNonContentHeaders();
    // The reverse selection: just the content fields stay, in their old order.
    EXPECT_EQ(part.GetHeaderText(), "Content-Type: text/plain\nContent-ID: <x>\n\n");
    // An exception from the callback must reach the caller of ForEachHeader.
    EXPECT_THROW(part.ForEachHeader([](const std::string &, const std::string &) {
        ThrowVekException("callback failed", 0);
    }),
                 CVekException);
}

TEST(CMimeAttachment, LoadsAFileAsBase64AndHidesItsBody)
{
    TempFolder folder;
    std::string bytes;
    // Counting to 300 covers all 256 byte values, among them zero, CR and LF, before the cast
    // wraps round.
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i));
    WriteBytes(folder.File("data.bin"), bytes);
    WriteBytes(folder.File("empty.txt"), "");

    CMimeAttachment attachment;
    attachment.LoadFile(folder.File("data.bin"));
    EXPECT_EQ(attachment.GetHeaderText(),
              "Content-Type: application/octet-stream; name=\"data.bin\"\n"
              "Content-Disposition: attachment; filename=\"data.bin\"\n"
              "Content-Transfer-Encoding: base64\n\n");
    // The content shows up in ToString but not in GetBody, and SetBody must not replace it.
    EXPECT_EQ(attachment.GetBody(), "");
    attachment.SetBody("ignored");
    const std::string text = attachment.ToString();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The first empty line ends the header, and adding 2 skips its two line feeds. Getting the
    // file's bytes back also proves that the SetBody call had no effect.
    EXPECT_EQ(Base64DecodeText(text.substr(text.find("\n\n") + 2)), bytes);
    EXPECT_TRUE(attachment.IsAttachment());

    CMimeAttachment empty;
    empty.LoadFile(folder.File("empty.txt"));
    EXPECT_EQ(empty.ToString(),
              "Content-Type: application/octet-stream; name=\"empty.txt\"\n"
              "Content-Disposition: attachment; filename=\"empty.txt\"\n"
              "Content-Transfer-Encoding: base64\n\n");

    // A file that cannot be read throws and leaves the part as it was.
    EXPECT_THROW(empty.LoadFile(folder.File("missing.bin")), CVekException);
    EXPECT_NE(empty.GetHeader("Content-Type").find("empty.txt"), std::string::npos);
    // A file that ends before the length it reported (it shrank while it was read): the
    // load fails rather than attach a shorter file.
    {
        // Allows 150 of the file's 300 bytes. The surrounding block ends the object's life, so
        // later reads are whole again.
        ShortReads shortReads(folder.File("data.bin"), bytes.size() / 2);
        EXPECT_THROW(empty.LoadFile(folder.File("data.bin")), CVekException);
    }
    EXPECT_NE(empty.GetHeader("Content-Type").find("empty.txt"), std::string::npos);
}

// Base64 content must come back byte for byte, while the text encodings are written with CR LF
// line ends.
TEST(CMimeEntity, SaveContentToFileDecodesByTransferEncoding)
{
    TempFolder folder;
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    WriteBytes(folder.File("in.bin"), bytes);
    CMimeAttachment attachment;
    attachment.LoadFile(folder.File("in.bin"));
    attachment.SaveContentToFile(folder.File("out.bin"));
    EXPECT_EQ(ReadBytes(folder.File("out.bin")), bytes);

    CMimeEntity qp;
    qp.Parse("Content-Transfer-Encoding: Quoted-Printable\n\ncaf=C3=A9=\n au\nlait");
    qp.SaveContentToFile(folder.File("qp.txt"));
    // The "=" before the line feed joins the two lines, so no line end is written there. The real
    // line feed before "lait" becomes CR LF.
    EXPECT_EQ(ReadBytes(folder.File("qp.txt")), "caf\xC3\xA9 au\r\nlait");

    CMimeEntity plain;
    plain.Parse("Content-Transfer-Encoding: 7bit\n\na=3D\nb");
    plain.SaveContentToFile(folder.File("plain.txt"));
    // 7bit text is not decoded, so "=3D" stays as it is.
    EXPECT_EQ(ReadBytes(folder.File("plain.txt")), "a=3D\r\nb");

    // The folder is not created on demand, and both the text and the base64 content must report
    // the failure by throwing.
    EXPECT_THROW(plain.SaveContentToFile(folder.File("no/such/dir/x.txt")), CVekException);
    EXPECT_THROW(attachment.SaveContentToFile(folder.File("no/such/dir/x.bin")), CVekException);

    // Whatever the encoding, a symbolic link at the path is replaced, not written through.
    for (const CMimeEntity *part : std::vector<const CMimeEntity *>{&attachment, &qp, &plain})
        ExpectSaveReplacesLink(folder, [&](const std::string &path) { part->SaveContentToFile(path); });
}

} // namespace
