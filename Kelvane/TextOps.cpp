// Exact text searches and replacements over byte strings.
#include "Kelvane/TextOps.h"

#include <cstring>

namespace kelvane {

// Searches, replaces and trims byte strings. Both replacers walk the hits of FindText from left to
// right, copying the gap before each hit and keeping in `done` the end of the last one. FindText
// returns offsets from the start of the haystack, not from `from`, so they can be used directly to
// cut the text. The trims return views into the caller's text, which must outlive them.
size_t FindText(std::string_view haystack, std::string_view needle, size_t from)
{
    // Has to come before the subtractions below, which are unsigned and would wrap around.
    if (from > haystack.size())
        return NotFound;
    if (needle.empty())
        return from < haystack.size() ? from : NotFound;
    // Also keeps an empty haystack (whose data may be null) away from memmem.
    if (haystack.size() - from < needle.size())
        return NotFound;
    const void *hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit == nullptr ? NotFound : static_cast<size_t>(static_cast<const char *>(hit) - haystack.data());
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    // An empty needle is found at `from` itself, so `done` would never advance and the loop would
    // not end.
    if (from.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    size_t done = 0;
    for (size_t hit = FindText(text, from); hit != NotFound; hit = FindText(text, from, done)) {
        result.append(text.substr(done, hit - done));
        result.append(to);
        done = hit + from.size();
    }
    result.append(text.substr(done));
    return result;
}

void ReplaceAllInPlace(std::string &text, std::string_view from, std::string_view to)
{
    if (from.empty() || to.size() > from.size())
        return;
    char *const buffer = text.data();
    // This view stays valid through the loop because the string is resized only after the last
    // search.
    const std::string_view original(buffer, text.size());
    size_t written = 0;
    size_t done = 0;
    // The search only reads at or after `done`, which nothing has overwritten yet.
    for (size_t hit = FindText(original, from); hit != NotFound; hit = FindText(original, from, done)) {
        // The gap may overlap its new place, hence memmove. With "+aea-" made "@", "+aea-x+aea-"
        // is written as "@", "x", "@" and cut from 11 bytes to 3.
        std::memmove(buffer + written, buffer + done, hit - done);
        written += hit - done;
        if (!to.empty())
            std::memcpy(buffer + written, to.data(), to.size());
        written += to.size();
        done = hit + from.size();
    }
    // Every hit moves `done` past a non-empty `from`, so 0 means that nothing was found.
    if (done == 0)
        return;
    std::memmove(buffer + written, buffer + done, text.size() - done);
    text.resize(written + text.size() - done);
}

namespace {
template <typename IsTrimmed>
std::string_view Trim(std::string_view text, IsTrimmed isTrimmed)
{
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}
}  // namespace

std::string_view TrimBlanks(std::string_view text)
{
    return Trim(text, [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view TrimSpaces(std::string_view text)
{
    return Trim(text, [](char c) { return c == ' '; });
}

bool IsBlank(std::string_view text)
{
    return TrimBlanks(text).empty();
}

}  // namespace kelvane
