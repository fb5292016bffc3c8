// Reference phrase matcher: one full-text search per part.
#include "Kelvane/LiteralPhraseMatcher.h"

#include "Kelvane/TextOps.h"

namespace kelvane {

PhraseHit FindPhraseLiteral(const PHRASETABLE &table, std::string_view text)
{
    for (size_t index = 0; index < table.size(); ++index) {
        const std::string_view phrase(table[index]);
        int32_t firstPosition = 0;
        bool allFound = true;
        size_t partStart = 0;
        for (bool firstPart = true;; firstPart = false) {
            const size_t bar = phrase.find('|', partStart);
            const std::string_view part =
                phrase.substr(partStart, bar == std::string_view::npos ? std::string_view::npos : bar - partStart);
            // An empty part is found at position 1 of any text that is not empty.
            const size_t hit = FindText(text, part);
            if (hit == NotFound) {
                allFound = false;
                break;
            }
            if (firstPart)
                firstPosition = static_cast<int32_t>(hit + 1);
            if (bar == std::string_view::npos)
                break;
            partStart = bar + 1;
        }
        if (allFound)
            return {firstPosition, index};
    }
    return {};
}

}  // namespace kelvane
