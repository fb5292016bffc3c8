// The header list in memory: parsing a header block, reading values back unfolded and
// decoded, storing values the program sets, and writing the list out.
#include "Quillora/Shared/Mime/MimeHeader.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/AddressHeaderEncoding.h"
#include "Quillora/Shared/Mime/EncodedWords.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// The line number that names the refusal of a header name in the internal-error text.
constexpr int kInvalidNameErrorLine = 290;

bool IsHeaderTrimChar(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimHeaderText(std::string_view text)
{
    while (!text.empty() && IsHeaderTrimChar(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsHeaderTrimChar(text.back()))
        text.remove_suffix(1);
    return text;
}

// A value set by the program may come from received mail (a decoded name or subject
// holding "=0A"). Only a line feed that starts a folded line with text on it may stay:
// anything else could start a new header line or end the header block.
std::string RemoveLineBreaksThatEndTheField(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r')
            continue;
        if (c != '\n') {
            result.push_back(c);
            continue;
        }
        bool folds = false;
        if (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
            for (size_t j = i + 1; j < text.size() && text[j] != '\n'; ++j)
                if (text[j] != ' ' && text[j] != '\t' && text[j] != '\r') {
                    folds = true;
                    break;
                }
        }
        result.push_back(folds ? '\n' : ' ');
    }
    return result;
}

// Breaks each line of out from start on that is longer than a line of mail may be before
// a blank or TAB of the value, which then begins the continuation line: read back, the
// value unfolds to what it was. A line without such a place within the limit is broken at
// its first one after it, or stays whole when it has none. valueStart: where the value
// begins (a fold before it would change the value).
void FoldLongLines(std::string &out, size_t start, size_t valueStart)
{
    size_t lineStart = start;
    while (lineStart < out.size() && out.size() - lineStart > kMaxMailLineOctets) {
        const size_t lineEnd = std::min(out.find('\n', lineStart), out.size());
        if (lineEnd - lineStart <= kMaxMailLineOctets) {
            lineStart = lineEnd + 1;
            continue;
        }
        // A fold needs text of the value before it on its line.
        const size_t lowest = std::max(lineStart + 1, valueStart + 1);
        size_t fold = std::string::npos;
        for (size_t i = lineStart + kMaxMailLineOctets; i > lowest; --i)
            if (out[i] == ' ' || out[i] == '\t') {
                fold = i;
                break;
            }
        if (fold == std::string::npos) {
            fold = out.find_first_of(" \t", std::max(lineStart + kMaxMailLineOctets + 1, lowest + 1));
            if (fold == std::string::npos || fold >= lineEnd) {
                lineStart = lineEnd + 1;
                continue;
            }
        }
        // Only white space after the fold would leave an empty continuation line, which
        // ends the header block: such a tail is left where it is.
        if (out.find_first_not_of(" \t", fold) >= lineEnd) {
            lineStart = lineEnd + 1;
            continue;
        }
        out.insert(fold, 1, '\n');
        lineStart = fold + 1;
    }
}

// The longest line of out from start on.
size_t LongestLine(std::string_view out, size_t start)
{
    size_t longest = 0;
    for (size_t lineStart = start; lineStart < out.size();) {
        const size_t lineEnd = std::min(out.find('\n', lineStart), out.size());
        longest = std::max(longest, lineEnd - lineStart);
        lineStart = lineEnd + 1;
    }
    return longest;
}

} // namespace

bool IsUnstructuredHeaderName(std::string_view name)
{
    return Platform::EqualsNoCase(name, "Subject") || Platform::EqualsNoCase(name, "Comments") ||
           Platform::EqualsNoCase(name, "Thread-Topic") || Platform::EqualsNoCase(name, "Organization") ||
           (name.size() > 2 && Platform::EqualsNoCase(name.substr(0, 2), "X-"));
}

bool IsEncodableHeaderName(std::string_view name)
{
    return IsAddressHeaderName(name) || Platform::EqualsNoCase(name, "Subject");
}

