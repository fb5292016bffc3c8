// Building the benchmark's message sets; see BenchMessages.h.
#include "BenchMessages.h"

#include "Quillora/Shared/Mime/TransferCoding.h"
#include "tests/Quillora/Shared/Mime/MailCorpus.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace {

// Puts a CR before each LF unless the last character written is already a CR. The builders can
// thus mix literals ending in LF with text that already has CR LF: "a\nb\r\n" becomes
// "a\r\nb\r\n", with no CR doubled.
std::string Crlf(const std::string &text)
{
    std::string out;
    // Room for one added CR per 40 characters; text with shorter lines only costs a reallocation.
    out.reserve(text.size() + text.size() / 40);
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run and figures stay comparable.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto &b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

std::string Base64(const std::string &bytes)
{
    std::string text;
    Base64EncodeBytes(bytes.data(), bytes.size(), text);
    return text;
}

// Stops after a header line, without the blank line that ends the header, so a builder must go on
// with its own Content-Type.
const char *kHead = "From: Bench Sender <sender@example.com>\nTo: Bench Recipient <to@example.com>\n"
                    "Subject: Benchmark message\nDate: Mon, 14 Dec 2026 06:00:00 +0000\nMIME-Version: 1.0\n";

} // namespace

// The output bypasses Crlf. A caller joining pieces must keep each piece but the last to whole
// base64 lines, or padding or a short line lands in the middle of the attachment.
void Base64EncodeRandom(size_t size, unsigned seed, std::string &appendTo)
{
    const std::string bytes = RandomBytes(size, seed);
    Base64EncodeBytes(bytes.data(), bytes.size(), appendTo);
}

MessageSet CorpusMessages()
{
    MessageSet set{"corpus (enmime + python test_email)", {}};
    const std::vector<std::string> paths = MailCorpusPaths();
    for (const auto &p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that can't be opened also reads as empty and is dropped here. The set may end up
        // with no messages, so callers must check before running it.
        if (!bytes.empty())
            set.messages.push_back(std::move(bytes));
    }
    return set;
}

MessageSet TextWithLargeAttachment(size_t megabytes)
{
    std::string text = std::string(kHead) +
                       "Content-Type: multipart/mixed; boundary=\"outer\"\n\n--outer\nContent-Type: text/plain\n\n"
                       "Please find the file attached.\n--outer\nContent-Type: application/octet-stream; "
                       "name=\"big.bin\"\nContent-Disposition: attachment; filename=\"big.bin\"\n"
                       "Content-Transfer-Encoding: base64\n\n";
    text += Base64(RandomBytes(megabytes * 1024 * 1024, 1));
    // WriteMessage asks for 0 MB and cuts exactly these bytes, as CR LF text, off the end to
    // stream its own attachment there. Change this ending and that cut must change too.
    text += "\n--outer--\n";
    return {"text + one " + std::to_string(megabytes) + " MB attachment", {Crlf(text)}};
}

MessageSet ManyAttachments(size_t count, size_t kilobytes)
{
    std::string text = std::string(kHead) +
                       "Content-Type: multipart/mixed; boundary=\"outer\"\n\n--outer\nContent-Type: text/plain\n\n"
                       "Files attached.\n";
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        text += "--outer\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\nContent-Disposition: attachment; filename=\"" + name + "\"\nContent-Transfer-Encoding: base64\n\n";
        // Seeds start at 2, so attachments differ from one another and from the single large one,
        // which uses seed 1.
        text += Base64(RandomBytes(kilobytes * 1024, static_cast<unsigned>(i + 2)));
        text += "\n";
    }
    text += "--outer--\n";
    return {std::to_string(count) + " x " + std::to_string(kilobytes) + " KB attachments", {Crlf(text)}};
}

MessageSet HtmlWithPictures(size_t pictures)
{
    std::string html = "<html><body><h1>Newsletter</h1>";
    // Picture i is referenced as cid:pic0@bench, cid:pic1@bench and so on; the Content-ID written
    // in the second loop must match.
    for (size_t i = 0; i < pictures; ++i)
        html += "<p>Item " + std::to_string(i) + "</p><img src=\"cid:pic" + std::to_string(i) + "@bench\">";
    html += "</body></html>";
    std::string text = std::string(kHead) +
                       "Content-Type: multipart/alternative; boundary=\"alt\"\n\n--alt\nContent-Type: text/plain\n\n"
                       "Newsletter (text form)\n--alt\nContent-Type: multipart/related; boundary=\"rel\"\n\n"
                       "--rel\nContent-Type: text/html; charset=utf-8\n\n" +
                       html + "\n";
    for (size_t i = 0; i < pictures; ++i) {
        text += "--rel\nContent-Type: image/png\nContent-ID: <pic" + std::to_string(i) +
                "@bench>\nContent-Disposition: inline\nContent-Transfer-Encoding: base64\n\n";
        text += Base64(RandomBytes(20 * 1024, static_cast<unsigned>(1000 + i)));
        text += "\n";
    }
    // The related part lies inside the alternative one, so its boundary closes first.
    text += "--rel--\n--alt--\n";
    return {"HTML + " + std::to_string(pictures) + " pictures", {Crlf(text)}};
}

// Each level holds a leaf and then, as its second part, the next multipart. With 2 levels, b0x
// holds a leaf and b1x, which holds a leaf and the innermost text. With 0, only the text remains.
std::string DeeplyNested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        // Built by appending: GCC 12 wrongly warns (-Wrestrict, its bug 105329) on the
        // inlined insert of `"literal" + std::string` in a Release build.
        std::string b = "b";
        b += std::to_string(i);
        // The closing letter keeps one boundary from being the start of another, as "b1" would be
        // of "b10".
        b += 'x';
        text += "Content-Type: multipart/";
        text += i % 2 ? "related" : "mixed";
        text += "; boundary=";
        text += b;
        text += "\n\n--";
        text += b;
        text += "\nContent-Type: application/x-leaf\n\nleaf\n--";
        text += b;
        text += "\n";
    }
    text += "Content-Type: text/plain\n\ninnermost\n";
    // Closes from the innermost level outwards, rebuilding the same boundary names. The signed
    // counter lets the loop end below 0.
    for (int i = levels - 1; i >= 0; --i) {
        text += "--b";
        text += std::to_string(i);
        text += "x--\n";
    }
    return Crlf(text);
}

std::string ManyEmptyParts(size_t parts)
{
    std::string text = "Content-Type: multipart/mixed; boundary=b\n\n";
    // The blank line ends the part's header and the last line break belongs to the next delimiter,
    // which leaves the body empty.
    for (size_t i = 0; i < parts; ++i)
        text += "--b\nContent-Type: application/x-empty\n\n\n";
    text += "--b--\n";
    return Crlf(text);
}

std::string ManyHeaderFields(size_t fields)
{
    std::string text;
    for (size_t i = 0; i < fields; ++i)
        text += "X-Field-" + std::to_string(i) + ": value\n";
    // Content-Type follows all the numbered fields, so it is the last field of the root's header.
    text += "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nhello\n--b--\n";
    return Crlf(text);
}
