// Display-name encoding and decoding of address lists; see AddressHeaderEncoding.h.
#include "Quillora/Shared/Mime/AddressHeaderEncoding.h"

#include "Quillora/Shared/Mime/EncodedWords.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/AddressList.h"

#include <algorithm>
#include <vector>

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

using PhraseEncoder = std::string (*)(std::string_view);

// A display name that needs encoding. A quoted name is encoded without its quotes when
// the unquoted text reads the same; otherwise the quotes go into the word too, so the
// decoded value still parses as the same address.
std::string EncodeDisplayName(std::string_view name, PhraseEncoder encode = EncodeHeaderPhrase)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string inner;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
            if (name[i] == '\\' && i + 2 < name.size())
                ++i;
            inner.push_back(name[i]);
        }
        if (!HasAddressSpecials(inner))
            return encode(inner);
    }
    return encode(name);
}

// The longest run of characters without a blank that a header line can still be folded
// around; a display name with a longer one is written as encoded words on lines of their own.
constexpr size_t kLongestFoldableRun = 900;

bool HasUnfoldableRun(std::string_view text)
{
    size_t run = 0;
    for (char c : text) {
        run = IsBlank(c) ? 0 : run + 1;
        if (run > kLongestFoldableRun)
            return true;
    }
    return false;
}

using NameWriter = std::string (*)(std::string_view);

// A display name (or comment) of a value being set: one encoded word when it needs one.
std::string EncodeNameIfNeeded(std::string_view core)
{
    return HeaderValueNeedsEncoding(core) ? EncodeDisplayName(core) : std::string(core);
}

// A stored display name (or comment) as it stands, or, when no blank in it lets its line
// be folded, as encoded words on lines of their own: its own words decoded first, so
// that none is encoded twice.
std::string FoldLongName(std::string_view core)
{
    if (!HasUnfoldableRun(core))
        return std::string(core);
    return EncodeDisplayName(DecodeHeaderValue(core), EncodeHeaderPhraseOnFoldedLines);
}

// Writes the core of text[begin, end) through `write` (its leading and trailing blanks
// stay outside).
void AppendEncodedSpan(std::string_view text, size_t begin, size_t end, std::string &out, NameWriter write)
{
    size_t coreBegin = begin, coreEnd = end;
    while (coreBegin < coreEnd && IsBlank(text[coreBegin]))
        ++coreBegin;
    while (coreEnd > coreBegin && IsBlank(text[coreEnd - 1]))
        --coreEnd;
    out.append(text.substr(begin, coreBegin - begin));
    out.append(write(text.substr(coreBegin, coreEnd - coreBegin)));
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

void AppendEncodedItem(std::string_view item, std::string &out, NameWriter write)
{
    const size_t angle = FindOutsideQuotes(item, '<');
    if (angle != std::string_view::npos) {
        // Display name <address>: the name only.
        AppendEncodedSpan(item, 0, angle, out, write);
        out.append(item.substr(angle));
        return;
    }
    const size_t open = FindOutsideQuotes(item, '(');
    const size_t close = open == std::string_view::npos ? open : item.find(')', open + 1);
    if (close != std::string_view::npos) {
        // address (Comment): the comment's text only.
        out.append(item.substr(0, open + 1));
        AppendEncodedSpan(item, open + 1, close, out, write);
        out.append(item.substr(close));
        return;
    }
    out.append(item); // a bare address: nothing that may be encoded
}

// The list with the names of its items written by `write` (items for which `wanted` is
// false stay as they are), the separators kept.
std::string RewriteNames(std::string_view list, bool (*wanted)(std::string_view), NameWriter write)
{
    std::string result;
    result.reserve(list.size() * 2);
    int start = 0;
    std::string item;
    while (start >= 0 && static_cast<size_t>(start) < list.size()) {
        const int next = NextAddressListItem(list, start, &item);
        if (next < 0)
            break;
        if (wanted(item))
            AppendEncodedItem(item, result, write);
        else
            result.append(item);
        const size_t separator = static_cast<size_t>(start) + item.size();
        if (separator < list.size())
            result.push_back(list[separator]);
        start = next;
    }
    return result;
}

} // namespace

