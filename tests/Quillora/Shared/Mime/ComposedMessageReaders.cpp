// What the composer writes, read by GMime and by Python's email package: the same leaf
// parts in the same order with the same decoded bytes, the same header values, and no
// defects reported by either reader.
#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace {

// One test composes a message from an HTML page with a style sheet, two pictures and an
// attachment, saves it, and flattens the library's own part tree into a list of Leaf values. Two
// readers then turn the saved file into a Reading each: one drives GMime in process, the other
// runs a Python script and parses the lines it prints. Bytes from all three sides pass through
// Comparable before they are stored, so the lists can be compared index by index. Trouble in a
// reader goes into its problems string, which the test requires to be empty.
struct Leaf
{
    std::string type;
    std::string bytes;
    bool operator==(const Leaf &other) const { return type == other.type && bytes == other.bytes; }
};

struct Reading
{
    std::vector<Leaf> leaves;
    // Header values in decoded form as UTF-8, not as the encoded words in the file.
    std::string subject, from, to, priority;
    std::string problems;
};

// The loop variable is unsigned on purpose: a byte such as 0xC3 in a signed char would shift to a
// negative index. Here it gives 12 and 3, so "c3".
std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Turns the script's output back into bytes: "c3a9" becomes 0xC3 0xA9. An odd last digit is
// dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Texts are compared without CR: the readers keep the file's CR LF, the library hands
// out single line feeds. A line break the readers see at a text's end is one the
// library wrote into the text, not the one that belongs to the next delimiter.
std::string Comparable(const std::string &type, std::string bytes)
{
    // Searching backwards from position 0 can match only there, so this is a prefix test. Other
    // types return untouched, because a CR in a picture is content.
    if (type.rfind("text/", 0) != 0)
        return bytes;
    std::string out;
    for (char c : bytes)
        if (c != '\r')
            out.push_back(c);
    return out;
}

// Walks depth first and adds nothing for a multipart itself, which gives the same leaf order as
// GMime's foreach and Python's walk().
void CollectOwn(const CMimeEntityPtr &part, const TempFolder &folder, std::vector<Leaf> &leaves)
{
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get())) {
        for (const auto &child : multipart->GetParts())
            CollectOwn(child, folder, leaves);
        return;
    }
    const std::string type = part->GetContentType() + "/" + part->GetContentSubtype();
    std::string bytes;
    if (dynamic_cast<const CMimeText *>(part.Get()) != nullptr) {
        bytes = part->GetBody();
    } else {
        // The one file name serves every such part, so it must be read back before the next part
        // is saved.
        part->SaveContentToFile(folder.File("leaf"));
        bytes = ReadBytes(folder.File("leaf"));
    }
    leaves.push_back({type, Comparable(type, bytes)});
}

