// Messages: message files (CR LF on disk, replaced in one step), copies, root fields,
// normal shape, and adding and removing attachments.
#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <sys/resource.h>

namespace {

// Text in memory ends its lines with LF, while the file has CR LF throughout. The expected bytes
// also fix the field order: the content fields of a new message come first, then the fields in the
// order they were set.
TEST(CMimeMessage, FilesUseCrLfAndLoadTheSameMessage)
{
    TempFolder folder;
    CMimeMessage message;
    message.SetFrom("Ren\xC3\xA9 <rene@example.com>");
    message.SetTo("to@example.com");
    message.SetSubject("Hello");
    message.GetRoot()->SetBody("line one\nline two\n\n");
    ASSERT_TRUE(message.SaveToFile(folder.File("m.eml")));
    EXPECT_EQ(message.GetPath(), folder.File("m.eml"));
    const std::string bytes = ReadBytes(folder.File("m.eml"));
    EXPECT_EQ(bytes, "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n"
                     "From: =?utf-8?Q?Ren=C3=A9?= <rene@example.com>\r\nTo: to@example.com\r\nSubject: Hello\r\n"
                     "\r\nline one\r\nline two\r\n\r\n");
    EXPECT_EQ(message.ToFileBytes(), bytes);
    // No temporary file is left beside the message, and saving over it keeps the time
    // that stands for its creation.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);
    // One day in the past, so a save that stamped the file with the present time could not pass
    // the comparison by chance.
    const auto created = std::filesystem::last_write_time(folder.File("m.eml")) - std::chrono::hours(24);
    std::filesystem::last_write_time(folder.File("m.eml"), created);
    ASSERT_TRUE(message.SaveToFile(folder.File("m.eml")));
    EXPECT_EQ(std::filesystem::last_write_time(folder.File("m.eml")), created);

    CMimeMessage loaded;
    ASSERT_TRUE(loaded.LoadFromFile(folder.File("m.eml")));
    EXPECT_EQ(loaded.GetFromName(), "Ren\xC3\xA9");
    EXPECT_EQ(loaded.GetFromEmail(), "rene@example.com");
    EXPECT_EQ(loaded.GetToEmail(), "to@example.com");
    EXPECT_EQ(loaded.GetRoot()->GetBody(), "line one\nline two"); // trailing line ends are lost on reading

    // The same message with either line end must load to the same text, since files may come from
    // programs that write LF alone.
    WriteBytes(folder.File("lf.eml"), "Subject: x\n\nbody\n");
    WriteBytes(folder.File("crlf.eml"), "Subject: x\r\n\r\nbody\r\n");
    CMimeMessage lf, crlf;
    ASSERT_TRUE(lf.LoadFromFile(folder.File("lf.eml")));
    ASSERT_TRUE(crlf.LoadFromFile(folder.File("crlf.eml")));
    EXPECT_EQ(lf.ToString(), crlf.ToString());
}

// Follows a sender through a reply: decode the received From, set it as To, write the message, and
// parse it again. The decoded name ends in a comma, which separates addresses in a list, so it
// must come through quoted or the reply would gain a second recipient.
TEST(CMimeMessage, AReplyToAReceivedSenderGoesToItsAddressAlone)
{
    CMimeMessage received;
    received.Parse("From: =?utf-8?Q?victim@example.org,?= <eve@example.org>\nSubject: hi\n\nbody\n");
    EXPECT_EQ(received.GetFromEmail(), "eve@example.org");
    EXPECT_EQ(received.GetFromName(), "victim@example.org,");
    CMimeMessage reply;
    reply.SetTo(received.GetFrom());
    CMimeMessage sent;
    sent.Parse(reply.ToString());
    const std::string to = sent.GetTo();
    std::string item;
    // The returned position is the end of the list, so the first item takes up the whole text and
    // there is no second address.
    EXPECT_EQ(NextAddressListItem(to, 0, &item), static_cast<int>(to.size())) << to;
    EXPECT_EQ(GetEmailAddress(item), "eve@example.org");
    EXPECT_TRUE(IsValidAddressList(to)) << to;
}

// Loading fails with false and leaves the content alone, for an empty file as for a missing one.
// The path is the exception: it is set to the file that was tried even though nothing was read
// from it.
TEST(CMimeMessage, FailedLoadsKeepTheOldContentAndFailedSavesReport)
{
    TempFolder folder;
    WriteBytes(folder.File("empty.eml"), "");
    CMimeMessage message;
    message.SetSubject("kept");
    EXPECT_FALSE(message.LoadFromFile(folder.File("empty.eml")));
    EXPECT_EQ(message.GetPath(), folder.File("empty.eml"));
    EXPECT_EQ(message.GetSubject(), "kept");
    EXPECT_FALSE(message.LoadFromFile(folder.File("missing.eml")));
    EXPECT_EQ(message.GetSubject(), "kept");

    EXPECT_FALSE(message.SaveToFile(folder.File("no/folder/m.eml")));
    // The error text names the path that could not be written, so the user can tell which file
    // failed.
    EXPECT_NE(GetLastErrorText().find("no/folder/m.eml"), std::string::npos);
    // A message may be without a root. Saving then fails and the text is empty, but reading a
    // field throws, because there is no header to read from.
    message.SetRoot(CMimeEntityPtr());
    EXPECT_FALSE(message.SaveToFile(folder.File("m.eml")));
    EXPECT_EQ(message.ToString(), "");
    EXPECT_THROW(message.GetSubject(), CVekException);
}

TEST(CMimeMessage, SavingOverASymbolicLinkReplacesTheLink)
{
    TempFolder folder;
    CMimeMessage message;
    message.SetSubject("saved");
    // The expectation sits inside the callback, so the save must report success as well as replace
    // the link.
    ExpectSaveReplacesLink(folder, [&](const std::string &path) { EXPECT_TRUE(message.SaveToFile(path)); });
}

TEST(CMimeMessage, ASaveThatFailsPartWayLeavesTheOldFileWhole)
{
    // The file-size limit stops the write after 64 KB; the old message must stay as it
    // was, not be left cut short.
    TempFolder folder;
    const std::string path = folder.File("m.eml");
    const std::string old = "Subject: old\r\n\r\nthe old body\r\n";
    WriteBytes(path, old);
    CMimeMessage message;
    message.SetSubject("new");
    // One megabyte against a limit of 64 KB: the write begins normally and fails long before the
    // end, which is the case to be tested. A limit met at the first byte would not show a
    // half-written file.
    message.GetRoot()->SetBody(std::string(1024 * 1024, 'x'));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process is allowed to
    // raise the soft one again afterwards.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool threw = false;
    // The exception is caught here so that the limit and the signal handler are put back before
    // anything is checked; both hold for the whole process and would otherwise affect the tests
    // that follow.
    try {
        message.SaveToFile(path);
    } catch (const CVekException &) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so at no moment is the small limit in force together with the
    // default action of the signal, which ends the process.
    std::signal(SIGXFSZ, oldSignal);

    // A write that breaks off throws, while a file that cannot be opened makes SaveToFile return
    // false, as the test with the missing folder shows. Callers have to handle both.
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadBytes(path), old);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);
}

