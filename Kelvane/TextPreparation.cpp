// Normalisation of received mail before matching.
#include "Kelvane/TextPreparation.h"

#include "Kelvane/LowerCase.h"
#include "Kelvane/TextOps.h"

namespace kelvane {

std::string PrepareText(std::string_view message, std::string_view ignoreList)
{
    const std::string lowered = LowerCopy(message);
    const std::string_view all(lowered);
    constexpr std::string_view blankLine = "\r\n\r\n";
    const size_t split = FindText(all, blankLine);
    const std::string_view header = split == NotFound ? all : all.substr(0, split);
    const std::string_view body = split == NotFound ? std::string_view() : all.substr(split + blankLine.size());

    const std::string joinedBody = ReplaceAll(ReplaceAll(body, "?=\r\n", "?= \r\n"), "=\r\n", "");
    std::string text;
    text.reserve(header.size() + blankLine.size() + joinedBody.size());
    text.append(header).append(blankLine).append(joinedBody);

    text = ReplaceAll(text, "+aea-", "@");
    for (size_t start = 0;;) {
        const size_t bar = ignoreList.find('|', start);
        const std::string_view item =
            ignoreList.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (!item.empty())
            text = ReplaceAll(text, item, "");
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return ReplaceAll(text, "errors-to:", "");
}

}  // namespace kelvane
