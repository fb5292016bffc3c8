// Header and body accessors over raw mail text.
#include "Kelvane/MessageAccessors.h"

#include <vector>

#include "Kelvane/AddressPatterns.h"
#include "Kelvane/LowerCase.h"
#include "Kelvane/Pattern.h"
#include "Kelvane/TextOps.h"

namespace kelvane {

namespace {

// Cuts raw mail at the first blank line and picks single values out of either half with compiled
// patterns. Header lookups first build an unfolded copy of the header block, find one whole line
// in it and then extract an address, a quoted name or the text after the colon. No state is kept
// between calls except patterns compiled once in local statics, and a failed search at any stage
// ends in an empty string.
constexpr std::string_view BlankLine = "\r\n\r\n";

// The text of the first line of the header block that the pattern finds, without
// its CR LF; "" when there is none.
std::string FindLine(std::string_view header, const Pattern &linePattern)
{
    // The "." of the line patterns excludes CR but not LF, so a match runs up to the CR LF and a
    // bare LF does not end it.
    const Pattern::Match match = linePattern.Find(header);
    return match.Found() ? std::string(header.substr(match.position, match.length)) : std::string();
}

std::string FirstAddress(std::string_view text)
{
    const Pattern::Match match = EmailPattern().Find(text);
    return match.Found() ? std::string(text.substr(match.position, match.length)) : std::string();
}

std::string AddressOnLine(std::string_view message, const Pattern &linePattern)
{
    // Lowering happens before the address search, so the returned address is in small letters
    // whatever the mail used.
    return FirstAddress(LowerCopy(FindLine(GETMESSAGEHEADER(message), linePattern)));
}

std::string DisplayNameOnLine(std::string_view message, const Pattern &linePattern)
{
    // The greedy "+" reaches from the first quote to the last one on the line. It needs at least
    // one character, so an empty pair of quotes alone gives no name.
    static const Pattern quoted("\\q.+\\q");
    const std::string line = FindLine(GETMESSAGEHEADER(message), linePattern);
    const Pattern::Match match = quoted.Find(line);
    if (!match.Found())
        return {};
    return line.substr(match.position + 1, match.length - 2);
}

// Value after the colon of "<name>:.+$": the colon is always the third element
// from the end, whatever the name compiles to.
std::string FieldValue(std::string_view text, const std::string &pattern)
{
    const Pattern compiled(pattern);
    std::vector<size_t> ends;
    const Pattern::Match match = compiled.FindWithEnds(text, ends);
    if (!match.Found() || ends.size() < 3)
        return {};
    // An element's end is the offset just past it. For "Status: 5.1.1" the colon ends at 7 and the
    // match at 13, leaving " 5.1.1" to be trimmed.
    const size_t valueStart = ends[ends.size() - 3];
    return std::string(TrimBlanks(text.substr(valueStart, match.position + match.length - valueStart)));
}

const Pattern &ToLine()
{
    // The "^" anchor keeps the "to:" inside a "Reply-To:" line from matching.
    static const Pattern compiled("^to:.+$");
    return compiled;
}
const Pattern &FromLine()
{
    static const Pattern compiled("^from:.+$");
    return compiled;
}
const Pattern &ReplyToLine()
{
    static const Pattern compiled("^reply-to:.+$");
    return compiled;
}

}  // namespace

std::string GETMESSAGEHEADER(std::string_view message)
{
    const size_t end = FindText(message, BlankLine);
    const std::string_view block = end == NotFound ? message : message.substr(0, end);
    // Unfolding must come before any line search, because the line patterns stop at the first CR
    // LF and would lose the continuation lines.
    std::string header = ReplaceAll(ReplaceAll(block, "\r\n\t", " "), "\r\n ", " ");
    // The cut removed the last header line's own CR LF together with the blank line; this puts it
    // back.
    header += "\r\n";
    return header;
}

std::string_view GETMESSAGEBODY(std::string_view message)
{
    const size_t end = FindText(message, BlankLine);
    // The result is a view into the caller's message and must not outlive it.
    return end == NotFound ? std::string_view() : message.substr(end + BlankLine.size());
}

std::string GETMESSAGEHEADERTO(std::string_view message)
{
    std::string address = AddressOnLine(message, ToLine());
    if (!IsBlank(address))
        return address;
    // A Received: line names the recipient after "for".
    static const Pattern forBracketed("for[ $]+<" + std::string(EMAILPATTERN) + ">");
    static const Pattern forPlain("for[ $]+" + std::string(EMAILPATTERN));
    const std::string header = GETMESSAGEHEADER(message);
    // The bracketed form is tried over the whole header first, so it wins even where a plain "for"
    // stands earlier. Only the first match of each form is examined.
    for (const Pattern *fallback : {&forBracketed, &forPlain}) {
        const Pattern::Match match = fallback->Find(header);
        if (match.Found()) {
            address = FirstAddress(LowerCopy(std::string_view(header).substr(match.position, match.length)));
            if (!IsBlank(address))
                return address;
        }
    }
    return address;
}

std::string GETMESSAGEHEADERFROM(std::string_view message)
{
    return AddressOnLine(message, FromLine());
}

std::string GETMESSAGEHEADERREPLYTOADDRESS(std::string_view message)
{
    return AddressOnLine(message, ReplyToLine());
}

std::string GETMESSAGEHEADERTOFRIENDLYNAME(std::string_view message)
{
    return DisplayNameOnLine(message, ToLine());
}

std::string GETMESSAGEHEADERFROMFRIENDLYNAME(std::string_view message)
{
    return DisplayNameOnLine(message, FromLine());
}

std::string GETMESSAGEHEADERREPLYTOFRIENDLYNAME(std::string_view message)
{
    return DisplayNameOnLine(message, ReplyToLine());
}

std::string GETMESSAGEHEADERSUBJECT(std::string_view message)
{
    static const Pattern subjectLine("^subject:.+$");
    const std::string line = FindLine(GETMESSAGEHEADER(message), subjectLine);
    // "subject:" has 8 characters, so "Subject: Hi" leaves " Hi", trimmed to "Hi". The size test
    // also covers the empty line returned when nothing matched.
    return line.size() <= 8 ? std::string() : std::string(TrimBlanks(std::string_view(line).substr(8)));
}

std::string GETMESSAGEHEADERCUSTOM(std::string_view message, std::string_view name)
{
    std::string pattern = "^";
    pattern.append(name).append(":.+$");
    return FieldValue(GETMESSAGEHEADER(message), pattern);
}

std::string ORIGGETMESSAGEHEADERCUSTOM(std::string_view message, std::string_view name)
{
    // Without "^" the name may stand anywhere in a body line, so indented or prefixed quotes
    // match, and so does the tail of a longer field name. The body is not unfolded, so only the
    // field's first line is returned.
    std::string pattern(name);
    pattern.append(":.+$");
    return FieldValue(GETMESSAGEBODY(message), pattern);
}

}  // namespace kelvane
