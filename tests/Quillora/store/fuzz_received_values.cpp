// Fuzz target: texts from received mail in the rules' records: a subject scanned for the
// tags of signed messages, and a data-field value inside an address pattern, which must
// match exactly its own bytes and nothing else.
#include "Quillora/store/DataFieldValues.h"
#include "Quillora/store/RulePattern.h"
#include "Quillora/store/SentMessages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> ids;
    const bool found = ExtractSentMessageIdsFromSubject(text, ids);
    if (found != !ids.empty())
        std::abort();
    for (const std::string& id : ids)
        if (id.find_first_not_of("0123456789") != std::string::npos || id.size() > text.size())
            std::abort();

    // The value as received mail would give it, inside a user's pattern.
    SetDataFieldValueSource([&text](std::string_view) { return text; });
    const CRulePattern pattern("$(Original-From)");
    const CRulePattern around("<$(Original-From)>*");
    if (!pattern.MatchesWhole(text) || pattern.MatchesWhole(text + "x") || !around.MatchesWhole("<" + text + ">>>"))
        std::abort();
    if (!text.empty() && pattern.MatchesWhole(text.substr(1)))
        std::abort();
    SetDataFieldValueSource({});
    return 0;
}