std::string EncodeAddressListDisplayNames(std::string_view list)
{
    if (!HeaderValueNeedsEncoding(list))
        return std::string(list);
    return RewriteNames(list, HeaderValueNeedsEncoding, EncodeNameIfNeeded);
}

std::string FoldAddressListLongNames(std::string_view storedList)
{
    const std::string list = UnfoldHeaderValue(storedList);
    return RewriteNames(list, HasUnfoldableRun, FoldLongName);
}

namespace {

bool IsHeaderWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool HasListSpecials(std::string_view text)
{
    return text.find_first_of("()<>[]:;@\\,\"") != std::string_view::npos;
}

bool IsWordAt(std::string_view value, size_t at, size_t &end)
{
    std::string charset, encodedText;
    char encoding = 0;
    return value.compare(at, 2, "=?") == 0 && ParseEncodedWord(value, at, end, charset, encoding, encodedText);
}

// Encoded words that follow one another with nothing or only white space between them:
// one text when decoded (DecodeHeaderValue drops that white space).
struct WordRun
{
    enum Place
    {
        Name,         // outside quotes and angle brackets: a display name or a comment
        InsideQuotes, // within a quoted name
        InsideAngle,  // from a "<" to its ">": part of an address, never decoded
    };
    size_t begin;
    size_t end;
    Place place;
};

// Every run of words, in order, with where it stands. A word is taken whole wherever it
// stands, so no character of it (a quote, a comma) counts for the list. The quote and
// angle-bracket state is the one NextAddressListItem and the address parser see: a "<"
// counts also inside quotes, as the parser may take it for the start of an address.
std::vector<WordRun> FindWordRuns(std::string_view value)
{
    std::vector<WordRun> runs;
    bool quoted = false, inAngle = false;
    size_t i = 0;
    while (i < value.size()) {
        size_t end = 0;
        if (value[i] == '=' && IsWordAt(value, i, end)) {
            size_t runEnd = end;
            for (;;) {
                size_t next = runEnd;
                while (next < value.size() && IsHeaderWhiteSpace(value[next]))
                    ++next;
                if (next >= value.size() || !IsWordAt(value, next, end))
                    break;
                runEnd = end;
            }
            const WordRun::Place place = inAngle  ? WordRun::InsideAngle
                                         : quoted ? WordRun::InsideQuotes
                                                  : WordRun::Name;
            runs.push_back({i, runEnd, place});
            i = runEnd;
            continue;
        }
        const char c = value[i++];
        if (c == '"')
            quoted = !quoted;
        else if (c == '<')
            inAngle = true;
        else if (c == '>' || (!quoted && (c == ',' || c == ';')))
            inAngle = false;
    }
    return runs;
}

// Decoded text inside a quoted string: the characters that would end the string, escape
// its end or be taken for an address's bracket become look-alikes.
void AppendQuotable(std::string_view text, std::string &out)
{
    for (char c : text) {
        switch (c) {
        case '"':
            out.push_back('\'');
            break;
        case '\\':
            out.push_back('/');
            break;
        case '<':
            out.append("\xE2\x80\xB9"); // U+2039
            break;
        case '>':
            out.append("\xE2\x80\xBA"); // U+203A
            break;
        default:
            out.push_back(c);
        }
    }
}

// A decoded run standing as a name. Our own encoder puts a name's quotes inside the word
// when the name needs them, so a decoded text that is one quoted string is unwrapped
// first: quoting it again would change it on every pass.
void AppendDecodedName(std::string_view decoded, bool plainAllowed, std::string &out)
{
    if (plainAllowed && !HasListSpecials(decoded)) {
        out.append(decoded);
        return;
    }
    std::string inner;
    if (decoded.size() >= 2 && decoded.front() == '"' && decoded.back() == '"') {
        for (size_t i = 1; i + 1 < decoded.size(); ++i) {
            if (decoded[i] == '\\' && i + 2 < decoded.size())
                ++i;
            inner.push_back(decoded[i]);
        }
        decoded = inner;
    }
    out.push_back('"');
    AppendQuotable(decoded, out);
    out.push_back('"');
}

// The raw text of a run with the list's punctuation in it made "_": it splits and
// parses as the plain words that the run is.
void AppendNeutralRun(std::string_view run, std::string &out)
{
    for (char c : run)
        out.push_back(HasListSpecials(std::string_view(&c, 1)) ? '_' : c);
}

// The item [begin, end) of value written with its runs decoded, or with all of them
// neutral. Runs inside angle brackets are always neutral. Without an angle bracket the
// item is a bare address, whose own place takes no unquoted decoded text; its comments
// do.
std::string WriteItem(std::string_view value, size_t begin, size_t end, const WordRun *runs, size_t runCount,
                      bool decode, bool hasAngle)
{
    std::string out;
    out.reserve(end - begin + 16);
    bool quoted = false;
    int commentDepth = 0;
    size_t next = 0;
    for (size_t i = begin; i < end;) {
        if (next < runCount && runs[next].begin == i) {
            const WordRun &run = runs[next++];
            const std::string_view raw = value.substr(run.begin, run.end - run.begin);
            if (!decode || run.place == WordRun::InsideAngle)
                AppendNeutralRun(raw, out);
            else if (run.place == WordRun::InsideQuotes)
                AppendQuotable(DecodeHeaderValue(raw), out);
            else
                AppendDecodedName(DecodeHeaderValue(raw), hasAngle || commentDepth > 0, out);
            i = run.end;
            continue;
        }
        const char c = value[i++];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++commentDepth;
        else if (!quoted && c == ')' && commentDepth > 0)
            --commentDepth;
        out.push_back(c);
    }
    return out;
}

size_t CountQuotes(std::string_view text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '"'));
}

