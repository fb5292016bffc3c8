// Sender, list and failed-recipient addresses of a bounce, found by the colons of its fields.
#include "Kelvane/AddressRoles.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "Kelvane/LowerCase.h"

namespace kelvane {

namespace {

// The characters of an address as the library's address pattern takes them
// (LOCALPARTPATTERN and DOMAINPATTERN, letters of either case).
constexpr std::array<bool, 256> CharacterClass(std::string_view signs)
{
    std::array<bool, 256> in{};
    for (int c = 0; c < 256; ++c)
        in[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (char c : signs)
        in[static_cast<unsigned char>(c)] = true;
    return in;
}
constexpr std::array<bool, 256> LocalPartCharacters = CharacterClass(".$%*|!'=}{?^`+_~&#/-");
constexpr std::array<bool, 256> DomainCharacters = CharacterClass(".+_~-");

bool InLocalPart(char c)
{
    return LocalPartCharacters[static_cast<unsigned char>(c)];
}
bool InDomain(char c)
{
    return DomainCharacters[static_cast<unsigned char>(c)];
}

enum class Where : uint8_t { Anywhere, NoticeHeader };

struct Field {
    std::string_view name;  // lower-case, without its colon
    uint8_t role;
    Where where;
};

constexpr uint8_t SenderRole = 1;
constexpr uint8_t ListRole = 2;
constexpr uint8_t FailedRole = 4;

constexpr std::array<Field, 10> Fields = {{
    {"from", SenderRole, Where::Anywhere},
    {"sender", SenderRole, Where::Anywhere},
    {"reply-to", SenderRole, Where::Anywhere},
    {"return-path", SenderRole, Where::Anywhere},
    {"to", SenderRole, Where::NoticeHeader},
    {"delivered-to", SenderRole, Where::NoticeHeader},
    {"x-original-to", SenderRole, Where::NoticeHeader},
    {"final-recipient", FailedRole, Where::Anywhere},
    {"original-recipient", FailedRole, Where::Anywhere},
    {"x-failed-recipients", FailedRole, Where::Anywhere},
}};
constexpr std::string_view ListFieldPrefix = "list-";
// Up to this many addresses are looked through one by one; more are sorted first.
constexpr size_t LinearLookUpLimit = 32;
// The longest name read: the names above and the List-* fields in use (the longest,
// "List-Unsubscribe-Post", has 21 characters).
constexpr size_t MaxFieldNameLength = 24;

constexpr std::array<bool, 256> FieldNameCharacters = CharacterClass("-");

// The first characters of the names above, either case: a name that starts with any
// other is passed over without being read.
constexpr std::array<bool, 256> FieldInitials = [] {
    std::array<bool, 256> in{};
    for (const Field &field : Fields)
        in[static_cast<unsigned char>(field.name[0])] = true;
    in[static_cast<unsigned char>(ListFieldPrefix[0])] = true;
    for (char c = 'a'; c <= 'z'; ++c)
        in[static_cast<unsigned char>(c - 'a' + 'A')] = in[static_cast<unsigned char>(c)];
    return in;
}();

bool EqualIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (LowerByte(text[i]) != lowerCase[i])
            return false;
    return true;
}

// The role of the field whose name (letters, digits and hyphens before the colon) is
// `name`; 0 for every other field.
uint8_t RoleOfField(std::string_view name, bool inNoticeHeader)
{
    if (name.size() > ListFieldPrefix.size() && EqualIgnoringCase(name.substr(0, ListFieldPrefix.size()), ListFieldPrefix))
        return ListRole;
    for (const Field &field : Fields)
        if (field.name.size() == name.size() && (field.where == Where::Anywhere || inNoticeHeader) &&
            EqualIgnoringCase(name, field.name))
            return field.role;
    return 0;
}

// Lines of a text, CR or LF or CR LF ending each, asked for from left to right. Each
// kind of line end is searched for only once it has been passed, so a text without
// CRs costs one search for them.
class Lines {
public:
    explicit Lines(std::string_view text)
        : text_(text), nextLf_(std::min(text.find('\n'), text.size())), nextCr_(std::min(text.find('\r'), text.size()))
    {
    }