void GmimeLeaf(GMimeObject *, GMimeObject *part, gpointer data)
{
    auto *reading = static_cast<Reading *>(data);
    // GMime also calls this for the multiparts it passes through; they hold no content of their
    // own and are skipped.
    if (!GMIME_IS_PART(part))
        return;
    GMimeContentType *contentType = g_mime_object_get_content_type(part);
    const std::string type =
        std::string(g_mime_content_type_get_media_type(contentType)) + "/" + g_mime_content_type_get_media_subtype(contentType);
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
    // Writing the content wrapper to a stream undoes the transfer encoding, so base64 or
    // quoted-printable arrives here as plain bytes.
    GMimeStream *out = g_mime_stream_mem_new();
    if (content != nullptr)
        g_mime_data_wrapper_write_to_stream(content, out);
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // The array belongs to the memory stream, so the bytes are copied before the stream is
    // released.
    const std::string bytes(reinterpret_cast<const char *>(array->data), array->len);
    g_object_unref(out);
    // Media types ignore case and Python reports them in lower case. The library's own type is not
    // lowered, so it has to be in lower case already to match.
    std::string lowered = type;
    for (char &c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reading->leaves.push_back({lowered, Comparable(lowered, bytes)});
}

Reading ReadWithGmime(const std::string &path)
{
    Reading reading;
    g_mime_init();
    GMimeStream *stream = g_mime_stream_file_open(path.c_str(), "r", nullptr);
    if (stream == nullptr) {
        reading.problems = "cannot open";
        return reading;
    }
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeParserOptions *options = g_mime_parser_options_new();
    std::string *problems = &reading.problems;
    // GMime takes a plain C function pointer, so the lambda captures nothing and gets the string
    // through the user pointer. The warnings are raised while the message is constructed, so the
    // callback must be set before that.
    g_mime_parser_options_set_warning_callback(
        options,
        [](gint64, GMimeParserWarning code, const gchar *item, gpointer user) {
            *static_cast<std::string *>(user) +=
                "gmime warning " + std::to_string(static_cast<int>(code)) + ": " + (item ? item : "") + "\n";
        },
        problems);
    GMimeMessage *message = g_mime_parser_construct_message(parser, options);
    if (message == nullptr) {
        reading.problems += "no message";
    } else {
        g_mime_message_foreach(message, GmimeLeaf, &reading);
        // The subject stays owned by the message and is copied before the unref below. The address
        // strings belong to the caller and need g_free; FALSE asks for them unencoded, so names
        // stay readable UTF-8.
        const char *subject = g_mime_message_get_subject(message);
        reading.subject = subject ? subject : "";
        char *from = internet_address_list_to_string(g_mime_message_get_from(message), nullptr, FALSE);
        reading.from = from ? from : "";
        g_free(from);
        char *to = internet_address_list_to_string(g_mime_message_get_to(message), nullptr, FALSE);
        reading.to = to ? to : "";
        g_free(to);
        const char *priority = g_mime_object_get_header(GMIME_OBJECT(message), "X-Priority");
        reading.priority = priority ? priority : "";
        g_object_unref(message);
    }
    g_mime_parser_options_free(options);
    g_object_unref(parser);
    g_object_unref(stream);
    return reading;
}

// Prints one tagged record per line. Values are in hex so that blanks and line breaks in them
// cannot split a record, and an empty payload prints "-" because a missing field would make the
// parser take the next tag as the payload. A header that is absent arrives as the text "None", not
// as an empty string.
const char *const kPythonReader = R"PY(
import email, email.policy, sys
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
for part in msg.walk():
    for defect in part.defects:
        print('DEFECT', type(defect).__name__)
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True) or b''
    print('LEAF', part.get_content_type(), payload.hex() or '-')
print('SUBJECT', str(msg['Subject']).encode('utf-8').hex())
print('FROM', str(msg['From']).encode('utf-8').hex())
print('TO', str(msg['To']).encode('utf-8').hex())
print('PRIORITY', str(msg['X-Priority']).encode('utf-8').hex())
)PY";