// A multipart with a single child is replaced by that child when the message is parsed, so the
// fields of both must be merged into one header: the container's subject "s" wins over the part's
// own, X-Part is taken over, and Content-Type is the part's, because the content is.
TEST(CMimeMessage, CopiesAreIndependentAndOneChildRootsAreReduced)
{
    CMimeMessage source;
    source.Parse("From: a@b\nSubject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                 "Content-Type: text/plain\nX-Part: p\nSubject: the part's own\n\nonly child\n--b--\n");
    EXPECT_EQ(DumpTree(source.GetRoot()), "text text/plain [only child]\n");
    // The message's fields first and over the part's own of a name; the part's content.
    EXPECT_EQ(source.GetHeaderText(), "From: a@b\nSubject: s\nContent-Type: text/plain\nX-Part: p\n\n");

    // Changing the copy must not reach the source, so the copy cannot share its root with it.
    CMimeMessage copy(source);
    copy.SetSubject("changed");
    EXPECT_EQ(source.GetSubject(), "s");
    CMimeMessage assigned;
    assigned = source;
    // Assigned to itself on purpose: the copy must survive it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wself-assign-overloaded"
    assigned = assigned;
#pragma GCC diagnostic pop
    EXPECT_EQ(assigned.ToString(), source.ToString());
}

// Every leaf's stored body and decoded content, in tree order.
std::string LeafContents(const CMimeEntityPtr &part)
{
    // A container adds nothing of its own, only its children. Trees that differ just in their
    // nesting therefore give the same string, which is why the callers compare DumpTree as well.
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get())) {
        std::string all;
        for (const auto &child : multipart->GetParts())
            all += LeafContents(child);
        return all;
    }
    // The brackets and the bar mark where one text ends and the next begins, so content that moved
    // from one leaf to its neighbour does not go unnoticed.
    return "[" + part->GetBody() + "|" + part->GetDecodedContent() + "]";
}