// The decoded item stands for the received one: it is one item, leaves the quote state
// for the next item as it was, and gives the same address.
bool ReadsAsTheSameItem(const std::string &decoded, const std::string &neutral)
{
    std::string item;
    return NextAddressListItem(decoded, 0, &item) == static_cast<int>(decoded.size()) &&
           item.size() == decoded.size() && CountQuotes(decoded) % 2 == CountQuotes(neutral) % 2 &&
           GetEmailAddress(decoded) == GetEmailAddress(neutral);
}

} // namespace

std::string DecodeAddressListValue(std::string_view value)
{
    if (value.find("=?") == std::string_view::npos)
        return std::string(value);
    const std::vector<WordRun> runs = FindWordRuns(value);
    if (runs.empty())
        return std::string(value);

    // The list as it splits: every run stands as one plain word.
    std::string masked(value);
    for (const WordRun &run : runs)
        std::fill(masked.begin() + static_cast<std::ptrdiff_t>(run.begin),
                  masked.begin() + static_cast<std::ptrdiff_t>(run.end), 'w');

    std::string result;
    result.reserve(value.size() + 16);
    size_t firstRun = 0;
    int start = 0;
    std::string item;
    while (start >= 0 && static_cast<size_t>(start) < masked.size()) {
        const int next = NextAddressListItem(masked, start, &item);
        if (next < 0)
            break;
        const size_t itemBegin = static_cast<size_t>(start);
        const size_t itemEnd = itemBegin + item.size();
        size_t runCount = 0;
        while (firstRun + runCount < runs.size() && runs[firstRun + runCount].begin < itemEnd)
            ++runCount;
        if (runCount == 0) {
            result.append(value.substr(itemBegin, itemEnd - itemBegin));
        } else {
            const bool hasAngle = FindOutsideQuotes(item, '<') != std::string_view::npos;
            const WordRun *itemRuns = runs.data() + firstRun;
            const std::string neutral = WriteItem(value, itemBegin, itemEnd, itemRuns, runCount, false, hasAngle);
            const std::string decoded = WriteItem(value, itemBegin, itemEnd, itemRuns, runCount, true, hasAngle);
            // The address parsers have corners (a quote escaped for one and not for
            // another); where the decoded names would read differently there, the item
            // keeps its words neutral rather than risk an address it never held.
            result.append(ReadsAsTheSameItem(decoded, neutral) ? decoded : neutral);
        }
        firstRun += runCount;
        if (itemEnd < value.size())
            result.push_back(value[itemEnd]);
        start = next;
    }
    return result;
}
