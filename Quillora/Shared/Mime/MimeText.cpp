// Text parts: decoding, the choice of transfer encoding, and joining two texts.
#include "Quillora/Shared/Mime/MimeText.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/CharsetConversion.h"
#include "Quillora/Shared/Mime/TransferCoding.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

#include <algorithm>

namespace {

constexpr size_t kLongestSevenBitLine = 71;
constexpr std::string_view kHtmlSeparator = "\n<br>\n<hr>\n";

const std::string &PlainSeparator()
{
    static const std::string separator = "\n" + std::string(80, '-') + "\n\n";
    return separator;
}

bool HasEightBitBytes(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) > 127)
            return true;
    return false;
}

// The Content-Type value with its charset parameter set to utf-8 (added when missing).
std::string WithUtf8Charset(std::string value)
{
    if (TrimText(value).empty())
        return "text/plain; charset=utf-8";
    int from = 0;
    for (;;) {
        const int found = FindNoCase(value, "charset", from);
        if (found < 0)
            break;
        size_t p = static_cast<size_t>(found) + 7;
        while (p < value.size() && (value[p] == ' ' || value[p] == '\t'))
            ++p;
        if (p >= value.size() || value[p] != '=') {
            from = found + 7;
            continue;
        }
        ++p;
        while (p < value.size() && (value[p] == ' ' || value[p] == '\t'))
            ++p;
        size_t end = p;
        if (end < value.size() && value[end] == '"') {
            const size_t close = value.find('"', end + 1);
            end = close == std::string::npos ? value.size() : close + 1;
        } else {
            while (end < value.size() && value[end] != ';' && value[end] != ' ' && value[end] != '\t')
                ++end;
        }
        value.replace(p, end - p, "utf-8");
        return value;
    }
    while (!value.empty() && IsTrimmedSpace(value.back()))
        value.pop_back();
    value.append("; charset=utf-8");
    return value;
}

} // namespace

bool NeedsQuotedPrintable(std::string_view text)
{
    size_t lineLength = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            lineLength = 0;
            continue;
        }
        if (static_cast<unsigned char>(c) > 127 || ++lineLength > kLongestSevenBitLine)
            return true;
    }
    return false;
}

CMimeText::CMimeText()
{
    SetHeader("Content-Type", "text/plain");
    SetHeader("Content-Transfer-Encoding", "7bit");
}

CMimeText::~CMimeText() = default;

bool CMimeText::Merge(const CMimeEntityPtr &other)
{
    const CMimeEntity &part = *other; // an empty pointer throws here
    const auto *text = dynamic_cast<const CMimeText *>(&part);
    if (text == nullptr)
        return false;
    const std::string subtype = GetContentSubtype();
    if (part.GetContentType() != GetContentType() || part.GetContentSubtype() != subtype)
        return false;
    if (subtype != "html" && subtype != "plain")
        return false;
    std::string addition = subtype == "html" ? std::string(kHtmlSeparator) : PlainSeparator();
    addition.append(part.GetBody());
    if (!AppendEncodedText(addition)) {
        std::string joined = GetBody();
        joined.append(addition);
        SetBody(joined);
    }
    return true;
}

bool CMimeText::AppendEncodedText(std::string_view addition)
{
    // Received mail may hold a thousand texts that are joined one by one: re-encoding the
    // whole text for each would make loading quadratic. When the stored form allows it,
    // only the new piece is encoded and appended.
    if (!IsUtf8CompatibleCharset(GetHeaderParameter(GetHeader("Content-Type"), "charset")))
        return false;
    const std::string encoding = Platform::FoldAscii(TrimText(GetHeader("Content-Transfer-Encoding")));
    const std::string_view stored = EntityBody();
    if (encoding == "quoted-printable") {
        // The stored text ends at a line end or a soft break, where a fresh encoder
        // continues exactly as the old one would.
        if (!stored.empty() && stored.back() != '\n')
            return false;
        AppendEntityBody(QpEncodeText(addition));
    } else if (encoding == "7bit") {
        const size_t lastLineStart = stored.find_last_of("\r\n");
        const size_t lastLine = lastLineStart == std::string_view::npos ? stored.size() : stored.size() - lastLineStart - 1;
        const size_t firstLine = std::min(addition.find_first_of("\r\n"), addition.size());
        if (NeedsQuotedPrintable(addition) || lastLine + firstLine > kLongestSevenBitLine)
            return false;
        AppendEntityBody(addition);
    } else {
        return false;
    }
    if (HasEightBitBytes(addition))
        SetHeader("Content-Type", WithUtf8Charset(GetHeader("Content-Type")));
    return true;
}

std::string CMimeText::GetBody() const
{
    const std::string encoding = Platform::FoldAscii(TrimText(GetHeader("Content-Transfer-Encoding")));
    std::string decoded;
    if (encoding == "quoted-printable")
        decoded = QpDecodeText(EntityBody());
    else if (encoding == "base64")
        decoded = Base64DecodeText(EntityBody());
    else
        decoded = EntityBody();
    const std::string charset = GetHeaderParameter(GetHeader("Content-Type"), "charset");
    if (!IsUtf8CompatibleCharset(charset))
        decoded = ConvertCharsetToUtf8(decoded, charset);
    // A base64 text ends before its first zero byte, but only once it is UTF-8: in UTF-16
    // almost every other byte is zero.
    if (encoding == "base64") {
        const size_t nul = decoded.find('\0');
        if (nul != std::string::npos)
            decoded.resize(nul);
    }
    return decoded;
}

void CMimeText::SetBody(std::string_view text)
{
    if (NeedsQuotedPrintable(text)) {
        SetHeader("Content-Transfer-Encoding", "quoted-printable");
        SetEntityBody(QpEncodeText(text));
    } else {
        SetHeader("Content-Transfer-Encoding", "7bit");
        SetEntityBody(text);
    }
    // The text is UTF-8 now, whatever the part declared before. A foreign charset must go
    // even for a plain ASCII text: read as UTF-16 or UTF-7, say, its bytes would decode
    // to something else.
    if (HasEightBitBytes(text) || !IsUtf8CompatibleCharset(GetHeaderParameter(GetHeader("Content-Type"), "charset")))
        SetHeader("Content-Type", WithUtf8Charset(GetHeader("Content-Type")));
}

void CMimeText::AppendBody(std::string_view text)
{
    CMimeEntity::AppendBody(QpEncodeText(text));
}

void CMimeText::PrependBody(std::string_view text)
{
    CMimeEntity::PrependBody(QpEncodeText(text));
}

bool CMimeText::TransformBody(const BodyTransform &transform)
{
    std::string text = GetBody();
    transform(text, GetContentSubtype() == "html");
    SetBody(text);
    return true;
}