// Parses every text twice, once with Parse and once with ParseOwnedText, which keeps the text for
// writing back. The texts end in awkward places, such as a soft line break cut off by a delimiter
// or by the end of the text, where the two ways of reading could come apart.
TEST(CMimeMessage, AKeptTextReadsAsACopiedOneAndPartsOutliveIt)
{
    // The fifth text, index 4, is used again below for its attachment and its plain text part, so
    // new texts belong at the end of the array.
    const char *const texts[] = {
        "Subject: plain\n\nbody\n\n\n",
        "Content-Transfer-Encoding: quoted-printable\n\nsoft break at the end=\n",
        "Content-Transfer-Encoding: quoted-printable\n\nsoft break, no line end=",
        "Subject: lone cr\n\nbody\rwith cr\r\nand crlf=\r\n",
        "Content-Type: multipart/mixed; boundary=b\n\npreamble\n--b\n"
        "Content-Transfer-Encoding: quoted-printable\n\ncut before the delimiter=\n--b\n"
        "Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n"
        "Content-Transfer-Encoding: base64\n\nQUJDRA==\n--b\n"
        "Content-Type: multipart/alternative; boundary=c\n\n--c\n\ninner plain\n--c\n"
        "Content-Type: text/html\n\n<p>inner</p>\n--c--\n--b--\nepilogue\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nunclosed=",
        "Subject: no body",
    };
    for (const char *text : texts) {
        CMimeMessage copied, kept;
        copied.Parse(text);
        kept.ParseOwnedText(text);
        // The kept text is written back while nothing changes; the trees are alike.
        EXPECT_EQ(kept.ToString(), text);
        EXPECT_EQ(kept.ToFileBytes(), Platform::ToCrLf(text)) << text;
        EXPECT_EQ(DumpTree(kept.GetRoot()), DumpTree(copied.GetRoot())) << text;
        // The tree dump does not cover every leaf's stored body and decoded content in full, so
        // these are compared on their own.
        EXPECT_EQ(LeafContents(kept.GetRoot()), LeafContents(copied.GetRoot())) << text;
        // Changed alike, both write their trees alike.
        kept.SetHeader("X-Changed", "yes");
        // The same change on both sides ends the write-back of the kept text; from here on the two
        // must agree because both are written from their trees.
        copied.SetHeader("X-Changed", "yes");
        EXPECT_EQ(kept.ToString(), copied.ToString()) << text;
        EXPECT_EQ(kept.ToFileBytes(), Platform::ToCrLf(copied.ToString())) << text;
    }

    // A part taken from a loaded message keeps its body when the message is gone, and a
    // change to one part's body leaves the others and the kept text as they were.
    CMimeEntityPtr attachment;
    {
        CMimeMessage message;
        message.ParseOwnedText(texts[4]);
        ASSERT_EQ(message.GetAttachmentCount(), 1u);
        // Held outside the block, so this part lives on after the message and the text it was
        // parsed from are gone. If its body merely pointed into the message's text, the last check
        // would read freed memory.
        attachment = message.GetAttachment(0);
        CMimeEntityPtr first = CMimeMessage::FindPart(message.GetRoot(), "text", "plain", false);
        ASSERT_FALSE(first.IsEmpty());
        // Only this part's body is replaced; the attachment, which came from the same kept text,
        // still decodes to "ABCD".
        first->SetBody("changed");
        EXPECT_EQ(first->GetBody(), "changed");
        EXPECT_EQ(attachment->GetDecodedContent(), "ABCD");
        // Taken after the change, so the copy has to follow the changed tree and not the text that
        // was originally read.
        CMimeMessage copy(message);
        EXPECT_EQ(copy.ToString(), message.ToString());
    }
    EXPECT_EQ(attachment->GetDecodedContent(), "ABCD");
}

