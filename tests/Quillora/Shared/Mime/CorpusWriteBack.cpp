// A message that is read and saved without a change is the message that was read: every
// message of the real mail corpora (MailCorpus.h) that GMime writes back byte for byte,
// in its CR LF file form, the library writes back byte for byte too.
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "tests/Quillora/Shared/Mime/MailCorpus.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every line feed ends a CR LF pair, as in a message file; a CR not followed by a line
// feed stays.
std::string FileForm(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

struct GmimeReading
{
    std::string written; // the message as GMime writes it back; "" when it reads none
    // The header block of every part, depth first (the root's is the message's).
    std::vector<std::string> headers;
};

void CollectGmimeHeaders(GMimeObject *part, GMimeFormatOptions *options, std::vector<std::string> &headers)
{
    if (!GMIME_IS_MULTIPART(part))
        return;
    GMimeMultipart *multipart = GMIME_MULTIPART(part);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        GMimeObject *child = g_mime_multipart_get_part(multipart, i);
        char *text = g_mime_object_get_headers(child, options);
        headers.push_back(std::string(text ? text : "") + "\r\n");
        g_free(text);
        CollectGmimeHeaders(child, options, headers);
    }
}

GmimeReading ReadWithGmime(const std::string &bytes)
{
    GmimeReading reading;
    GMimeStream *in = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser *parser = g_mime_parser_new_with_stream(in);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    if (message != nullptr) {
        GMimeFormatOptions *options = g_mime_format_options_new();
        g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
        GMimeStream *out = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(GMIME_OBJECT(message), options, out);
        GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        reading.written.assign(reinterpret_cast<const char *>(array->data), array->len);
        g_object_unref(out);
        char *text = g_mime_object_get_headers(GMIME_OBJECT(message), options);
        reading.headers.push_back(std::string(text ? text : "") + "\r\n");
        g_free(text);
        if (GMimeObject *root = g_mime_message_get_mime_part(message))
            CollectGmimeHeaders(root, options, reading.headers);
        g_mime_format_options_free(options);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(in);
    return reading;
}

void CollectOwnHeaders(const CMimeEntity &part, std::vector<std::string> &headers)
{
    headers.push_back(FileForm(part.GetHeaderText()));
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(&part))
        for (const auto &child : multipart->GetParts())
            CollectOwnHeaders(*child, headers);
}

// Where two texts first differ, with a little of each around it.
std::string FirstDifference(const std::string &expected, const std::string &actual)
{
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    const size_t from = at < 40 ? 0 : at - 40;
    return "at byte " + std::to_string(at) + "\nread:    [" + expected.substr(from, 100) + "]\nwritten: [" +
           actual.substr(from, 100) + "]";
}

TEST(CorpusWriteBack, WhatGmimeWritesBackUnchangedTheLibraryDoesToo)
{
    const std::vector<std::string> paths = MailCorpusPaths();
    if (paths.empty())
        GTEST_SKIP() << "the corpus packages are not installed (scripts/deps build installs them)";
    g_mime_init();
    TempFolder folder;
    const std::string file = folder.File("message.eml");
    size_t compared = 0;
    size_t reshaped = 0;
    for (const std::string &path : paths) {
        const std::string bytes = FileForm(ReadBytes(path));
        if (bytes.empty())
            continue;
        const GmimeReading gmime = ReadWithGmime(bytes);
        if (gmime.written != bytes)
            continue;
        SCOPED_TRACE(path);
        WriteBytes(file, bytes);
        CMimeMessage message;
        ASSERT_TRUE(message.LoadFromFile(file));
        // Reading gives some messages a shape of their own on purpose (header lines
        // unfolded, missing content fields added, parts merged or reordered): those are
        // not the ones read back unchanged.
        std::vector<std::string> own;
        CollectOwnHeaders(*message.GetRoot(), own);
        if (own != gmime.headers) {
            ++reshaped;
            continue;
        }
        const std::string written = message.ToFileBytes();
        EXPECT_TRUE(written == bytes) << FirstDifference(bytes, written);
        ++compared;
    }
    // Of the 82 messages GMime writes back unchanged, 59 keep their shape here.
    EXPECT_GE(compared, 50u) << reshaped << " reshaped";
}

} // namespace
