// The multipart base: boundary, text form, parsing into children, merging and lookups.
#include "Quillora/Shared/Mime/MimeMultipart.h"

#include "Platform/AsciiCase.h"
#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MimeMultipartAlternative.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/Shared/Mime/MimeParser.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

#include <algorithm>
#include <cstdio>

namespace {

thread_local int t_nesting = 0;

// The nesting level while the children of one container are being parsed.
class NestingScope
{
public:
    NestingScope() { ++t_nesting; }
    ~NestingScope() { --t_nesting; }
    NestingScope(const NestingScope &) = delete;
    NestingScope &operator=(const NestingScope &) = delete;
};

// The next delimiter at or after `from`. An occurrence that goes on with another
// character of a longer boundary ("--b" inside "--b2") belongs to a nested part: taking
// it would cut that part apart, and the pieces would gain a separator on every load.
// So a delimiter counts only before "--", a line end, a blank, a TAB or the text's end.
size_t FindDelimiter(std::string_view text, std::string_view delimiter, size_t from)
{
    for (size_t at = text.find(delimiter, from); at != std::string_view::npos; at = text.find(delimiter, at + 1)) {
        const size_t after = at + delimiter.size();
        if (after >= text.size())
            return at;
        const char c = text[after];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t' ||
            (c == '-' && after + 1 < text.size() && text[after + 1] == '-'))
            return at;
    }
    return std::string_view::npos;
}

// Where the text before a delimiter at p ends: before its line break.
size_t EndBeforeLineBreak(std::string_view text, size_t p)
{
    if (p >= 2 && text[p - 2] == '\r' && text[p - 1] == '\n')
        return p - 2;
    if (p >= 1 && text[p - 1] == '\n')
        return p - 1;
    return p;
}

// Where a child starts after a delimiter at p: past the delimiter and one line break.
size_t StartAfterDelimiter(std::string_view text, size_t p, size_t delimiterLength)
{
    size_t start = p + delimiterLength;
    if (start < text.size() && text[start] == '\r')
        start += 2;
    else if (start < text.size() && text[start] == '\n')
        start += 1;
    return start;
}

// Without a closing delimiter the last child runs to the end of the text, less a final
// line feed (the line break before the missing delimiter).
size_t EndOfUnclosedText(std::string_view text)
{
    return !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
}

enum class MergeClass
{
    Alternative,
    Related,
    Plain
};

MergeClass ClassOf(const CMimeMultipart &part)
{
    if (dynamic_cast<const CMimeMultipartAlternative *>(&part))
        return MergeClass::Alternative;
    if (dynamic_cast<const CMimeMultipartRelated *>(&part))
        return MergeClass::Related;
    return MergeClass::Plain;
}

bool IsBoundaryEnd(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 32 || u == 127 || std::string_view(" \"(),/:;<=>?@[]").find(c) != std::string_view::npos;
}

} // namespace

int CurrentMultipartNesting()
{
    return t_nesting;
}

CMimeMultipart::CMimeMultipart()
{
    SetContentType("multipart/mixed");
    SetBoundary(MakeBoundary());
}

CMimeMultipart::~CMimeMultipart() = default;

std::string CMimeMultipart::MakeBoundary()
{
    char text[32];
    std::snprintf(text, sizeof text, "--next_part%u", GenerateUniqueNumber());
    return text;
}

std::string CMimeMultipart::GetBoundary() const
{
    const std::string parameters = GetContentTypeParameters();
    if (parameters.empty())
        return std::string();
    const std::string lowered = Platform::FoldAscii(parameters);
    const size_t found = lowered.find("boundary=");
    if (found == std::string::npos)
        return std::string();
    size_t start = found + 9;
    size_t end = start;
    if (start < parameters.size() && parameters[start] == '"') {
        ++start;
        end = parameters.find('"', start);
        if (end == std::string::npos)
            end = parameters.size();
    } else {
        while (end < parameters.size() && !IsBoundaryEnd(parameters[end]))
            ++end;
    }
    std::string_view boundary = std::string_view(parameters).substr(start, end - start);
    while (!boundary.empty() && boundary.front() == ' ')
        boundary.remove_prefix(1);
    while (!boundary.empty() && boundary.back() == ' ')
        boundary.remove_suffix(1);
    return std::string(boundary);
}