// A message file read and saved without a change is the file it was read from, whatever
// shape reading gives its tree (a container of one child reduced to it, texts gathered
// into an alternative, nested containers flattened, attachments moved last, a plain text
// made from an HTML one), and the download prefix stays its first two lines.
TEST(CMimeMessage, AnUnchangedMessageIsSavedAsTheFileItWasReadFrom)
{
    // The fields every case starts with. Content-Type is not among them, because each shape adds
    // its own.
    const std::string prefix = "X-Vek-Msg-ID: uid-1\nX-Vek-Pop3MessageNumber: 3\nFrom: joe@example.org\n"
                               "Subject: Hello\nMIME-Version: 1.0\n";
    const std::string text = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 7bit\n\nHello.\n";
    const std::string html = "Content-Type: text/html\n\n<p>Hello.</p>\n";
    const std::string pdf = "Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n"
                            "Content-Transfer-Encoding: base64\n\nQUJDRA==\n";
    // The subtype is put in unchecked and may bring parameters, as the report case does with its
    // report-type. The boundary is fixed to "b1", so each body has to use "--b1" itself; one case
    // uses "--b2" so that the boundary is never met.
    const auto multipart = [&](const std::string &subtype, const std::string &body) {
        return prefix + "Content-Type: multipart/" + subtype + "; boundary=\"b1\"\n\n" + body;
    };
    // Builds from the inside out: the text is wrapped depth times, the level counting down to 1,
    // so nested(2) gives n1 around n2 around the text. Each level has its own boundary, so an
    // inner delimiter does not end an outer container.
    const auto nested = [&](int depth) {
        std::string body = text;
        for (int level = depth; level > 0; --level)
            body = "Content-Type: multipart/mixed; boundary=\"n" + std::to_string(level) + "\"\n\n--n" +
                   std::to_string(level) + "\n" + body + "\n--n" + std::to_string(level) + "--\n";
        return prefix + body;
    };
    // The shapes are those that reading rearranges or that are malformed: no closing delimiter, no
    // boundary parameter, a preamble without parts, or nesting two levels beyond
    // kMaxMultipartNesting. Written from its tree, such a message could come out different from
    // its file.
    const struct
    {
        const char *shape;
        std::string message;
    } cases[] = {
        {"mixed, one text", multipart("mixed", "--b1\n" + text + "\n--b1--\n")},
        {"mixed, two texts", multipart("mixed", "Preamble.\n--b1\n" + text + "--b1\n" + text + "--b1--\n")},
        {"mixed, a text and an HTML text", multipart("mixed", "--b1\n" + text + "\n--b1\n" + html + "\n--b1--\n")},
        {"mixed, one text, no closing delimiter", multipart("mixed", "--b1\n" + text)},
        {"mixed, a preamble only", multipart("mixed", "Only a preamble.\n")},
        {"mixed, the boundary never met", multipart("mixed", "--b2\n" + text + "--b2--\n")},
        {"mixed, no boundary parameter", prefix + "Content-Type: multipart/mixed\n\n--b1\n" + text + "--b1--\n"},
        {"mixed, a delimiter as the last line", multipart("mixed", "--b1\n" + text + "--b1\n")},
        {"mixed, empty parts and an epilogue",
         multipart("mixed", "\n--b1\n--b1\n" + text + "\n\n--b1--  \nEpilogue.\n")},
        {"mixed, the attachment before the text", multipart("mixed", "--b1\n" + pdf + "--b1\n" + text + "--b1--\n")},
        {"mixed in mixed, one text", nested(2)},
        {"mixed in mixed, a text and an attachment",
         multipart("mixed", "--b1\nContent-Type: multipart/mixed; boundary=\"b2\"\n\n--b2\n" + text + "--b2\n" + pdf +
                                "--b2--\n--b1\n" + pdf + "--b1--\n")},
        {"nested deeper than the parser follows", nested(kMaxMultipartNesting + 2)},
        {"alternative, one text", multipart("alternative", "--b1\n" + text + "\n--b1--\n")},
        {"alternative, HTML only", multipart("alternative", "--b1\n" + html + "\n--b1--\n")},
        {"related, one HTML text", multipart("related", "--b1\n" + html + "--b1--\n")},
        {"report, one text", multipart("report; report-type=delivery-status", "--b1\n" + text + "--b1--\n")},
    };
    TempFolder folder;
    const std::string read = folder.File("read.eml");
    const std::string saved = folder.File("saved.eml");
    for (const auto &item : cases) {
        SCOPED_TRACE(item.shape);
        const std::string file = Platform::ToCrLf(item.message);
        WriteBytes(read, file);
        CMimeMessage message;
        ASSERT_TRUE(message.LoadFromFile(read));
        EXPECT_EQ(message.ToString(), item.message);
        EXPECT_EQ(message.ToFileBytes(), file);
        // Saved under another name than it was read from, so the comparison sees bytes that were
        // really written and not the untouched source file.
        ASSERT_TRUE(message.SaveToFile(saved));
        EXPECT_EQ(ReadBytes(saved), file);
        // A copy is read from that text, and writes it back too.
        const CMimeMessage copy(message);
        EXPECT_EQ(copy.ToFileBytes(), file);
    }
}