bool IsAddressHeaderName(std::string_view name)
{
    return Platform::EqualsNoCase(name, "From") || Platform::EqualsNoCase(name, "To") ||
           Platform::EqualsNoCase(name, "Reply-To") || Platform::EqualsNoCase(name, "CC") ||
           Platform::EqualsNoCase(name, "BCC");
}

bool IsContentHeaderName(std::string_view name)
{
    return name.size() >= 8 && Platform::EqualsNoCase(name.substr(0, 8), "Content-");
}

bool IsValidHeaderName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 127 || c == ':')
            return false;
    }
    return true;
}

bool SplitHeaderLine(std::string_view line, std::string &name, std::string &value)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        ClearLastErrorText();
        return false;
    }
    name.assign(TrimHeaderText(line.substr(0, colon)));
    value.assign(TrimHeaderText(line.substr(colon + 1)));
    return true;
}

std::string UnfoldHeaderValue(std::string_view text)
{
    if (text.find('\n') == std::string_view::npos)
        return std::string(text);
    // Reducing on the fly reaches the same fixed point as repeated replacing: a blank
    // that replaces a pair may itself complete a pair with a line feed before it.
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if ((c == ' ' || c == '\t') && !result.empty() && result.back() == '\n') {
            result.back() = ' ';
            while (result.size() >= 2 && result[result.size() - 2] == '\n') {
                result.pop_back();
                result.back() = ' ';
            }
            continue;
        }
        result.push_back(c);
    }
    return result;
}