    // Where the line that holds `at` ends, and where the next one starts.
    std::pair<size_t, size_t> At(size_t at)
    {
        if (nextLf_ < at)
            nextLf_ = std::min(text_.find('\n', at), text_.size());
        if (nextCr_ < at)
            nextCr_ = std::min(text_.find('\r', at), text_.size());
        const size_t end = std::min(nextLf_, nextCr_);
        size_t next = end;
        if (next < text_.size() && text_[next] == '\r')
            ++next;
        if (next < text_.size() && text_[next] == '\n')
            ++next;
        return {end, next};
    }

private:
    std::string_view text_;
    size_t nextLf_;
    size_t nextCr_;
};

// Whether a field value reads as a list of addresses: after an address in angle
// brackets nothing but blanks and comments comes before the next comma. Quoted display
// names and comments may hold anything.
bool ReadsAsAddressList(std::string_view value)
{
    bool addressClosed = false;
    for (size_t i = 0; i < value.size(); ++i) {
        switch (value[i]) {
        case '"':
            if (addressClosed)
                return false;
            for (++i; i < value.size() && value[i] != '"'; ++i)
                if (value[i] == '\\')
                    ++i;
            break;
        case '(':
            for (int depth = 1; depth > 0 && ++i < value.size();) {
                if (value[i] == '\\')
                    ++i;
                else if (value[i] == '(')
                    ++depth;
                else if (value[i] == ')')
                    --depth;
            }
            break;
        case ',':
        case ';':
            addressClosed = false;
            break;
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            break;
        case '<':
            if (addressClosed)
                return false;
            i = std::min(value.find('>', i), value.size());
            addressClosed = true;
            break;
        default:
            if (addressClosed)
                return false;
        }
    }
    return true;
}

// Orders addresses byte by byte after lower-casing.
int CompareIgnoringCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerByte(a[i]));
        const auto y = static_cast<unsigned char>(LowerByte(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Where the first empty line starts: the end of the notice's own header block.
size_t EndOfFirstBlock(std::string_view text)
{
    Lines lines(text);
    for (size_t lineStart = 0; lineStart < text.size();) {
        const auto [lineEnd, next] = lines.At(lineStart);
        if (lineEnd == lineStart)
            return lineStart;
        lineStart = next;
    }
    return text.size();
}

bool IsQuotePrefix(char c)
{
    return c == ' ' || c == '\t' || c == '>';
}

struct FieldStart {
    uint8_t role = 0;          // 0: no field of interest
    bool atLineStart = false;  // neither indented nor quoted
};

// The field whose name ends at `colon`: a name of interest with nothing but blanks and
// quote marks between the line's start and it.
FieldStart FieldEndingAt(std::string_view text, size_t colon, size_t noticeHeaderEnd)
{
    size_t name = colon;
    while (name > 0 && colon - name <= MaxFieldNameLength &&
           FieldNameCharacters[static_cast<unsigned char>(text[name - 1])])
        --name;
    if (name == colon || colon - name > MaxFieldNameLength || !FieldInitials[static_cast<unsigned char>(text[name])])
        return {};
    size_t lineStart = name;
    while (lineStart > 0 && IsQuotePrefix(text[lineStart - 1]))
        --lineStart;
    if (lineStart > 0 && text[lineStart - 1] != '\r' && text[lineStart - 1] != '\n')
        return {};
    const bool atLineStart = name == lineStart;
    return {RoleOfField(text.substr(name, colon - name), atLineStart && name < noticeHeaderEnd), atLineStart};
}

}  // namespace

// Every field starts with its name and a colon, so the text is searched for colons
// rather than read line by line (most lines hold none). Each blank run is walked back
// over by at most the one name that follows it, so the cost stays linear.
AddressRoles::AddressRoles(std::string_view text)
{
    named_.reserve(16);
    const size_t noticeHeaderEnd = EndOfFirstBlock(text);
    Lines lines(text);
    for (size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        const FieldStart field = FieldEndingAt(text, colon, noticeHeaderEnd);
        if (field.role == 0)
            continue;
        // A field at the start of its line continues on the folded lines after it (an
        // indented copy has no folds to tell from its other lines).
        auto [lineEnd, next] = lines.At(colon);
        while (field.atLineStart && next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            std::tie(lineEnd, next) = lines.At(next);
        const std::string_view value = text.substr(colon + 1, lineEnd - colon - 1);
        if (field.role != SenderRole || ReadsAsAddressList(value))
            AddAddresses(value, field.role);
        // The rest of the field's lines is its value.
        colon = lineEnd;
    }
    if (named_.size() > LinearLookUpLimit)
        std::sort(named_.begin(), named_.end(),
                  [](const Named &a, const Named &b) { return CompareIgnoringCase(a.address, b.address) < 0; });
}

// Each "@" with address characters on both sides is an address: the run of local-part
// characters before it, less the apostrophes it starts with, and the run of domain
// characters after it, less the dots it ends with (as the address search reads them).
void AddressRoles::AddAddresses(std::string_view value, uint8_t role)
{
    for (size_t at = value.find('@'); at != std::string_view::npos; at = value.find('@', at + 1)) {
        size_t begin = at;
        while (begin > 0 && InLocalPart(value[begin - 1]))
            --begin;
        while (begin < at && value[begin] == '\'')
            ++begin;
        size_t end = at + 1;
        while (end < value.size() && InDomain(value[end]))
            ++end;
        while (end > at + 1 && value[end - 1] == '.')
            --end;
        if (begin < at && end > at + 1)
            named_.push_back({value.substr(begin, end - begin), role});
    }
}

uint8_t AddressRoles::RolesOf(std::string_view address) const
{
    uint8_t roles = 0;
    if (named_.size() <= LinearLookUpLimit) {
        for (const Named &n : named_)
            if (CompareIgnoringCase(n.address, address) == 0)
                roles |= n.roles;
        return roles;
    }
    auto it = std::lower_bound(named_.begin(), named_.end(), address, [](const Named &n, std::string_view a) {
        return CompareIgnoringCase(n.address, a) < 0;
    });
    for (; it != named_.end() && CompareIgnoringCase(it->address, address) == 0; ++it)
        roles |= it->roles;
    return roles;
}

bool AddressRoles::RulesOut(std::string_view address) const
{
    const uint8_t roles = RolesOf(address);
    return (roles & (SenderRole | ListRole)) != 0 && (roles & FailedRole) == 0;
}

}  // namespace kelvane
