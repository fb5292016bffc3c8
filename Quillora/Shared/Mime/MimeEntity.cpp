// The base part of a message tree: header access, content-type questions, text form and
// parsing, and saving decoded content to a file.
#include "Quillora/Shared/Mime/MimeEntity.h"

#include "Platform/AsciiCase.h"
#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/TransferCoding.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/TextScanners.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <algorithm>

namespace {

// Keeps a part as header fields plus a body, and turns it to and from message text. Parse splits
// the text at the end of the header block; ParseEntityBody trims the blanks and line ends after
// the body but keeps them in m_readTail, with the trimmed length in m_readBodyLength, so an
// unchanged body is written back with the ending it had. The body setters call ForgetReadForm
// first, after which the body is written just as it is stored. GetDecodedContent undoes the
// transfer encoding, for re-encoding and for saving to a file.
bool IsBodyTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// A value without a slash gives "text" here and "plain" in ContentSubtypeOf, so together they read
// as text/plain. "Text/HTML; charset=x" gives "text" here and "html" there.
std::string ContentTypeOf(const CMimeHeader &header)
{
    const std::string value = header.GetHeader("Content-Type");
    const size_t slash = value.find('/');
    if (slash == std::string::npos)
        return "text";
    return Platform::FoldAscii(TrimText(std::string_view(value).substr(0, slash)));
}

std::string ContentSubtypeOf(const CMimeHeader &header)
{
    const std::string value = header.GetHeader("Content-Type");
    const size_t slash = value.find('/');
    if (slash == std::string::npos)
        return "plain";
    const size_t semicolon = value.find(';', slash + 1);
    const std::string_view subtype = std::string_view(value).substr(
        slash + 1, semicolon == std::string::npos ? std::string::npos : semicolon - slash - 1);
    return Platform::FoldAscii(TrimText(subtype));
}

// Just the start of the value is compared, letter case and leading space aside, so parameters such
// as a file name may follow.
bool IsAttachmentHeader(const CMimeHeader &header)
{
    const std::string value = header.GetHeader("Content-Disposition");
    size_t start = 0;
    while (start < value.size() && IsTrimmedSpace(value[start]))
        ++start;
    return StartsWithNoCase(std::string_view(value).substr(start), "attachment");
}

// Finds the name without regard to case and accepts it when an equals sign follows, with blanks
// allowed around the sign. The result is the text between quotes or the token up to the next
// semicolon. An empty string means that nothing was found or that the value is empty; the caller
// cannot tell which.
std::string GetHeaderParameter(std::string_view headerValue, std::string_view parameterName)
{
    if (parameterName.empty())
        return std::string();
    const auto skipSpace = [&](size_t p) {
        while (p < headerValue.size() && (headerValue[p] == ' ' || headerValue[p] == '\t' || headerValue[p] == '\n'))
            ++p;
        return p;
    };
    int from = 0;
    for (;;) {
        const int found = FindNoCase(headerValue, parameterName, from);
        if (found < 0)
            return std::string();
        size_t p = skipSpace(static_cast<size_t>(found) + parameterName.size());
        if (p >= headerValue.size() || headerValue[p] != '=') {
            // The name stood here without an equals sign, so the search goes on behind it.
            from = static_cast<int>(p);
            if (p >= headerValue.size())
                return std::string();
            continue;
        }
        p = skipSpace(p + 1);
        std::string value;
        int end = 0;
        if (p < headerValue.size() && (headerValue[p] == '"' || headerValue[p] == '\'') &&
            ParseQuotedString(headerValue, static_cast<int>(p), &end, &value)) {
            // value is the text between the quotes
        } else {
            const size_t semicolon = headerValue.find(';', p);
            std::string_view token = headerValue.substr(p, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - p);
            while (!token.empty() && IsTrimmedSpace(token.back()))
                token.remove_suffix(1);
            value.assign(token);
        }
        // A line feed with a TAB after it is a fold in a long header, and the pair becomes one
        // space. Other line feeds stay in the value.
        std::string unfolded;
        unfolded.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\n' && i + 1 < value.size() && value[i + 1] == '\t') {
                unfolded.push_back(' ');
                ++i;
            } else {
                unfolded.push_back(value[i]);
            }
        }
        return unfolded;
    }
}

CMimeEntity::~CMimeEntity() = default;

bool CMimeEntity::Merge(const CMimeEntityPtr &)
{
    return false;
}

void CMimeEntity::Normalize()
{
}

std::string CMimeEntity::ToString() const
{
    std::string text;
    TextSink sink(text);
    WriteText(sink);
    return text;
}

void CMimeEntity::WriteText(TextSink &sink) const
{
    std::string &out = sink.Buffer();
    for (const auto &field : m_header.GetFields())
        field.AppendLineTo(out);
    out.push_back('\n');
    WriteEntityBody(sink);
}

void CMimeEntity::WriteEntityBody(TextSink &sink) const
{
    const std::string_view body = m_body.View();
    // npos, set by ForgetReadForm, is above the size of a body and sends the whole body out.
    // Otherwise the body is cut at the length read: for the text "a=\n" the stored body has 3
    // characters but the length is 2, and the line feed comes from the tail. Without the cut it
    // would be written twice.
    if (m_readBodyLength > body.size()) {
        sink.Append(body);
        return;
    }
    sink.Append(body.substr(0, m_readBodyLength));
    sink.Buffer().append(m_readTail);
}

