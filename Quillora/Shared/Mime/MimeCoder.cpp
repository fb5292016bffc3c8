// Streaming quoted-printable and base64 coders; see MimeCoder.h for what they promise.
#include "Quillora/Shared/Mime/MimeCoder.h"

namespace {

// Codes MIME bodies in both directions as small state machines. Code() writes through a bare
// pointer without checking for room, so the caller sizes the buffer by kMaxCodedBytesPerInputByte.
// What spans two calls, such as a half-filled group, an open escape or the column, stays in
// members. Finish() has to follow the last piece: the encoders write their remainder there, the
// decoders drop theirs, and the state is reset for a new text.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Soft line breaks are inserted once a line has more than this many characters,
// so no encoded line exceeds 76 characters including the "=" of the break.
constexpr int32_t kQpMaxColumn = 72;
constexpr int kBase64LineLength = 72;

unsigned char HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);
    return 127;
}

// Filled at compile time: 0 to 63 for the alphabet, 64 for the pad, -1 for the rest. The decoder
// meets -1 in two forms: as a negative value, and as 255 once cast to unsigned.
struct Base64Table
{
    signed char value[256];
    constexpr Base64Table() : value{}
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
        value[static_cast<unsigned char>('=')] = 64; // the pad character
    }
};
constexpr Base64Table kBase64Values;

} // namespace

char *QpEncoder::Code(char *out, const char *begin, const char *end)
{
    for (const char *p = begin; p != end; ++p) {
        const char c = *p;
        const unsigned char u = static_cast<unsigned char>(c);
        const bool forceEscape = m_escapeExtra && m_escapeExtra[u];
        // A CR is not written here but remembered in m_previous; the LF after it writes both, and
        // a CR without one leaves nothing in the output. After a blank a soft break comes first:
        // "a \r\n" gives "a =\r\n\r\n".
        if (c == '\r' && !forceEscape) {
            if (m_previous == ' ' || m_previous == '\t') {
                *out++ = '=';
                *out++ = '\r';
                *out++ = '\n';
            }
            m_previous = '\r';
            m_column = 0;
            continue;
        }
        if (c == '\n' && !forceEscape) {
            if (m_previous == ' ' || m_previous == '\t') {
                // A blank right before a line end would be stripped in transport:
                // a soft break keeps it inside the line.
                *out++ = '=';
                *out++ = '\n';
                *out++ = '\n';
            } else if (m_previous == '\r') {
                *out++ = '\r';
                *out++ = '\n';
            } else {
                *out++ = '\n';
            }
            m_previous = '\n';
            m_column = 0;
            continue;
        }
        // A dot at the start of a line becomes =2E, because SMTP takes a line with a single dot as
        // the end of the message. Column 0 also follows a soft break.
        const bool plain = (c == '\t' || u >= 32) && c != '=' && u < 127 &&
                           !(m_column == 0 && c == '.') && !forceEscape;
        if (plain) {
            *out++ = c;
            ++m_column;
            m_previous = c;
        } else {
            *out++ = '=';
            *out++ = kHexDigits[u >> 4];
            *out++ = kHexDigits[u & 15];
            m_column += 3;
            m_previous = 'A';
        }
        // At column 72 one more escape still fits: it makes 75, and the "=" makes 76. m_previous
        // becomes a line feed so that a blank just before this break is not given a second one.
        if (m_column > kQpMaxColumn) {
            *out++ = '=';
            *out++ = '\n';
            m_column = 0;
            m_previous = '\n';
        }
    }
    return out;
}

char *QpEncoder::Finish(char *out)
{
    // A last line without a line end is closed by a soft break, which decodes to nothing: "abc"
    // gives "abc=\n". Text ending in a line feed leaves column 0 and gets no addition.
    if (m_column != 0) {
        *out++ = '=';
        *out++ = '\n';
    }
    m_column = 0;
    m_previous = 'x';
    return out;
}

// m_pending is 0 in plain text, 1 after "=" and 2 once the first digit is held: in "=3D" the 3
// waits in m_first and the D completes 0x3D. An escape may thus be split between two pieces.
char *QpDecoder::Code(char *out, const char *begin, const char *end)
{
    for (const char *p = begin; p != end; ++p) {
        const char c = *p;
        if (m_pending == 0) {
            if (c == '=')
                m_pending = 1;
            else
                *out++ = c;
            continue;
        }
        if (c == '\n') {
            // Soft line break ("=\n", and "=\r\n" with the CR taken as first digit).
            m_pending = 0;
            continue;
        }
        if (m_pending == 1) {
            m_first = c;
            m_pending = 2;
            continue;
        }
        const unsigned char byte = static_cast<unsigned char>((HexValue(m_first) << 4) | HexValue(c));
        // A CR written as an escape is dropped, so "=0D=0A" gives a single line feed.
        if (byte != '\r')
            *out++ = static_cast<char>(byte);
        m_pending = 0;
    }
    return out;
}