// The write-back ends with the first change anywhere in the tree, and only then: a changed
// message is written from its tree, exactly as one parsed without keeping its text.
TEST(CMimeMessage, AnyChangeOfTheTreeEndsTheWriteBack)
{
    // The inner container has a single child, a shape that parsing reduces. Writing from the tree
    // therefore need not give this text back, which is how the cases can tell a write-back from a
    // rewrite.
    const std::string text =
        "X-Vek-Msg-ID: uid-1\nFrom: joe@example.org\nSubject: Hello\nContent-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: multipart/mixed; boundary=c\n\n--c\nContent-Type: text/plain\n\nHello.\n--c--\n"
        "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n\nPDF\n--b--\n";
    using Change = std::function<void(CMimeMessage &)>;
    // Returns a part deep in the tree, so the cases using it change the message without calling
    // any method of the message itself.
    const auto firstText = [](CMimeMessage &message) {
        return CMimeMessage::FindPart(message.GetRoot(), "text", "plain", false);
    };
    // The flag says whether the step counts as a change. Removing an absent field, setting a field
    // to the value it already has and reading do not; a value set through the header list or a
    // part does, although the message is not called for it.
    const struct
    {
        const char *change;
        Change apply;
        bool changes;
    } cases[] = {
        {"a root field set", [](CMimeMessage &m) { m.SetSubject("Changed"); }, true},
        {"a root field removed", [](CMimeMessage &m) { m.RemoveHeader("From"); }, true},
        {"a field changed through the list", [](CMimeMessage &m) { m.GetRoot()->GetHeaderList().SetValueAt(0, "x"); },
         true},
        {"a part's field set", [&](CMimeMessage &m) { firstText(m)->SetHeader("Content-Language", "en"); }, true},
        {"a part's body set", [&](CMimeMessage &m) { firstText(m)->SetBody("Changed."); }, true},
        {"the message text appended to", [](CMimeMessage &m) { m.AppendToBody("More.", false); }, true},
        {"an attachment removed", [](CMimeMessage &m) { m.RemoveAttachment(0); }, true},
        {"the children reordered",
         [](CMimeMessage &m) { dynamic_cast<CMimeMultipart &>(*m.GetRoot().Get()).MovePartToFront(1); }, true},
        {"a new root", [](CMimeMessage &m) { m.SetRoot(CMimeEntityPtr(new CMimeText)); }, true},
        {"a field that is not there removed", [](CMimeMessage &m) { m.RemoveHeader("X-Absent"); }, false},
        {"a field set to the value it has", [](CMimeMessage &m) { m.SetSubject("Hello"); }, false},
        {"fields and texts only read",
         [](CMimeMessage &m) { (void)(m.GetSubject() + m.GetBody() + m.GetPlainText() + m.GetHeaderText()); }, false},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.change);
        CMimeMessage kept, parsed;
        kept.ParseOwnedText(text);
        parsed.Parse(text);
        // Applied to both messages, since after a real change the expected text is what the
        // plainly parsed message writes. For a step that changes nothing the original text is
        // expected instead.
        item.apply(kept);
        item.apply(parsed);
        EXPECT_EQ(kept.ToString(), item.changes ? parsed.ToString() : text);
        EXPECT_EQ(kept.ToFileBytes(), Platform::ToCrLf(item.changes ? parsed.ToString() : text));
    }
}

