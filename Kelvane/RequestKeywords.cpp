// Keyword tests for list requests.
#include "Kelvane/RequestKeywords.h"

#include "Kelvane/LowerCase.h"
#include "Kelvane/MessageAccessors.h"
#include "Kelvane/TextOps.h"

namespace kelvane {

namespace {
// Looks for any keyword of the table as a plain substring, first in the lower-cased subject and
// then in the body up to its first CR LF. A "|" in a keyword has no special meaning here.
bool HoldsKeyword(std::string_view haystack, const PHRASETABLE &keywords)
{
    for (const std::string &keyword : keywords)
        if (FindText(haystack, keyword) != NotFound)
            return true;
    return false;
}
}  // namespace

int32_t HasRequestKeyword(std::string_view text, const PHRASETABLE &keywords)
{
    if (HoldsKeyword(LowerCopy(GETMESSAGEHEADERSUBJECT(text)), keywords))
        return 1;
    // The body is searched as it stands, without lower-casing, so the caller must pass prepared
    // text.
    const std::string_view body = GETMESSAGEBODY(text);
    const size_t lineEnd = FindText(body, "\r\n");
    return HoldsKeyword(lineEnd == NotFound ? body : body.substr(0, lineEnd), keywords) ? 1 : 0;
}

}  // namespace kelvane