Reading ReadWithPython(const TempFolder &folder, const std::string &path)
{
    Reading reading;
    WriteBytes(folder.File("reader.py"), kPythonReader);
    // The single quotes keep blanks in the paths from splitting the arguments; the paths
    // themselves must hold no single quote.
    const std::string command = "/usr/bin/python3 '" + folder.File("reader.py") + "' '" + path + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        reading.problems = "cannot run python3";
        return reading;
    }
    std::string output;
    char buffer[65536];
    size_t n;
    // The pipe is drained to its end before pclose, since closing early could cut the script off
    // in the middle of its output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // Non-zero covers an exception in the script as well as an interpreter the shell could not
    // start.
    if (::pclose(pipe) != 0)
        reading.problems += "python3 failed\n";
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        std::string a, b;
        if (word == "DEFECT") {
            lines >> a;
            reading.problems += "python defect " + a + "\n";
        } else if (word == "LEAF") {
            lines >> a >> b;
            reading.leaves.push_back({a, Comparable(a, FromHex(b == "-" ? "" : b))});
        } else {
            lines >> a;
            const std::string value = FromHex(a);
            if (word == "SUBJECT")
                reading.subject = value;
            else if (word == "FROM")
                reading.from = value;
            else if (word == "TO")
                reading.to = value;
            else if (word == "PRIORITY")
                reading.priority = value;
        }
    }
    return reading;
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST(ComposedMessageReaders, GmimeAndPythonSeeWhatTheLibraryWrote)
{
    TempFolder folder;
    // The PNG signature holds a CR LF and a lone line feed, which any line-end conversion of
    // binary parts would damage.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + RandomBytes(3000, 1);
    WriteBytes(folder.File("logo.png"), png);
    WriteBytes(folder.File("photo.jpg"), RandomBytes(50000, 2));
    WriteBytes(folder.File("report.pdf"), RandomBytes(20000, 3));
    WriteBytes(folder.File("style.css"), "p { color: #333 }\n");

    CMimeMessageComposer composer;
    composer.SetFrom("J\xC3\xB6rg M\xC3\xBCller <joerg@example.com>");
    // The literal is split after \x9F because the following "e" would otherwise be read as another
    // hex digit. The subject ends in text that merely resembles an encoded word and has to come
    // back as text.
    composer.SetSubject("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, with a rather long subject line that must be folded "
                        "somewhere along the way =?not-a-word?=");
    composer.SetRecipient(CMimeMessageComposer::RecipientEmailAddressList("Ann <ann@example.com>"));
    composer.SetPriority(1);
    std::string html = "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body><p>Caf\xC3\xA9 "
                       "cr\xC3\xA8me &amp; more</p><img src=\"logo.png\"><img src=\"photo.jpg\"><p>";
    // Forty copies of 85 characters make 3400 without a line break, far beyond the 76 a
    // quoted-printable line may have.
    for (int i = 0; i < 40; ++i)
        html += "A long line of text that goes on and on so that quoted-printable soft breaks appear. ";
    html += "</p>\n<p>.</p>\n<p>From the start of a line</p></body></html>";
    composer.SetHtml(html, folder.File(""));
    composer.GetMessage().AddAttachment(folder.File("report.pdf"));
    const std::string path = folder.File("composed.eml");
    composer.Save(path);

    std::vector<Leaf> own;
    CollectOwn(composer.GetMessage().GetRoot(), folder, own);
    // Only HTML was set, so the plain text leaf is one the composer made itself.
    ASSERT_EQ(own.size(), 6u); // plain, html, css, two pictures, the attachment

    for (const Reading &reading : {ReadWithGmime(path), ReadWithPython(folder, path)}) {
        SCOPED_TRACE(reading.problems);
        EXPECT_EQ(reading.problems, "");
        // A fatal check, because the loop below indexes both lists with the same i.
        ASSERT_EQ(reading.leaves.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i) {
            SCOPED_TRACE(own[i].type);
            EXPECT_EQ(reading.leaves[i].type, own[i].type);
            // Compared as a bool so that a mismatch prints sizes and the first 80 bytes in hex,
            // not a whole 50000-byte picture.
            EXPECT_TRUE(reading.leaves[i].bytes == own[i].bytes)
                << reading.leaves[i].bytes.size() << " bytes against " << own[i].bytes.size() << "\n"
                << Hex(reading.leaves[i].bytes.substr(0, 80)) << "\n"
                << Hex(own[i].bytes.substr(0, 80));
        }
        EXPECT_EQ(reading.subject, composer.GetSubject());
        EXPECT_EQ(reading.from, "J\xC3\xB6rg M\xC3\xBCller <joerg@example.com>");
        EXPECT_EQ(reading.to, "Ann <ann@example.com>");
        EXPECT_EQ(reading.priority, "1");
    }
}

} // namespace
