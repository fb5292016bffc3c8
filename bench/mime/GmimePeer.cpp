// GMime 3 parse and write of one message held in memory.
#include "GmimePeer.h"

#include <gmime/gmime.h>

void GmimeStart()
{
    g_mime_init();
}

size_t GmimeParseAndWrite(const std::string &bytes)
{
    GMimeStream *input = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser *parser = g_mime_parser_new_with_stream(input);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    size_t written = 0;
    if (message != nullptr) {
        GMimeStream *output = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, output);
        written = static_cast<size_t>(g_mime_stream_length(output));
        g_object_unref(output);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(input);
    return written;
}