void CMimeMultipart::SetBoundary(std::string_view boundary)
{
    std::string value = TrimText(GetHeader("Content-Type"));
    if (value.empty()) {
        value = "multipart/mixed;\n\tboundary=\"" + std::string(boundary) + "\"";
    } else {
        const std::string old = GetBoundary();
        if (old.empty()) {
            value += "\n\t;boundary=\"" + std::string(boundary) + "\"";
        } else {
            std::string replaced;
            size_t from = 0;
            for (size_t at; (at = value.find(old, from)) != std::string::npos; from = at + old.size()) {
                replaced.append(value, from, at - from);
                replaced.append(boundary);
            }
            replaced.append(value, from, std::string::npos);
            value = std::move(replaced);
        }
    }
    SetHeader("Content-Type", value);
}

void CMimeMultipart::ForgetReadForm()
{
    NoteChange(); // every change of the children comes through here or notes its own
    if (m_closed)
        return;
    // A container read without its closing delimiter gets one once it changes.
    m_closed = true;
    m_epilogue = "\n";
}

bool CMimeMultipart::AppendPart(const CMimeEntityPtr &part)
{
    m_children.push_back(part);
    m_unsplit = false;
    ForgetReadForm();
    return true;
}

void CMimeMultipart::InsertPart(size_t index, const CMimeEntityPtr &part)
{
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_children.size())), part);
    ForgetReadForm();
}

void CMimeMultipart::RemovePart(size_t index)
{
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    ForgetReadForm();
}

void CMimeMultipart::RemoveAllParts()
{
    m_children.clear();
    ForgetReadForm();
}

void CMimeMultipart::MovePartToFront(size_t index)
{
    if (index >= m_children.size() || m_children[index].IsEmpty())
        return;
    CMimeEntityPtr part = m_children[index];
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    m_children.insert(m_children.begin(), part);
    NoteChange();
}

