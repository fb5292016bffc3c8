// iconv-based conversion to UTF-8 with a small per-thread cache of open converters
// (header words of one message usually share one or two charsets).
#include "Quillora/Shared/Mime/CharsetConversion.h"

#include "Platform/AsciiCase.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

// RFC 2231 lets a charset carry a language after "*"; surrounding blanks and quotes
// come from sloppy senders.
std::string CleanCharsetName(std::string_view charset)
{
    const size_t star = charset.find('*');
    if (star != std::string_view::npos)
        charset = charset.substr(0, star);
    while (!charset.empty() && (charset.front() == ' ' || charset.front() == '"' || charset.front() == '\''))
        charset.remove_prefix(1);
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == '"' || charset.back() == '\''))
        charset.remove_suffix(1);
    return Platform::FoldAscii(charset);
}

struct Converter
{
    std::string charset;
    iconv_t handle;
};

class ConverterCache
{
public:
    ~ConverterCache()
    {
        for (auto &entry : m_entries)
            if (entry.handle != reinterpret_cast<iconv_t>(-1))
                iconv_close(entry.handle);
    }

    // An open converter, or (iconv_t)-1 when the charset is unknown (remembered too).
    iconv_t Get(const std::string &charset)
    {
        for (auto &entry : m_entries)
            if (entry.charset == charset) {
                iconv(entry.handle, nullptr, nullptr, nullptr, nullptr); // reset shift state
                return entry.handle;
            }
        if (m_entries.size() >= kMaxEntries) {
            if (m_entries.front().handle != reinterpret_cast<iconv_t>(-1))
                iconv_close(m_entries.front().handle);
            m_entries.erase(m_entries.begin());
        }
        m_entries.push_back({charset, iconv_open("UTF-8", charset.c_str())});
        return m_entries.back().handle;
    }

private:
    static constexpr size_t kMaxEntries = 8;
    std::vector<Converter> m_entries;
};

} // namespace

bool IsUtf8CompatibleCharset(std::string_view charset)
{
    const std::string name = CleanCharsetName(charset);
    return name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii";
}

namespace {

// The code unit size of a charset whose text may start with a byte order mark that
// picks its byte order (UTF-16 or UTF-32 without an explicit endianness); 0 for others.
size_t ByteOrderMarkUnit(const std::string &cleanName)
{
    if (cleanName == "utf-16" || cleanName == "utf16")
        return 2;
    if (cleanName == "utf-32" || cleanName == "utf32")
        return 4;
    return 0;
}

// The charset that reads the text after a byte order mark at the start of bytes ("" when
// there is no mark): the mark's own explicit byte order.
const char *ByteOrderAfterMark(std::string_view bytes, size_t unit)
{
    if (unit == 2) {
        if (bytes.starts_with("\xFE\xFF"))
            return "utf-16be";
        if (bytes.starts_with("\xFF\xFE"))
            return "utf-16le";
    } else if (unit == 4) {
        if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
            return "utf-32be";
        if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
            return "utf-32le";
    }
    return "";
}

ConverterCache &ThreadConverters()
{
    thread_local ConverterCache cache;
    return cache;
}

// Converts text with one converter, so its shift state and byte order carry from one
// piece to the next; each piece's output goes to its own string. bomUnit is
// ByteOrderMarkUnit of the charset.
//
// Byte order marks are read here, never by iconv: glibc keeps the byte order a
// big-endian mark chose even across a reset, so a cached converter that once saw one
// would read every later text of the thread swapped. A mark is dropped and the text
// after it goes to the converter of the mark's explicit byte order; text without a mark
// goes on with the current converter (at the start, the plain charset's default order).
// Each piece is a word its sender encoded on its own, so a later one may open with a
// mark of its own; iconv would give it as a U+FEFF character. Only a piece that starts
// on a character boundary is looked at: when the previous piece ended inside a
// character, these bytes are that character's rest. A mark is a whole code unit within
// one later piece; only the text's first mark may be cut across pieces, and then the
// pieces it covers come out empty.
void ConvertPieces(iconv_t handle, std::string_view text, const std::vector<size_t> &pieceEnds,
                   std::vector<std::string> &outputs, size_t bomUnit = 0)
{
    outputs.assign(pieceEnds.size(), std::string());
    char buffer[4096];
    char *const begin = const_cast<char *>(text.data());
    char *in = begin;
    for (size_t piece = 0; piece < pieceEnds.size(); ++piece) {
        std::string &result = outputs[piece];
        char *const pieceEnd = begin + pieceEnds[piece];
        const size_t pieceStart = piece == 0 ? 0 : pieceEnds[piece - 1];
        if (bomUnit != 0 && in == begin + pieceStart) {
            // The text's own mark may run on past its first word.
            const char *const markEnd = piece == 0 ? begin + text.size() : pieceEnd;
            const char *ordered = ByteOrderAfterMark(std::string_view(in, static_cast<size_t>(markEnd - in)), bomUnit);
            if (*ordered != '\0') {
                // The cache may close its oldest converter to open this one; the one
                // given up here is never used again.
                iconv_t explicitOrder = ThreadConverters().Get(ordered);
                if (explicitOrder != reinterpret_cast<iconv_t>(-1)) {
                    handle = explicitOrder;
                    in += bomUnit;
                }
            }
        }
        if (in < pieceEnd)
            result.reserve(static_cast<size_t>(pieceEnd - in) * 2);
        while (in < pieceEnd) {
            size_t inLeft = static_cast<size_t>(pieceEnd - in);
            char *out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(handle, &in, &inLeft, &out, &outLeft);
            result.append(buffer, static_cast<size_t>(out - buffer));
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // A character cut at the end of a piece goes on in the next one.
            if (errno == EINVAL && piece + 1 < pieceEnds.size())
                break;
            // EILSEQ or EINVAL (a truncated sequence at the very end): keep the byte, go on.
            result.push_back(*in);
            ++in;
            // UTF-16 and UTF-32 have no shift state to reset, and a reset would have
            // iconv look for a byte order mark in the bytes that follow.
            if (bomUnit == 0)
                iconv(handle, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char *out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(handle, nullptr, nullptr, &out, &outLeft); // flush a final shift sequence
    if (!outputs.empty())
        outputs.back().append(buffer, static_cast<size_t>(out - buffer));
}

// The open converter for a charset that needs converting; (iconv_t)-1 when the text is
// to stay as it is.
iconv_t ConverterFor(std::string_view charset)
{
    if (IsUtf8CompatibleCharset(charset))
        return reinterpret_cast<iconv_t>(-1);
    return ThreadConverters().Get(CleanCharsetName(charset));
}

} // namespace

std::string ConvertCharsetToUtf8(std::string_view text, std::string_view charset)
{
    if (text.empty())
        return std::string();
    iconv_t handle = ConverterFor(charset);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::vector<std::string> outputs;
    ConvertPieces(handle, text, {text.size()}, outputs, ByteOrderMarkUnit(CleanCharsetName(charset)));
    return std::move(outputs.front());
}

std::vector<std::string> ConvertCharsetToUtf8Pieces(std::string_view text, const std::vector<size_t> &pieceEnds,
                                                    std::string_view charset)
{
    std::vector<std::string> outputs;
    iconv_t handle = text.empty() ? reinterpret_cast<iconv_t>(-1) : ConverterFor(charset);
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        size_t start = 0;
        for (size_t end : pieceEnds) {
            outputs.emplace_back(text.substr(start, end - start));
            start = end;
        }
        return outputs;
    }
    ConvertPieces(handle, text, pieceEnds, outputs, ByteOrderMarkUnit(CleanCharsetName(charset)));
    return outputs;
}