void CMimeEntity::ForgetReadForm()
{
    NoteChange(); // every change of the body comes through here
    m_readBodyLength = std::string::npos;
    m_readTail.clear();
}

bool CMimeEntity::Parse(std::string_view text)
{
    const HeaderBlockBounds bounds = FindHeaderBlockEnd(text);
    ParseHeader(text.substr(0, bounds.headerEnd));
    ParseEntityBody(text, bounds);
    return true;
}

void CMimeEntity::ParseEntityBody(std::string_view text, const HeaderBlockBounds &bounds)
{
    ForgetReadForm();
    if (!bounds.hasBody || bounds.bodyStart >= text.size())
        return;
    const std::string_view whole = text.substr(bounds.bodyStart);
    std::string_view body = whole;
    while (!body.empty() && IsBodyTrailingSpace(body.back()))
        body.remove_suffix(1);
    const std::string_view tail = whole.substr(body.size());
    // A final quoted-printable soft break must stay whole: "=" keeps one line feed.
    const bool softBreakAtEnd = !body.empty() && body.back() == '=';
    // Text without a CR needs no conversion and can be referred to where it lies; with a CR a
    // converted copy has to be made.
    if (body.find('\r') == std::string_view::npos && tail.find('\r') == std::string_view::npos) {
        m_readBodyLength = body.size();
        m_readTail.assign(tail);
        // A body inside a loaded message's text refers to it. After a final "=" the
        // line feed that the trimming took (or that ended the part's text before its
        // delimiter) must follow in the loaded text, to be kept with it.
        if (const SharedMessageText *source = MessageTextScope::SourceOf(body)) {
            const char *const after = body.data() + body.size();
            if (!softBreakAtEnd) {
                m_body.Refer(*source, body);
                return;
            }
            // The end of the source is tested before the byte is read. When something other than a
            // line feed follows, such as a blank, the copy below gets a line feed of its own.
            if (after < (*source)->data() + (*source)->size() && *after == '\n') {
                m_body.Refer(*source, std::string_view(body.data(), body.size() + 1));
                return;
            }
        }
        // Room for the line feed below at once: growing a string of a large attachment
        // (base64 ends in "=" as often as not) would copy it into one twice its size.
        std::string copy;
        copy.reserve(body.size() + 1);
        copy.assign(body);
        if (softBreakAtEnd)
            copy.push_back('\n');
        m_body.Assign(std::move(copy));
    } else {
        std::string copy = Platform::FromCrLf(body);
        // Measured before the line feed is added, since whatever is written after the body comes
        // from the tail.
        m_readBodyLength = copy.size();
        m_readTail = Platform::FromCrLf(tail);
        if (softBreakAtEnd)
            copy.push_back('\n');
        m_body.Assign(std::move(copy));
    }
}

std::string CMimeEntity::GetBody() const
{
    return std::string(m_body.View());
}

void CMimeEntity::SetBody(std::string_view text)
{
    SetEntityBody(text);
}

// Works on the body directly, also for a CMimeAttachment, whose SetBody does nothing. Text without
// a CR is taken without the cost of a conversion.
void CMimeEntity::SetEntityBody(std::string_view text)
{
    ForgetReadForm();
    if (text.find('\r') == std::string_view::npos)
        m_body.Assign(text);
    else
        m_body.Assign(Platform::FromCrLf(text));
}

void CMimeEntity::AppendBody(std::string_view text)
{
    AppendEntityBody(text);
}

// Unlike SetEntityBody this converts no line ends; the text is added as it comes.
void CMimeEntity::AppendEntityBody(std::string_view text)
{
    ForgetReadForm();
    m_body.Append(text);
}

void CMimeEntity::PrependBody(std::string_view text)
{
    ForgetReadForm();
    m_body.Prepend(text);
}

std::string CMimeEntity::GetHeader(std::string_view name) const
{
    return m_header.GetHeader(name);
}

void CMimeEntity::SetHeader(std::string_view name, std::string_view value)
{
    if (!m_header.SetHeader(name, value))
        ThrowVekException(GetLastErrorText(), 0);
}

void CMimeEntity::RemoveHeader(std::string_view name)
{
    m_header.SetHeader(name, std::string_view());
}

std::string CMimeEntity::GetHeaderText() const
{
    std::string text;
    m_header.ToString(text);
    text.push_back('\n');
    return text;
}

void CMimeEntity::ParseHeader(std::string_view text)
{
    m_header.Parse(text);
}

void CMimeEntity::ForEachHeader(const CMimeHeader::Callback &callback) const
{
    if (!m_header.ForEach(callback))
        ThrowVekException(GetLastErrorText(), 0);
}

void CMimeEntity::CopyHeadersFrom(const CMimeEntity &other)
{
    m_header.CopyMissingFrom(other.m_header);
}