char *QpDecoder::Finish(char *out)
{
    m_pending = 0;
    return out;
}

char *Base64Encoder::Code(char *out, const char *begin, const char *end)
{
    for (const char *p = begin; p != end; ++p) {
        m_group[m_count++] = static_cast<unsigned char>(*p);
        if (m_count < 3)
            continue;
        *out++ = kBase64Alphabet[m_group[0] >> 2];
        *out++ = kBase64Alphabet[((m_group[0] & 3) << 4) | (m_group[1] >> 4)];
        *out++ = kBase64Alphabet[((m_group[1] & 15) << 2) | (m_group[2] >> 6)];
        *out++ = kBase64Alphabet[m_group[2] & 63];
        m_count = 0;
        m_column += 4;
        // 72 characters are 18 groups, or 54 input bytes. Finish() adds no line break, so a
        // shorter last line stays open.
        if (m_column >= kBase64LineLength) {
            *out++ = '\r';
            *out++ = '\n';
            m_column = 0;
        }
    }
    return out;
}

char *Base64Encoder::Finish(char *out)
{
    // "M" gives "TQ==" and "Ma" gives "TWE="; after a complete group there is nothing to flush.
    if (m_count == 1) {
        *out++ = kBase64Alphabet[m_group[0] >> 2];
        *out++ = kBase64Alphabet[(m_group[0] & 3) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (m_count == 2) {
        *out++ = kBase64Alphabet[m_group[0] >> 2];
        *out++ = kBase64Alphabet[((m_group[0] & 3) << 4) | (m_group[1] >> 4)];
        *out++ = kBase64Alphabet[(m_group[1] & 15) << 2];
        *out++ = '=';
    }
    m_column = 0;
    m_count = 0;
    return out;
}

char *Base64Decoder::Code(char *out, const char *begin, const char *end)
{
    for (const char *p = begin; p != end; ++p) {
        // Whole groups can be taken only while no earlier characters wait in m_group, or the bits
        // would be joined wrongly.
        if (m_count == 0) {
            // The body of nearly every line: whole groups of four alphabet characters
            // (no pad, no stray byte), each three bytes at once. Anything else goes the
            // careful way below, one character at a time.
            while (end - p >= 4) {
                const unsigned v0 = static_cast<unsigned char>(kBase64Values.value[static_cast<unsigned char>(p[0])]);
                const unsigned v1 = static_cast<unsigned char>(kBase64Values.value[static_cast<unsigned char>(p[1])]);
                const unsigned v2 = static_cast<unsigned char>(kBase64Values.value[static_cast<unsigned char>(p[2])]);
                const unsigned v3 = static_cast<unsigned char>(kBase64Values.value[static_cast<unsigned char>(p[3])]);
                if (((v0 | v1 | v2 | v3) & ~63u) != 0)
                    break; // a pad (64) or a byte outside the alphabet (255)
                const unsigned bits = (v0 << 18) | (v1 << 12) | (v2 << 6) | v3;
                out[0] = static_cast<char>(bits >> 16);
                out[1] = static_cast<char>(bits >> 8);
                out[2] = static_cast<char>(bits);
                out += 3;
                p += 4;
            }
            // The loop above may have used up the input; going on would read *p past the end and
            // step p over it.
            if (p == end)
                break;
        }
        const signed char v = kBase64Values.value[static_cast<unsigned char>(*p)];
        if (v < 0)
            continue; // line breaks, blanks and stray characters
        m_group[m_count++] = static_cast<char>(v);
        if (m_count < 4)
            continue;
        m_count = 0;
        const int c1 = m_group[0], c2 = m_group[1], c3 = m_group[2], c4 = m_group[3];
        // A pad in the first two places yields no byte, "TQ==" yields one and "TWE=" two. m_count
        // is already 0, so decoding goes on with the next group even after a pad.
        if (c1 == 64 || c2 == 64)
            continue;
        *out++ = static_cast<char>((c1 << 2) | (c2 >> 4));
        if (c3 == 64)
            continue;
        *out++ = static_cast<char>(((c2 & 15) << 4) | (c3 >> 2));
        if (c4 == 64)
            continue;
        *out++ = static_cast<char>(((c3 & 3) << 6) | c4);
    }
    return out;
}

char *Base64Decoder::Finish(char *out)
{
    m_count = 0;
    return out;
}