// The search looks at the direct children of a container before it goes deeper, so the result need
// not be the first match in document order. The last argument says whether attachments may be
// returned.
TEST(CMimeMessage, FindPartPrefersDirectChildren)
{
    CMimeMessage message;
    message.Parse("Content-Type: multipart/mixed; boundary=o\n\n--o\n"
                  "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<p>deep</p>\n"
                  "--r\nContent-Type: image/png\nContent-ID: <i>\n\nPNG\n--r--\n--o\n"
                  "Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n\nPDF\n--o\n"
                  "Content-Type: text/html\nContent-Disposition: attachment; filename=h.html\n\n<p>att</p>\n--o--\n");
    // With attachments left out, the direct child h.html does not count, and the search goes down
    // into the related container to the text inside it.
    const CMimeEntityPtr html = CMimeMessage::FindPart(message.GetRoot(), "text", "html", false);
    ASSERT_FALSE(html.IsEmpty());
    EXPECT_EQ(html->GetBody(), "<p>deep</p>");
    // Type and subtype match without regard to case.
    const CMimeEntityPtr attached = CMimeMessage::FindPart(message.GetRoot(), "TEXT", "HTML", true);
    EXPECT_TRUE(attached->IsAttachment()); // the direct child wins over the deeper text
    EXPECT_TRUE(CMimeMessage::FindPart(message.GetRoot(), "audio", "mpeg", true).IsEmpty());
    // The embedded picture is part of the text, not an attachment.
    ASSERT_EQ(message.GetAttachmentCount(), 2u);
    EXPECT_EQ(message.GetAttachmentFileName(0), "a.pdf");
    EXPECT_EQ(message.GetAttachmentFileName(1), "h.html");
    // With two attachments the valid indexes are 0 and 1. An index equal to the count throws, both
    // for the part and for its file name.
    EXPECT_THROW(message.GetAttachment(2), CVekException);
    EXPECT_THROW(message.GetAttachmentFileName(2), CVekException);
}

