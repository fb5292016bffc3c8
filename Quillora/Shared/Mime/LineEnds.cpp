// Run-copying line-end conversion; see LineEnds.h.
#include "Quillora/Shared/Mime/LineEnds.h"

#include <cstring>

// Finds each line end with memchr and copies the run before it in one go. CrLfToLf can only shrink
// its text, so it reserves the input size; LfToCrLf counts the line feeds first and then fills a
// buffer of the exact size.
std::string CrLfToLf(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (cr == nullptr) {
            text.append(p, end);
            break;
        }
        text.append(p, cr);
        // A CR as the last byte has nothing after it to test and is kept.
        if (cr + 1 < end && cr[1] == '\n') {
            text.push_back('\n');
            p = cr + 2;
        } else {
            text.push_back('\r');
            p = cr + 1;
        }
    }
    return text;
}

std::string LfToCrLf(std::string_view text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    size_t lineFeeds = 0;
    for (const char *p = begin; (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;
         ++p)
        ++lineFeeds;
    // Each line feed adds one byte: "a\nb\n" has 4 bytes and needs 6. The writes below rely on
    // this count.
    std::string bytes(text.size() + lineFeeds, '\0');
    char *out = bytes.data();
    for (const char *p = begin; p < end;) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *runEnd = lf == nullptr ? end : lf;
        std::memcpy(out, p, static_cast<size_t>(runEnd - p));
        out += runEnd - p;
        if (lf == nullptr)
            break;
        *out++ = '\r';
        *out++ = '\n';
        p = lf + 1;
    }
    return bytes;
}