HeaderBlockBounds FindHeaderBlockEnd(std::string_view text)
{
    // A part without header fields starts with its empty line; "\n\n" would only be
    // found inside its body, which would then be read as header and lost.
    if (!text.empty() && text.front() == '\n')
        return {0, 1, true};
    if (text.size() >= 2 && text[0] == '\r' && text[1] == '\n')
        return {0, 2, true};
    const size_t lf = text.find("\n\n");
    // A CR LF separator only counts when it starts before the first "\n\n"; searching
    // no further keeps the search linear in the header block, not the message.
    const std::string_view crlfRange = lf == std::string_view::npos ? text : text.substr(0, lf + 3);
    const size_t crlf = crlfRange.find("\r\n\r\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
        return {crlf, crlf + 4, true};
    if (lf != std::string_view::npos)
        return {lf, lf + 2, true};
    return {text.size(), text.size(), false};
}

CMimeHeaderField::CMimeHeaderField(std::string name, std::string_view value) : m_name(std::move(name))
{
    SetValue(value);
}

void CMimeHeaderField::SetValue(std::string_view text)
{
    std::string clean = RemoveLineBreaksThatEndTheField(text);
    if (IsAddressHeaderName(m_name))
        m_value = EncodeAddressListDisplayNames(clean);
    else if (IsEncodableHeaderName(m_name))
        m_value = EncodeHeaderValue(clean);
    else
        m_value = std::move(clean);
}

void CMimeHeaderField::AppendContinuation(std::string_view text)
{
    // Raw, never encoded: a continuation written out and read back must decode to the
    // same value, which encoding it on every read would break.
    m_value.append(text);
}

std::string CMimeHeaderField::GetDecodedValue() const
{
    // Decoded names of an address field are never read again for addresses.
    if (IsAddressHeaderName(m_name))
        return DecodeAddressListValue(UnfoldHeaderValue(m_value));
    return DecodeHeaderValue(UnfoldHeaderValue(m_value));
}

std::string CMimeHeaderField::ToLine() const
{
    std::string line;
    AppendLineTo(line);
    return line;
}

void CMimeHeaderField::AppendLineTo(std::string &out) const
{
    const size_t start = out.size();
    out.append(m_name);
    out.append(": ");
    out.append(m_value);
    if (out.size() - start > kMaxMailLineOctets)
        FoldLongLinesOfValue(out, start);
    out.push_back('\n');
}

void CMimeHeaderField::FoldLongLinesOfValue(std::string &out, size_t start) const
{
    const size_t valueStart = start + m_name.size() + 2;
    FoldLongLines(out, start, valueStart);
    if (LongestLine(out, start) <= kMaxMailLineOctets)
        return;
    // A word longer than a line: the value goes out in a form a reader decodes to the same.
    if (IsUnstructuredHeaderName(m_name)) {
        const std::string value = GetDecodedValue();
        out.resize(valueStart);
        out.append(EncodeHeaderValueOnFoldedLines(value, valueStart - start));
    } else if (IsAddressHeaderName(m_name)) {
        const std::string list = FoldAddressListLongNames(m_value);
        out.resize(valueStart);
        out.append(list);
        FoldLongLines(out, start, valueStart);
    }
}

bool CMimeHeaderField::FitsMailLines() const
{
    if (m_name.size() + 2 + m_value.size() <= kMaxMailLineOctets)
        return true; // written as it is, on lines no longer than the whole
    std::string line;
    AppendLineTo(line);
    line.pop_back(); // the line feed that ends the field
    return LongestLine(line, 0) <= kMaxMailLineOctets;
}

bool CMimeHeader::Parse(std::string_view text)
{
    Clear();
    return ParseLines(SplitText(text));
}

std::vector<std::string_view> CMimeHeader::SplitText(std::string_view text)
{
    const std::string_view block = text.substr(0, FindHeaderBlockEnd(text).headerEnd);
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        if (end == std::string_view::npos)
            end = block.size();
        std::string_view line = block.substr(start, end - start);
        // CR LF and LF blocks must give the same values.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool CMimeHeader::ParseLines(const std::vector<std::string_view> &lines)
{
    ++m_changes;
    std::string currentName, name, value;
    for (std::string_view line : lines) {
        if (line.empty())
            continue;
        const bool startsWithSpace = line.front() == '\t' || line.front() == ' ';
        if (!startsWithSpace && SplitHeaderLine(line, name, value)) {
            m_fields.emplace_back(name, value);
            currentName = name;
            continue;
        }
        if (currentName.empty())
            continue; // nothing to continue yet
        // Deep indentation shrinks to the one white-space character that marks the fold;
        // a line without a colon keeps its own first character once (repeating it would
        // grow the value on every read).
        std::string continuation;
        continuation.reserve(line.size() + 2);
        continuation.push_back('\n');
        if (startsWithSpace) {
            size_t skip = 0;
            while (skip < line.size() && (line[skip] == ' ' || line[skip] == '\t'))
                ++skip;
            continuation.push_back(line.front());
            continuation.append(line.substr(skip));
        } else {
            continuation.append(line);
        }
        auto last = FindLast(currentName);
        if (last != m_fields.end())
            last->AppendContinuation(continuation);
    }
    return true;
}

CMimeHeader::Fields::iterator CMimeHeader::FindFirst(std::string_view name)
{
    ++m_changes; // the field found may be changed through the iterator
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        if (Platform::EqualsNoCase(it->GetName(), name))
            return it;
    return m_fields.end();
}

CMimeHeader::Fields::const_iterator CMimeHeader::FindFirst(std::string_view name) const
{
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        if (Platform::EqualsNoCase(it->GetName(), name))
            return it;
    return m_fields.end();
}

CMimeHeader::Fields::iterator CMimeHeader::FindLast(std::string_view name)
{
    ++m_changes; // the field found may be changed through the iterator
    for (auto it = m_fields.end(); it != m_fields.begin();) {
        --it;
        if (Platform::EqualsNoCase(it->GetName(), name))
            return it;
    }
    return m_fields.end();
}

bool CMimeHeader::HasHeader(std::string_view name) const
{
    return FindFirst(name) != m_fields.end();
}

bool CMimeHeader::GetHeader(std::string_view name, std::string &out) const
{
    auto it = FindFirst(name);
    out = it == m_fields.end() ? std::string() : it->GetDecodedValue();
    return true;
}

std::string CMimeHeader::GetHeader(std::string_view name) const
{
    std::string value;
    GetHeader(name, value);
    return value;
}

bool CMimeHeader::SetHeader(std::string_view name, std::string_view value)
{
    // Found without the look-up that counts as a change: a removal of a field that is not
    // there, or a value set again as it stood, leaves the list unchanged.
    const auto found = std::as_const(*this).FindFirst(name);
    const auto it = m_fields.begin() + (found - m_fields.cbegin());
    if (value.empty()) {
        if (it != m_fields.end()) {
            m_fields.erase(it);
            ++m_changes;
        }
        return true;
    }
    // Values are cleaned on their way in; a name is not, so a bad one is refused: "X\nBcc"
    // would write a line of its own.
    if (!IsValidHeaderName(name)) {
        SetLastErrorToInvalidArguments("MimeHeader", kInvalidNameErrorLine);
        return false;
    }
    if (it == m_fields.end()) {
        m_fields.emplace_back(std::string(name), value);
        ++m_changes;
    } else {
        CMimeHeaderField changed(it->GetName(), value);
        if (changed.GetStoredValue() != it->GetStoredValue()) {
            *it = std::move(changed);
            ++m_changes;
        }
    }
    return true;
}

bool CMimeHeader::ToString(std::string &out) const
{
    out.clear();
    for (const auto &field : m_fields)
        field.AppendLineTo(out);
    return true;
}

bool CMimeHeader::ForEach(const Callback &callback) const
{
    const Fields snapshot = m_fields;
    try {
        for (const auto &field : snapshot)
            callback(field.GetName(), field.GetDecodedValue());
    } catch (const CException &e) {
        SetLastErrorFromException(e);
        return false;
    }
    return true;
}

bool CMimeHeader::CopyMissingFrom(const CMimeHeader &source)
{
    ++m_changes;
    // A set of the names present keeps this linear: it runs when a parsed message's root
    // is replaced by its only child, and received mail may carry many thousand fields.
    std::unordered_set<std::string> present;
    present.reserve(m_fields.size() + source.m_fields.size());
    for (const auto &field : m_fields)
        present.insert(Platform::FoldAscii(field.GetName()));
    for (const auto &field : source.m_fields) {
        if (IsContentHeaderName(field.GetName()))
            continue;
        std::string folded = Platform::FoldAscii(field.GetName());
        if (present.count(folded) != 0)
            continue;
        const std::string value = field.GetDecodedValue();
        if (value.empty())
            continue; // adds nothing; a later field of the name may still be copied
        m_fields.emplace_back(field.GetName(), value);
        present.insert(std::move(folded));
    }
    return true;
}

void CMimeHeader::RemoveNonContentFields()
{
    ++m_changes;
    std::erase_if(m_fields, [](const CMimeHeaderField &field) { return !IsContentHeaderName(field.GetName()); });
}

void CMimeHeader::TakeFieldsOfContainer(const CMimeHeader &container)
{
    ++m_changes;
    // Names in a set, and the fields copied as stored (folding and encoding kept): a
    // received header may hold many thousand fields.
    std::unordered_set<std::string> outer;
    Fields merged;
    merged.reserve(container.m_fields.size() + m_fields.size());
    for (const auto &field : container.m_fields) {
        if (IsContentHeaderName(field.GetName()))
            continue;
        outer.insert(Platform::FoldAscii(field.GetName()));
        merged.push_back(field);
    }
    for (auto &field : m_fields)
        if (IsContentHeaderName(field.GetName()) || outer.count(Platform::FoldAscii(field.GetName())) == 0)
            merged.push_back(std::move(field));
    m_fields = std::move(merged);
}

bool CMimeHeader::SetValueAt(size_t index, std::string_view value)
{
    if (index >= m_fields.size())
        return false;
    ++m_changes;
    if (value.empty())
        m_fields.erase(m_fields.begin() + static_cast<std::ptrdiff_t>(index));
    else
        m_fields[index].SetValue(value);
    return true;
}