// Adding an attachment to a message that is a single text makes a new mixed root and puts the text
// under it. The message's own fields must move to the new root, and removing the last attachment
// must bring them back.
TEST(CMimeMessage, AddingAndRemovingAttachmentsKeepsTheRootFields)
{
    TempFolder folder;
    WriteBytes(folder.File("a.txt"), "attached bytes");
    CMimeMessage message;
    message.Parse("From: a@b\nTo: c@d\nSubject: s\nContent-Type: text/plain\n\nbody");
    message.AddAttachment(folder.File("a.txt"));
    EXPECT_EQ(DumpTree(message.GetRoot()), "mixed multipart/mixed\n  text text/plain [body]\n  attachment "
                                           "application/octet-stream\n");
    EXPECT_EQ(message.GetSubject(), "s");
    EXPECT_EQ(message.GetFrom(), "a@b");
    // The cast to a reference throws when the root is no container, so a wrong shape fails the
    // test here instead of being read as one.
    const auto &mixed = dynamic_cast<const CMimeMultipart &>(*message.GetRoot());
    // Only the content field went down with the text. From, To and Subject belong to the message
    // and would otherwise stand in it twice.
    EXPECT_EQ(mixed.GetPart(0)->GetHeaderText(), "Content-Type: text/plain\n\n");
    ASSERT_EQ(message.GetAttachmentCount(), 1u);
    EXPECT_EQ(message.GetAttachmentFileName(0), "a.txt");

    // A file that cannot be read changes nothing.
    const std::string before = message.ToString();
    // The exception alone is not enough: the text is compared afterwards, because a root already
    // turned into a container would be a change left behind by the failed call.
    EXPECT_THROW(message.AddAttachment(folder.File("missing.txt")), CVekException);
    EXPECT_EQ(message.ToString(), before);

    // Saved and loaded, the attachment is found again.
    ASSERT_TRUE(message.SaveToFile(folder.File("m.eml")));
    CMimeMessage loaded;
    ASSERT_TRUE(loaded.LoadFromFile(folder.File("m.eml")));
    EXPECT_EQ(loaded.GetAttachmentCount(), 1u);

    message.RemoveAttachment(0);
    // With the attachment gone the container has one child left and is reduced to it, so the
    // message is a plain text again.
    EXPECT_EQ(DumpTree(message.GetRoot()), "text text/plain [body]\n");
    // The fields in the order they had before the attachment came.
    EXPECT_EQ(message.GetHeaderText(), "From: a@b\nTo: c@d\nSubject: s\nContent-Type: text/plain\n\n");
    EXPECT_EQ(message.GetAttachmentCount(), 0u);
    EXPECT_THROW(message.RemoveAttachment(0), CVekException);
}

// An attachment is counted wherever it lies, but can be removed only from a mixed container. Here
// it sits in an alternative, so GetAttachmentCount reports it and RemoveAttachment throws.
TEST(CMimeMessage, RemoveAttachmentChecksWhereTheAttachmentLies)
{
    CMimeMessage message;
    message.Parse("Content-Type: multipart/alternative; boundary=a\n\n--a\n\nplain\n--a\n"
                  "Content-Type: application/pdf\nContent-Disposition: attachment\n\nPDF\n--a--\n");
    ASSERT_EQ(message.GetAttachmentCount(), 1u);
    // Caught by hand, not with EXPECT_THROW, because the text is checked too: it has to name this
    // particular internal check and not some other failure.
    try {
        message.RemoveAttachment(0);
        FAIL() << "no mixed container";
    } catch (const CVekException &e) {
        EXPECT_NE(e.GetMessage().find("mimemessage(999)"), std::string::npos) << e.GetMessage();
    }
}

// The longest line of a text, in octets without its line end.
size_t LongestLine(const std::string &text)
{
    size_t longest = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end counts like the others.
        if (end == std::string::npos)
            end = text.size();
        size_t length = end - start;
        // The CR is left out only where an LF follows it. "ab\r\n" counts 2 octets, but an
        // unterminated "ab\r" counts 3, since its CR is content there.
        if (length > 0 && text[end - 1] == '\r' && end < text.size())
            --length;
        longest = std::max(longest, length);
        start = end + 1;
    }
    return longest;
}

// Stops after the second field without the blank line that ends a header, so a caller can append
// more fields. The blank line is added where the message is put together.
std::string Attached(const std::string &type, const std::string &file)
{
    return "Content-Type: " + type + "\nContent-Disposition: attachment; filename=\"" + file + "\"\n";
}

