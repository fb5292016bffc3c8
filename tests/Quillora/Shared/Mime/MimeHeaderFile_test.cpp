// Header-block files: reading a message file's header block, writing one, and rewriting
// a message file with a new header block and its old body.
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/LastError.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Moves header blocks between memory and message files and compares the fields or bytes that
// result. Loading replaces the fields held before, stops at the first empty line and turns CR LF
// into line feeds, and saving turns them back. Rewriting joins the fields in memory with the body
// of a source file and writes both to a second file. These calls report failure by returning
// false, and some tests then look at the last-error text for the reason.
TEST(MimeHeaderFile, LoadReadsOnlyTheHeaderBlock)
{
    TempFolder folder;
    struct Case
    {
        const char *name;
        std::string bytes;
        std::string header;
    };
    const std::vector<Case> cases = {
        {"first line empty", "\r\nFrom: body@x\r\n", ""},
        {"no empty line", "From: a@b\r\nTo: c@d", "From: a@b\nTo: c@d\n"},
        {"folded line", "Subject: a\r\n\tb\r\n\r\nbody\r\n", "Subject: a\n\tb\n"},
        {"LF file", "From: a@b\n\nTo: body@x\n", "From: a@b\n"},
    };
    for (const auto &c : cases) {
        WriteBytes(folder.File("m.eml"), c.bytes);
        CMimeHeader header;
        header.Parse("Old: field\n");
        ASSERT_TRUE(header.LoadFromFile(folder.File("m.eml"))) << c.name;
        std::string text;
        header.ToString(text);
        EXPECT_EQ(text, c.header) << c.name;
    }
    CMimeHeader header;
    const std::string missing = folder.File("missing.eml");
    EXPECT_FALSE(header.LoadFromFile(missing));
    EXPECT_NE(GetLastErrorText().find(missing), std::string::npos);
}

// A folded field keeps its line break and tab, and the break becomes CR LF like the others. No
// empty line is written after the fields.
TEST(MimeHeaderFile, SaveWritesCrLfLines)
{
    TempFolder folder;
    CMimeHeader header;
    header.Parse("From: a@b\nSubject: x\n\ty\n");
    ASSERT_TRUE(header.SaveToFile(folder.File("h.txt")));
    EXPECT_EQ(ReadBytes(folder.File("h.txt")), "From: a@b\r\nSubject: x\r\n\ty\r\n");
    EXPECT_FALSE(header.SaveToFile(folder.File("no/such/folder/h.txt")));
    EXPECT_TRUE(HasLastErrorText());
}

TEST(MimeHeaderFile, SavingOverASymbolicLinkReplacesTheLink)
{
    TempFolder folder;
    CMimeHeader header;
    header.Parse("From: a@b\n");
    ExpectSaveReplacesLink(folder, [&](const std::string &path) { EXPECT_TRUE(header.SaveToFile(path)); });
    WriteBytes(folder.File("source.eml"), "From: old@x\r\n\r\nbody\r\n");
    // The link is the target here. The source stays an ordinary file, and its body is read anew
    // for each call.
    ExpectSaveReplacesLink(folder, [&](const std::string &path) {
        EXPECT_TRUE(header.RewriteMessageFile(folder.File("source.eml"), path));
    });
}

TEST(MimeHeaderFile, AHeaderThatNeverEndsIsReadOnlyToTheLimit)
{
    // A stored file of 3 MiB of header lines and no empty line: reading its header must
    // not read (and hold) all of it.
    TempFolder folder;
    // Each line is 112 bytes: 10 for the name with its colon and space, 100 of filler and 2 for
    // the line end.
    const std::string line = "X-Filler: " + std::string(100, 'f') + "\r\n";
    std::string bytes;
    while (bytes.size() < 3 * kMaxHeaderBlockBytes)
        bytes += line;
    WriteBytes(folder.File("endless.eml"), bytes);
    CMimeHeader header;
    ASSERT_TRUE(header.LoadFromFile(folder.File("endless.eml")));
    // No line is folded, so each one becomes a field, and the field count times 112 estimates how
    // much was read.
    const size_t read = header.GetFields().size() * line.size();
    EXPECT_LE(read, kMaxHeaderBlockBytes + line.size()); // the last line may be cut
    // The lower bound shows that reading went on up to the limit, give or take two lines, and did
    // not give up early.
    EXPECT_GE(read, kMaxHeaderBlockBytes - 2 * line.size());
}

TEST(MimeHeaderFile, RewriteKeepsTheBodyAndEndsEveryLineWithCrLf)
{
    TempFolder folder;
    CMimeHeader header;
    header.Parse("From: new@x\nX-Vek-Origin-List-Id: {1}\n");
    struct Case
    {
        const char *name;
        std::string source;
        std::string target;
    };
    // A last body line without an end gains CR LF. A source with no empty line is all header, so
    // nothing of it is kept, yet the target still gets the empty line that closes its new header.
    const std::vector<Case> cases = {
        {"CR LF body, last line without end", "From: old@x\r\n\r\nline 1\r\nline 2",
         "From: new@x\r\nX-Vek-Origin-List-Id: {1}\r\n\r\nline 1\r\nline 2\r\n"},
        {"LF source", "From: old@x\n\nline\n", "From: new@x\r\nX-Vek-Origin-List-Id: {1}\r\n\r\nline\r\n"},
        {"no empty line: no body", "From: old@x\r\nTo: y", "From: new@x\r\nX-Vek-Origin-List-Id: {1}\r\n\r\n"},
    };
    for (const auto &c : cases) {
        WriteBytes(folder.File("source.eml"), c.source);
        ASSERT_TRUE(header.RewriteMessageFile(folder.File("source.eml"), folder.File("target.eml"))) << c.name;
        EXPECT_EQ(ReadBytes(folder.File("target.eml")), c.target) << c.name;
        // The source must come through unchanged.
        EXPECT_EQ(ReadBytes(folder.File("source.eml")), c.source) << c.name;
    }
}

TEST(MimeHeaderFile, RewriteRefusesOneFileAsBothAndDeletesAFailedTarget)
{
    TempFolder folder;
    CMimeHeader header;
    header.Parse("From: new@x\n");
    WriteBytes(folder.File("same.eml"), "From: old@x\r\n\r\nbody\r\n");
    EXPECT_FALSE(header.RewriteMessageFile(folder.File("same.eml"), folder.File("same.eml")));
    // Pins the marker in the error text, which tells this refusal from a file that could not be
    // opened.
    EXPECT_NE(GetLastErrorText().find("MimeHeader(371)"), std::string::npos);
    // The body exists only in this file, so the refusal has to come before anything is written to
    // it.
    EXPECT_EQ(ReadBytes(folder.File("same.eml")), "From: old@x\r\n\r\nbody\r\n");

    WriteBytes(folder.File("target.eml"), "stale");
    EXPECT_FALSE(header.RewriteMessageFile(folder.File("missing.eml"), folder.File("target.eml")));
    // The stale target goes too, so a caller cannot take its old content for the result of the
    // failed rewrite.
    EXPECT_FALSE(std::filesystem::exists(folder.File("target.eml")));
}

} // namespace