void CMimeEntity::RemoveNonContentHeaders()
{
    // One pass rather than removing field by field: a received root may carry many
    // thousand fields, and removing each from the front of the list would be quadratic.
    m_header.RemoveNonContentFields();
}

std::string CMimeEntity::GetContentType() const
{
    return ContentTypeOf(m_header);
}

std::string CMimeEntity::GetContentSubtype() const
{
    return ContentSubtypeOf(m_header);
}

void CMimeEntity::SetContentType(std::string_view value)
{
    SetHeader("Content-Type", value);
}

// "text/plain; charset=utf-8" gives "; charset=utf-8": the semicolon stays, so the result can be
// put straight after another type.
std::string CMimeEntity::GetContentTypeParameters() const
{
    const std::string value = GetHeader("Content-Type");
    const size_t semicolon = value.find(';');
    if (semicolon == std::string::npos)
        return std::string();
    return TrimText(std::string_view(value).substr(semicolon));
}

bool CMimeEntity::IsAttachment() const
{
    return IsAttachmentHeader(m_header);
}

void CMimeEntity::SetContentId(std::string_view identifier)
{
    std::string value = "<";
    value.append(identifier);
    value.push_back('>');
    SetHeader("Content-ID", value);
}

// Takes off repeated angle brackets at both ends, so an identifier given to SetContentId with
// brackets of its own comes back bare. value looks into stored, which has to live until the copy
// is made.
std::string CMimeEntity::GetContentId() const
{
    std::string_view value;
    const std::string stored = GetHeader("Content-ID");
    value = stored;
    while (!value.empty() && value.front() == '<')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == '>')
        value.remove_suffix(1);
    return std::string(value);
}

std::string CMimeEntity::GetDispositionFileName() const
{
    return GetHeaderParameter(GetHeader("Content-Disposition"), "filename");
}

// The file name of the disposition goes first; the name in the content type is used only when that
// one is empty.
std::string CMimeEntity::GetSuggestedFileName() const
{
    std::string name = GetDispositionFileName();
    if (name.empty())
        name = GetHeaderParameter(GetHeader("Content-Type"), "name");
    return name;
}

// Text, whether quoted-printable or unencoded, comes out with CR LF line ends. Base64 content is
// returned as decoded, because changing line ends would damage binary files. An encoding not named
// here is treated as unencoded.
std::string CMimeEntity::GetDecodedContent() const
{
    const std::string encoding = Platform::FoldAscii(TrimBlanks(GetHeader("Content-Transfer-Encoding")));
    if (encoding == "quoted-printable")
        return Platform::ToCrLf(QpDecodeText(m_body.View()));
    if (encoding == "base64")
        return Base64DecodeText(m_body.View());
    return Platform::ToCrLf(m_body.View());
}

// Measures the body as WriteEntityBody would write it, in bytes without the line feed. current
// carries an open line from one scan to the next: the body "abcd" with a tail of two blanks and a
// line feed gives 6, not 4.
size_t CMimeEntity::GetLongestBodyLine() const
{
    size_t longest = 0;
    size_t current = 0;
    const auto scan = [&](std::string_view text) {
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                current += text.size() - start;
                break;
            }
            longest = std::max(longest, current + end - start);
            current = 0;
            start = end + 1;
        }
    };
    const std::string_view body = m_body.View();
    if (m_readBodyLength > body.size()) {
        scan(body);
    } else {
        // The tail written after the body continues its last line.
        scan(body.substr(0, m_readBodyLength));
        scan(m_readTail);
    }
    return std::max(longest, current);
}

void CMimeEntity::EncodeBodyInShortLines()
{
    // Decoded before the header changes, because GetDecodedContent goes by the old
    // Content-Transfer-Encoding.
    const std::string content = GetDecodedContent();
    bool loneCarriageReturn = false;
    // Looks for a CR with no line feed after it. By default QpEncoder holds a CR back until its
    // line feed comes and would lose this one, so such content goes into base64, as does content
    // that is not text.
    for (size_t cr = content.find('\r'); cr != std::string::npos && !loneCarriageReturn; cr = content.find('\r', cr + 1))
        loneCarriageReturn = cr + 1 == content.size() || content[cr + 1] != '\n';
    const bool quotedPrintable = GetContentType() == "text" && !loneCarriageReturn;
    std::string encoded;
    if (quotedPrintable)
        encoded = QpEncodeText(content);
    else
        Base64EncodeBytes(content.data(), content.size(), encoded);
    m_header.SetHeader("Content-Transfer-Encoding", quotedPrintable ? "quoted-printable" : "base64");
    // The encoded text may hold CR LF, which SetEntityBody turns into line feeds. It also drops
    // the read form, as the old tail belongs to the old body.
    SetEntityBody(encoded);
}

// The content goes out byte for byte through WriteFileReplacing. WriteMessageFileText would put
// another CR before line feeds that already have one, and would alter binary content.
void CMimeEntity::SaveContentToFile(std::string_view path) const
{
    // Replacing the file in one step means a symbolic link at the path is replaced and
    // never written through into the file it names.
    if (WriteFileReplacing(path, GetDecodedContent()) != FileWriteResult::Written)
        ThrowSaveFileError(path);
}
