// The program message: own header fields, short text messages, attachments, transforms.
#include "Quillora/messaging/Message.h"

#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

namespace {

CMessage Parsed(const std::string &text)
{
    CMessage message;
    message.Parse(text);
    return message;
}

TEST(ProgramFields, SignOverridesAndRemoval)
{
    CMessage message = Parsed("From: a@example.com\n\nBody\n");
    message.SetShouldSign(true);
    EXPECT_TRUE(message.ShouldSign());
    EXPECT_EQ(message.GetHeader("X-Vek-Should-Sign"), "YES");
    // ShouldSign accepts just the exact "YES" that SetShouldSign writes; a field in lower case
    // does not count as a wish to sign.
    message.SetHeader("X-Vek-Should-Sign", "yes");
    EXPECT_FALSE(message.ShouldSign());
    message.SetShouldSign(false);
    // Switching off takes the field out instead of storing another value. The whole header text is
    // searched because GetHeader gives an empty text for an absent field as well.
    EXPECT_EQ(message.GetHeaderText().find("X-Vek-Should-Sign"), std::string::npos);

    message.SetToOverride("x@example.com");
    message.SetSubjectOverride("Other subject");
    message.SetOriginListId("{01234567-89AB-cdef-0123-456789ABCDEF}");
    EXPECT_EQ(message.GetToOverride(), "x@example.com");
    EXPECT_EQ(message.GetSubjectOverride(), "Other subject");
    EXPECT_EQ(message.GetHeader("X-Vek-Origin-List-Id"), "{01234567-89AB-cdef-0123-456789ABCDEF}");
    // An empty override means none: the field goes away, and the getter then answers with an empty
    // text.
    message.SetToOverride("");
    EXPECT_EQ(message.GetHeaderText().find("X-Vek-To-Override"), std::string::npos);
    EXPECT_EQ(message.GetToOverride(), "");
}

TEST(ConvertToSms, LimitsOfTheDefaultSize)
{
    struct Case
    {
        size_t fromLength, subjectLength;
        bool result;
        size_t expectedSubject; // length of the subject afterwards
        size_t expectedBody;
    };
    // The size is 160, of which 20 are kept back. The sender comes off first, then the subject,
    // and the body gets what is left. In the second row 160 - 30 - 20 leaves 130 for a subject of
    // 140, so it is cut and nothing remains for the body. In the last row 141 + 20 = 161 is over
    // the limit.
    const Case cases[] = {
        {30, 20, true, 20, 90},     // 160 - 30 - 20 - 20
        {30, 140, true, 130, 0},    // 127 characters and "..."
        {140, 0, true, 0, 0},       // exactly fits: 140 + 20
        {141, 0, false, 0, 0},      // the sender alone does not fit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fromLength);
        // "@example.com" has 12 characters, so fromLength must be at least 12. The 300 letters of
        // the body below exceed the room in each row, which makes the body length afterwards equal
        // to the space that was left.
        const std::string from = std::string(c.fromLength - 12, 'f') + "@example.com";
        CMessage message = Parsed("From: " + from + "\nTo: t@example.com\nSubject: " + std::string(c.subjectLength, 's') +
                                  "\nX-Vek-Source-Hint: rule\n\n" + std::string(300, 'b') + "\n");
        ASSERT_EQ(message.GetFrom().size(), c.fromLength);
        EXPECT_EQ(message.ConvertToSms(), c.result);
        if (!c.result)
            continue;
        EXPECT_EQ(message.GetSubject().size(), c.expectedSubject);
        EXPECT_EQ(message.GetBody().size(), c.expectedBody);
        if (c.subjectLength == 140) {
            EXPECT_EQ(message.GetSubject(), std::string(127, 's') + "...");
        }
        EXPECT_EQ(message.GetTo(), "t@example.com");
        EXPECT_EQ(message.GetHeader("X-Vek-Source-Hint"), "");
        // The total is checked too, so that an extra field which gets through the conversion fails
        // the test even if nobody thought of its name.
        EXPECT_EQ(message.GetRoot()->GetHeaderList().GetFields().size(), 4u);
    }
}

TEST(ConvertToSms, ALongSubjectIsCutBetweenCharacters)
{
    // 127 bytes are kept of a subject too long for the default size: 63 two-byte letters
    // take 126, and the next one would end a byte after the cut.
    std::string subject;
    for (int i = 0; i < 70; ++i)
        subject += "\xC3\xB6";
    const std::string from = std::string(18, 'f') + "@example.com";
    CMessage message = Parsed("From: " + from + "\nTo: t@example.com\nSubject: " + subject + "\n\nBody\n");
    // Makes sure that parsing kept all 140 bytes; with a subject already shortened there would be
    // nothing left to cut.
    ASSERT_EQ(message.GetSubject(), subject);
    ASSERT_TRUE(message.ConvertToSms());
    // The result is 126 + 3 = 129 bytes, one below the 130 available: the spare byte is given up
    // instead of splitting a letter.
    EXPECT_EQ(message.GetSubject(), subject.substr(0, 126) + "...");
}

TEST(ConvertToSms, HtmlIsReducedAndEightBitLettersBecomeQuestionMarks)
{
    CMessage message;
    message.SetFrom("a@example.com");
    message.SetSubject("Hi");
    message.SetBody("<p>caf\xC3\xA9 ok</p>", true);
    // A small size puts the cut right behind the accented letter. The plain text is "caf", two
    // bytes for the letter, then " ok"; each of the two bytes turns into its own question mark,
    // which fills the 5 characters.
    WriteIntSetting(40, "Service", "SmsSize");
    ASSERT_TRUE(message.ConvertToSms());
    // The setting lies outside the message and is shared with the other tests;
    // LimitsOfTheDefaultSize calculates with 160.
    WriteIntSetting(160, "Service", "SmsSize");
    EXPECT_EQ(message.GetBody(), "caf??"); // 40 - 13 - 2 - 20 = 5 characters
    EXPECT_TRUE(message.IsRootOfType("text", "plain"));
}

TEST(RemoveAllAttachments, AnAttachmentRootBecomesAnEmptyPlainText)
{
    // The root itself is the attachment, so its header holds the content fields and the address
    // fields together. Removal has to drop the first kind and keep the second.
    CMessage message = Parsed("From: a@example.com\nTo: b@example.com\nSubject: S\nContent-Type: application/pdf\n"
                              "Content-Disposition: attachment; filename=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n"
                              "QUJD\n");
    ASSERT_EQ(message.GetAttachmentCount(), 1u);
    EXPECT_TRUE(message.RemoveAllAttachments());
    // No text in brackets follows the type, in contrast to the dump in the next test: the new body
    // is empty.
    EXPECT_EQ(DumpTree(message.GetRoot()), "text text/plain\n");
    EXPECT_EQ(message.GetFrom(), "a@example.com");
    EXPECT_EQ(message.GetTo(), "b@example.com");
    EXPECT_EQ(message.GetSubject(), "S");
    EXPECT_EQ(message.GetAttachmentCount(), 0u);
}

TEST(RemoveAllAttachments, NestedAttachmentsGoAndTheTextStays)
{
    TempFolder folder;
    WriteBytes(folder.File("a.bin"), "A");
    WriteBytes(folder.File("b.bin"), "B");
    CMessage message = Parsed("From: a@example.com\n\nText\n");
    // An HTML body turns the message into an alternative of plain and HTML text. The two files are
    // then added around it, and after the removal the alternative must be the root again, with no
    // container for the files left behind.
    message.SetBody("<p>Text</p>", true);
    message.AddAttachment(folder.File("a.bin"));
    message.AddAttachment(folder.File("b.bin"));
    EXPECT_TRUE(message.RemoveAllAttachments());
    EXPECT_EQ(DumpTree(message.GetRoot()), "alternative multipart/alternative\n"
                                           "  text text/plain [Text]\n"
                                           "  text text/html [<p>Text</p>]\n");
    EXPECT_EQ(message.GetAttachmentCount(), 0u);
}

TEST(ReloadAttachments, ExistingFilesAreReadAgainMissingOnesStay)
{
    TempFolder folder;
    WriteBytes(folder.File("kept.txt"), "old kept");
    WriteBytes(folder.File("gone.txt"), "old gone");
    CMessage message = Parsed("From: a@example.com\n\nText\n");
    message.AddAttachment(folder.File("kept.txt"));
    message.AddAttachment(folder.File("gone.txt"));
    // The reload finds its file through this field, so the test sets it by hand for both
    // attachments. The indexes follow the order in which the files were added.
    message.GetAttachment(0)->SetHeader("X-Qo-Attachment-Path", folder.File("kept.txt"));
    // A type on purpose different from the one that reloading assigns; the check for "application"
    // below shows that the type is set anew along with the content.
    message.GetAttachment(0)->SetContentType("text/plain");
    message.GetAttachment(1)->SetHeader("X-Qo-Attachment-Path", folder.File("gone.txt"));
    WriteBytes(folder.File("kept.txt"), "new content");
    // With its file gone, the second attachment has to live on the content taken in when it was
    // added.
    std::filesystem::remove(folder.File("gone.txt"));
    message.ReloadAttachments();
    const std::string out = folder.File("check");
    message.GetAttachment(0)->SaveContentToFile(out);
    EXPECT_EQ(ReadBytes(out), "new content");
    EXPECT_EQ(message.GetAttachment(0)->GetContentType(), "application");
    // The path must survive the reload, or a second reload could not find the file.
    EXPECT_EQ(message.GetAttachment(0)->GetHeader("X-Qo-Attachment-Path"), folder.File("kept.txt"));
    message.GetAttachment(1)->SaveContentToFile(out);
    EXPECT_EQ(ReadBytes(out), "old gone");
}

TEST(TransformText, IdentityChangesNoByte)
{
    // Encoded words, a Latin-1 charset, a soft line break and two fields of the same name:
    // decoding and encoding any of these again could give other bytes. An untouched text must
    // therefore leave its stored form alone.
    const std::string text = "Received: from a\nReceived: from b\nFrom: =?utf-8?Q?J=C3=B6rg?= <j@example.com>\n"
                             "Subject: =?iso-8859-1?Q?caf=E9?=\nContent-Type: multipart/alternative; boundary=\"b\"\n\n"
                             "--b\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: "
                             "quoted-printable\n\ncaf=E9 =\nsoft\n--b\nContent-Type: text/html\n\n<p>Hi</p>\n--b--\n";
    CMessage message = Parsed(text);
    const std::string before = message.ToString();
    int calls = 0;
    EXPECT_TRUE(message.TransformText([&](std::string &, bool) { ++calls; }));
    EXPECT_EQ(message.ToString(), before);
    // The five fields are both Received lines, From, Subject and Content-Type, so a repeated name
    // gets one call for each field.
    EXPECT_EQ(calls, 5 + 2); // five fields, the plain and the HTML body
}

TEST(TransformText, AChangedValueGoesBackIntoItsOwnField)
{
    CMessage message = Parsed("X-Note: first\nX-Note: second\nX-Gone: drop me\nSubject: $(S)\n\nBody $(S)\n");
    // The callback gets values without field names. The two X-Note fields can be told apart by
    // content alone, and TransformText has to remember where each value came from; writing back by
    // name could hit the first one.
    message.TransformText([](std::string &text, bool isHtml) {
        EXPECT_FALSE(isHtml);
        if (text == "second")
            text = "SECOND";
        else if (text == "drop me")
            text.clear();
        else if (text.find("$(S)") != std::string::npos)
            text.replace(text.find("$(S)"), 4, "value");
    });
    EXPECT_EQ(message.GetHeaderText(), "X-Note: first\nX-Note: SECOND\nSubject: value\nContent-Transfer-Encoding: 7bit\n\n");
    EXPECT_EQ(message.GetBody(), "Body value");
}

TEST(TransformText, AClassLibraryExceptionBecomesAVekException)
{
    // Derives from the general CException and not from CVekException, so the handler below catches
    // it only if TransformText converts it. Its text has to be carried over, since callers show
    // that message.
    struct OtherException : CException
    {
        std::string GetErrorMessage() const override { return "transform failed"; }
    };
    CMessage message = Parsed("Subject: x\n\nBody\n");
    try {
        message.TransformText([](std::string &, bool) { throw OtherException(); });
        FAIL();
    } catch (const CVekException &e) {
        EXPECT_EQ(e.GetMessage(), "transform failed");
    }
}

} // namespace