int CMimeMultipart::FindPart(std::string_view type, std::string_view subtype, bool includeAttachments,
                             CMimeMultipart **container) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        const CMimeEntity *child = m_children[i].Get();
        if (child == nullptr)
            continue;
        if (!includeAttachments && child->IsAttachment())
            continue;
        if (Platform::EqualsNoCase(child->GetContentType(), type) &&
            Platform::EqualsNoCase(child->GetContentSubtype(), subtype)) {
            if (container != nullptr)
                *container = const_cast<CMimeMultipart *>(this);
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CMimeMultipart::CanMerge(const CMimeMultipart &other) const
{
    return ClassOf(*this) == ClassOf(other) || other.GetPartCount() == 1;
}

bool CMimeMultipart::IsBodyTextPart(const CMimeEntityPtr &part)
{
    const CMimeEntity *entity = part.Get();
    if (entity == nullptr || entity->GetContentType() != "text" || entity->IsAttachment())
        return false;
    if (entity->GetHeader("Content-Disposition") == "inline")
        return false;
    const std::string subtype = entity->GetContentSubtype();
    return subtype == "plain" || subtype == "html";
}

void CMimeMultipart::SetTypeParameter(std::string_view type, std::string_view subtype)
{
    const std::string boundary = GetBoundary();
    const std::string value = GetContentType() + "/" + GetContentSubtype() + ";\n\ttype=\"" +
                              std::string(type) + "/" + std::string(subtype) + "\"";
    SetContentType(value);
    SetBoundary(boundary);
}

bool CMimeMultipart::Merge(const CMimeEntityPtr &other)
{
    auto *multipart = dynamic_cast<CMimeMultipart *>(other.Get());
    if (multipart == nullptr || !CanMerge(*multipart))
        return false;
    // Flattening must not grow a container past the bound on its children: nested
    // containers of received mail would otherwise pile a million parts into one list,
    // and every rule over the list would turn quadratic. Such a part stays nested.
    if (GetPartCount() + multipart->GetPartCount() > kMaxMultipartChildren)
        return false;
    // A copy of the list: adding to this container must not disturb the walk, even when
    // the other part is this one.
    const Children children = multipart->m_children;
    for (const auto &child : children)
        if (!AddPart(child))
            AppendPart(child); // refused children are kept, never dropped
    return true;
}

void CMimeMultipart::NormalizeChildren()
{
    for (auto &child : m_children)
        child->Normalize();
}

void CMimeMultipart::Normalize()
{
    NormalizeChildren();
}

void CMimeMultipart::WriteText(TextSink &sink) const
{
    // The sink may empty its buffer at every Append, but it stays the same string.
    std::string &out = sink.Buffer();
    for (const auto &field : m_header.GetFields())
        field.AppendLineTo(out);
    out.push_back('\n');
    WriteEntityBody(sink);
    if (m_unsplit && m_children.empty())
        return; // the body was kept whole: it already is the text
    const std::string boundary = GetBoundary();
    // A preamble ends where the first delimiter's line break begins.
    bool lineBreak = m_breakBeforeFirst || !EntityBody().empty();
    for (const auto &child : m_children) {
        if (lineBreak)
            out.push_back('\n');
        lineBreak = true;
        out.append("--");
        out.append(boundary);
        out.push_back('\n');
        child->WriteText(sink);
    }
    if (m_closed) {
        out.append("\n--");
        out.append(boundary);
        out.append("--");
    }
    out.append(m_epilogue);
}

void CMimeMultipart::KeepUnsplitBody(std::string_view text, const HeaderBlockBounds &bounds)
{
    m_unsplit = true;
    ParseEntityBody(text, bounds);
}

bool CMimeMultipart::SplitChildRanges(std::string_view text, std::string_view delimiter, size_t first,
                                      std::vector<Range> &ranges, size_t &closeAt) const
{
    closeAt = std::string_view::npos;
    std::string closing(delimiter);
    closing.append("--");
    size_t start = StartAfterDelimiter(text, first, delimiter.size());
    if (start >= text.size())
        return false;
    while (start < text.size()) {
        if (ranges.size() + 1 == kMaxMultipartChildren) {
            // The last child the container may keep takes the rest of the text, so
            // nothing is dropped.
            const size_t close = text.rfind(closing);
            size_t end = EndOfUnclosedText(text);
            if (close != std::string_view::npos && close >= start) {
                end = EndBeforeLineBreak(text, close);
                closeAt = close;
            }
            ranges.push_back({start, end});
            return true;
        }
        const size_t next = FindDelimiter(text, delimiter, start);
        if (next == std::string_view::npos) {
            ranges.push_back({start, EndOfUnclosedText(text)});
            return true;
        }
        ranges.push_back({start, EndBeforeLineBreak(text, next)});
        if (text.compare(next, closing.size(), closing) == 0) {
            closeAt = next;
            return true;
        }
        start = StartAfterDelimiter(text, next, delimiter.size());
    }
    return false; // the text ended right after a delimiter that was not the closing one
}

bool CMimeMultipart::Parse(std::string_view text)
{
    const HeaderBlockBounds bounds = FindHeaderBlockEnd(text);
    ParseHeader(text.substr(0, bounds.headerEnd));
    RemoveAllParts();
    m_unsplit = true;
    m_breakBeforeFirst = false;
    m_closed = true;
    m_epilogue = "\n";
    if (!bounds.hasBody)
        return false;
    const std::string boundary = GetBoundary();
    if (boundary.empty()) {
        KeepUnsplitBody(text, bounds);
        return false;
    }
    const std::string delimiter = "--" + boundary;
    const size_t first = FindDelimiter(text, delimiter, bounds.bodyStart);
    std::vector<Range> ranges;
    size_t closeAt = std::string_view::npos;
    if (first == std::string_view::npos || !SplitChildRanges(text, delimiter, first, ranges, closeAt)) {
        KeepUnsplitBody(text, bounds);
        return false;
    }
    const size_t preambleEnd = EndBeforeLineBreak(text, first);
    // What follows the closing delimiter, or, without one, what follows the last child
    // (the line break taken off its end).
    const std::string_view epilogue = closeAt != std::string_view::npos
                                          ? text.substr(closeAt + delimiter.size() + 2)
                                          : text.substr(ranges.back().end);
    SetEntityBody(preambleEnd > bounds.bodyStart ? text.substr(bounds.bodyStart, preambleEnd - bounds.bodyStart)
                                                 : std::string_view());
    m_unsplit = false;
    {
        NestingScope nested;
        size_t laterParts = 0;
        for (const Range &range : ranges)
            if (range.end > range.begin)
                ++laterParts;
        for (const Range &range : ranges) {
            if (range.end <= range.begin)
                continue;
            --laterParts;
            CMimeEntityPtr part = CreatePart(text.substr(range.begin, range.end - range.begin));
            // Flattening keeps room for the parts still to come, so the container never
            // ends up with more children than its text may split into when read again.
            const auto *inner = dynamic_cast<const CMimeMultipart *>(part.Get());
            const bool roomToFlatten =
                inner == nullptr || GetPartCount() + inner->GetPartCount() + laterParts <= kMaxMultipartChildren;
            // A child the kind refuses (an alternative holding related HTML and pictures)
            // is kept all the same: loading must never lose part of a message.
            if (!(roomToFlatten && Merge(part)) && !AddPart(part))
                AppendPart(part);
        }
    }
    m_breakBeforeFirst = first > std::max(preambleEnd, bounds.bodyStart);
    m_closed = closeAt != std::string_view::npos;
    m_epilogue = epilogue.find('\r') == std::string_view::npos ? std::string(epilogue) : Platform::FromCrLf(epilogue);
    Normalize();
    return true;
}

CMimeEntityPtr CMimeMultipart::CreatePart(std::string_view text)
{
    return ParseMimePart(text);
}

bool CMimeMultipart::MoveBodyTextPartsTo(CMimeMultipart &alternative)
{
    bool moved = false;
    for (size_t i = m_children.size(); i-- > 0;) {
        if (IsBodyTextPart(m_children[i]) && alternative.AddPart(m_children[i])) {
            RemovePart(i);
            moved = true;
        }
    }
    return moved;
}

void CMimeMultipart::MoveAttachmentsToEnd()
{
    if (m_children.size() < 2)
        return;
    // One pass that takes the attachments out, then each goes back through AddPart in
    // its old order; removing them one by one from the front would be quadratic.
    Children kept, attachments;
    kept.reserve(m_children.size());
    for (const auto &child : m_children)
        (child->IsAttachment() ? attachments : kept).push_back(child);
    if (attachments.empty())
        return;
    NoteChange();
    m_children = std::move(kept);
    for (const auto &part : attachments)
        if (!AddPart(part))
            AppendPart(part);
}

void CMimeMultipart::MoveHtmlPartLast()
{
    const int html = FindPart("text", "html");
    if (html < 0)
        return;
    CMimeEntityPtr part = m_children[static_cast<size_t>(html)];
    RemovePart(static_cast<size_t>(html));
    AddPart(part);
}

void CMimeMultipart::RemoveUnreferencedAttachments()
{
    for (size_t i = m_children.size(); i-- > 0;) {
        const CMimeEntityPtr child = m_children[i];
        if (child.IsEmpty()) {
            RemovePart(i);
            continue;
        }
        if (!child->IsAttachment())
            continue;
        const std::string contentId = child->GetHeader("Content-ID");
        if (contentId.size() < 3) {
            RemovePart(i);
            continue;
        }
        const std::string identifier = contentId.substr(1, contentId.size() - 2);
        bool referenced = false;
        for (const auto &other : m_children)
            if (!other.IsEmpty() && !other->IsAttachment() && IsReferencedBy(identifier, other)) {
                referenced = true;
                break;
            }
        if (!referenced)
            RemovePart(i);
    }
}

bool CMimeMultipart::IsReferencedBy(std::string_view identifier, const CMimeEntityPtr &part)
{
    const CMimeEntity *entity = part.Get();
    if (entity == nullptr)
        return false;
    for (const auto &field : entity->GetHeaderList().GetFields())
        if (field.GetDecodedValue().find(identifier) != std::string::npos)
            return true;
    if (entity->GetBody().find(identifier) != std::string::npos)
        return true;
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(entity))
        for (const auto &child : multipart->m_children)
            if (IsReferencedBy(identifier, child))
                return true;
    return false;
}
