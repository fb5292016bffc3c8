// Normalisation of received mail before matching. The prepared text is built in
// one buffer of its final size, copied from the message once; every later step
// edits that buffer in place, since none of them makes the text longer. A 16 MiB
// mail thus costs one copy, not one per step.
#include "Kelvane/TextPreparation.h"

#include "Kelvane/LowerCase.h"
#include "Kelvane/TextOps.h"

namespace kelvane {

namespace {

constexpr std::string_view BlankLine = "\r\n\r\n";
constexpr std::string_view SoftBreak = "=\r\n";
constexpr std::string_view EncodedWordEnd = "?=\r\n";

size_t CountOf(std::string_view text, std::string_view needle)
{
    size_t count = 0;
    for (size_t hit = FindText(text, needle); hit != NotFound; hit = FindText(text, needle, hit + needle.size()))
        ++count;
    return count;
}

// Appends the body with "?=" CR LF made "?= " CR LF and every other "=" CR LF
// deleted. That is the two left-to-right replacements one after the other: an
// "=" CR LF is the end of an encoded word exactly when a "?" stands before it,
// and neither replacement can make or break an occurrence of the other.
void AppendJoinedBody(std::string &text, std::string_view body)
{
    size_t done = 0;
    for (size_t hit = FindText(body, SoftBreak); hit != NotFound; hit = FindText(body, SoftBreak, done)) {
        text.append(body.substr(done, hit - done));
        if (hit > 0 && body[hit - 1] == '?')
            text.append("= \r\n");
        done = hit + SoftBreak.size();
    }
    text.append(body.substr(done));
}

}  // namespace

std::string PrepareText(std::string_view message, std::string_view ignoreList)
{
    // Lower-casing changes none of the bytes searched for before it is done.
    const size_t split = FindText(message, BlankLine);
    const std::string_view header = split == NotFound ? message : message.substr(0, split);
    const std::string_view body = split == NotFound ? std::string_view() : message.substr(split + BlankLine.size());

    std::string text;
    text.reserve(header.size() + BlankLine.size() + body.size() + CountOf(body, EncodedWordEnd));
    text.append(header).append(BlankLine);
    AppendJoinedBody(text, body);
    LowerInPlace(text);

    ReplaceAllInPlace(text, "+aea-", "@");
    for (size_t start = 0;;) {
        const size_t bar = ignoreList.find('|', start);
        const std::string_view item =
            ignoreList.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        ReplaceAllInPlace(text, item, "");
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    ReplaceAllInPlace(text, "errors-to:", "");
    return text;
}

}  // namespace kelvane