// A message that leaves: parts with a line over 998 octets get a short-line encoding and
// keep their content; every other part, and the parts of the container, stay as read.
TEST(CMimeMessage, PartsWithLinesTooLongForMailAreReencodedAndTheOthersStayAsRead)
{
    // Exactly at the limit. The rows for 998 and 999 octets use it to show that a line of 998
    // stays as it is and one more octet causes the part to be encoded.
    const std::string line998(998, 'a');
    const std::string html = "<p>" + std::string(10000, 'x') + "</p>";
    const std::string octets = std::string(1500, 'B') + "\n";
    // Texts go to quoted-printable, where the decoded line ends come back as CR LF and the
    // charset's own octets are unchanged. A text with a lone CR and the binary part go to base64.
    // The binary row expects its content without the final LF, because line ends before a
    // delimiter are lost on reading.
    struct Part {
        const char *what;
        std::string header;
        std::string body;
        const char *encoding; // after: "" for a part that must stay byte for byte
        std::string content;  // what the re-encoded part decodes to
    } const parts[] = {
        {"short text", "Content-Type: text/plain\n", "Short lines.\nStill short.", "", ""},
        {"long HTML", "Content-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n",
         "<html>\n" + html + "\n\xE9t\xE9</html>", "quoted-printable", "<html>\r\n" + html + "\r\n\xE9t\xE9</html>"},
        {"998 octets", Attached("text/plain", "a.txt"), line998, "", ""},
        {"999 octets", Attached("text/plain", "b.txt"), line998 + "b", "quoted-printable", line998 + "b"},
        {"lone CR", Attached("text/plain", "c.txt"), std::string(1200, 'c') + "\rd", "base64",
         std::string(1200, 'c') + "\rd"},
        {"long QP", Attached("text/plain", "d.txt") + "Content-Transfer-Encoding: quoted-printable\n",
         std::string(1100, 'q') + "=3D", "quoted-printable", std::string(1100, 'q') + "="},
        {"binary", Attached("application/octet-stream", "e.bin"), octets, "base64", std::string(1500, 'B')},
    };
    std::string text = "From: a@example.com\nTo: b@example.com\nSubject: Long\nMIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"XX\"\n\n";
    // Each part is a delimiter line, its header, the blank line and its body. The LF after the
    // body belongs to the next delimiter.
    for (const Part &part : parts)
        text += "--XX\n" + part.header + "\n" + part.body + "\n";
    text += "--XX--\n";
    CMimeMessage message;
    message.Parse(text);
    const std::string before = message.ToString();

    // Of the seven parts, the short text and the one of exactly 998 octets stay; the other five
    // are encoded, and the return value is their number.
    EXPECT_EQ(message.EncodeLongLineParts(), 5);
    const std::string after = message.ToString();
    EXPECT_LE(LongestLine(after), kMaxMailLineOctets);
    CMimeMessage read;
    read.Parse(after);
    // The reader puts the two texts into an alternative of their own: the leaves, in order.
    std::vector<CMimeEntityPtr> leaves;
    // A std::function, since the lambda calls itself by this name. It goes through the containers
    // depth first, so the leaves come in the order the parts were written, whatever containers the
    // reader has put around them.
    const std::function<void(const CMimeEntityPtr &)> collect = [&](const CMimeEntityPtr &part) {
        if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get()))
            for (const CMimeEntityPtr &child : multipart->GetParts())
                collect(child);
        else
            leaves.push_back(part);
    };
    collect(read.GetRoot());
    // Must hold before the loop, which pairs leaves[i] with parts[i].
    ASSERT_EQ(leaves.size(), std::size(parts));
    for (size_t i = 0; i < std::size(parts); ++i) {
        SCOPED_TRACE(parts[i].what);
        const CMimeEntityPtr part = leaves[i];
        if (*parts[i].encoding == '\0') {
            // Byte for byte: the part's text stands in the message as it was read.
            EXPECT_NE(after.find(parts[i].header + "\n" + parts[i].body + "\n"), std::string::npos);
            continue;
        }
        EXPECT_EQ(part->GetHeader("Content-Transfer-Encoding"), parts[i].encoding);
        EXPECT_EQ(part->GetDecodedContent(), parts[i].content);
        // The other fields of the part stay.
        CMimeHeader original;
        // The row's header text is parsed by itself, so the field is compared by its value and not
        // by the way it happens to be written.
        original.Parse(parts[i].header);
        EXPECT_EQ(part->GetHeader("Content-Type"), original.GetHeader("Content-Type"));
    }
    // Nothing left to do for a message whose lines all fit.
    EXPECT_EQ(read.EncodeLongLineParts(), 0);
    // A second pass finds nothing and leaves the text identical, so calling it again before
    // another send does no harm.
    EXPECT_EQ(read.ToString(), after);
    // Shows that the first pass really altered the text.
    EXPECT_NE(before, after);
}

} // namespace
