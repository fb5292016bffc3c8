// GMime 3 round trips; see GmimePeer.h.
#include "GmimePeer.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every leaf's content decoded into a memory stream that lives only for that part, as
// our side decodes each part to a string and drops it.
void DecodePart(GMimeObject *, GMimeObject *part, gpointer decodedBytes)
{
    if (!GMIME_IS_PART(part))
        return;
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
    if (content == nullptr)
        return;
    GMimeStream *decoded = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, decoded);
    *static_cast<size_t *>(decodedBytes) += static_cast<size_t>(g_mime_stream_length(decoded));
    g_object_unref(decoded);
}

// Parses the stream, decodes every part and writes the message to `output` with CR LF
// line ends (our message files' form); bytes decoded plus written, 0 on failure.
size_t RoundTrip(GMimeStream *input, GMimeStream *output)
{
    GMimeParser *parser = g_mime_parser_new_with_stream(input);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (message == nullptr)
        return 0;
    size_t done = 0;
    g_mime_message_foreach(message, DecodePart, &done);
    GMimeFormatOptions *options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message), options, output);
    g_mime_stream_flush(output);
    g_mime_format_options_free(options);
    g_object_unref(message);
    return written < 0 ? 0 : done + static_cast<size_t>(written);
}

} // namespace

void GmimeStart()
{
    g_mime_init();
}

size_t GmimeRoundTrip(const std::string &bytes)
{
    GMimeStream *input = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeStream *output = g_mime_stream_mem_new();
    const size_t done = RoundTrip(input, output);
    g_object_unref(output);
    g_object_unref(input);
    return done;
}

bool GmimeFileRoundTrip(const char *inputPath, const char *outputPath)
{
    // The whole file in memory, as our side loads it; the parser then refers to it.
    const int in = ::open(inputPath, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0)
        return false;
    GByteArray *bytes = g_byte_array_sized_new(static_cast<guint>(info.st_size));
    g_byte_array_set_size(bytes, static_cast<guint>(info.st_size));
    size_t got = 0;
    while (got < bytes->len) {
        const ssize_t n = ::read(in, bytes->data + got, bytes->len - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(in);
    if (got != bytes->len) {
        g_byte_array_unref(bytes);
        return false;
    }
    GMimeStream *input = g_mime_stream_mem_new_with_byte_array(bytes);
    const int out = ::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        g_object_unref(input);
        return false;
    }
    GMimeStream *output = g_mime_stream_fs_new(out); // owns the descriptor
    const size_t done = RoundTrip(input, output);
    g_object_unref(output);
    g_object_unref(input);
    return done > 0;
}
