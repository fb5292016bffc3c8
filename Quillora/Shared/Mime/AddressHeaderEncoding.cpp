// Display-name encoding of address lists; see AddressHeaderEncoding.h.
#include "Quillora/Shared/Mime/AddressHeaderEncoding.h"

#include "Quillora/Shared/Mime/EncodedWords.h"
#include "Quillora/Shared/Utility/AddressList.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Characters that would change the meaning of a display name once it stands unquoted.
bool HasAddressSpecials(std::string_view text)
{
    return text.find_first_of("()<>[]:;@\\,.\"") != std::string_view::npos;
}

// A display name that needs encoding. A quoted name is encoded without its quotes when
// the unquoted text reads the same; otherwise the quotes go into the word too, so the
// decoded value still parses as the same address.
std::string EncodeDisplayName(std::string_view name)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string inner;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
            if (name[i] == '\\' && i + 2 < name.size())
                ++i;
            inner.push_back(name[i]);
        }
        if (!HasAddressSpecials(inner))
            return EncodeHeaderPhrase(inner);
    }
    return EncodeHeaderPhrase(name);
}

// Encodes the core of text[begin, end) (its leading and trailing blanks stay outside).
void AppendEncodedSpan(std::string_view text, size_t begin, size_t end, std::string &out)
{
    size_t coreBegin = begin, coreEnd = end;
    while (coreBegin < coreEnd && IsBlank(text[coreBegin]))
        ++coreBegin;
    while (coreEnd > coreBegin && IsBlank(text[coreEnd - 1]))
        --coreEnd;
    out.append(text.substr(begin, coreBegin - begin));
    const std::string_view core = text.substr(coreBegin, coreEnd - coreBegin);
    if (HeaderValueNeedsEncoding(core))
        out.append(EncodeDisplayName(core));
    else
        out.append(core);
    out.append(text.substr(coreEnd, end - coreEnd));
}

size_t FindOutsideQuotes(std::string_view text, char wanted)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && text[i] == wanted)
            return i;
    }
    return std::string_view::npos;
}

void AppendEncodedItem(std::string_view item, std::string &out)
{
    if (!HeaderValueNeedsEncoding(item)) {
        out.append(item);
        return;
    }
    const size_t angle = FindOutsideQuotes(item, '<');
    if (angle != std::string_view::npos) {
        // Display name <address>: the name only.
        AppendEncodedSpan(item, 0, angle, out);
        out.append(item.substr(angle));
        return;
    }
    const size_t open = FindOutsideQuotes(item, '(');
    const size_t close = open == std::string_view::npos ? open : item.find(')', open + 1);
    if (close != std::string_view::npos) {
        // address (Comment): the comment's text only.
        out.append(item.substr(0, open + 1));
        AppendEncodedSpan(item, open + 1, close, out);
        out.append(item.substr(close));
        return;
    }
    out.append(item); // a bare address: nothing that may be encoded
}

} // namespace

std::string EncodeAddressListDisplayNames(std::string_view list)
{
    if (!HeaderValueNeedsEncoding(list))
        return std::string(list);
    std::string result;
    result.reserve(list.size() * 2);
    int start = 0;
    std::string item;
    while (start >= 0 && static_cast<size_t>(start) < list.size()) {
        const int next = NextAddressListItem(list, start, &item);
        if (next < 0)
            break;
        AppendEncodedItem(item, result);
        const size_t separator = static_cast<size_t>(start) + item.size();
        if (separator < list.size())
            result.push_back(list[separator]);
        start = next;
    }
    return result;
}
