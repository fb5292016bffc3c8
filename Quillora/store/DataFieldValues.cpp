// Data-field values of rule entries (see DataFieldValues.h).
#include "Quillora/store/DataFieldValues.h"

#include <cctype>
#include <cstdio>
#include <mutex>

namespace {

constexpr std::string_view kOpen = "$(";
constexpr char kClose = ')';

std::mutex g_sourceLock;
DataFieldValueSource g_source;

std::string FieldValue(std::string_view name)
{
    DataFieldValueSource source;
    {
        std::lock_guard<std::mutex> guard(g_sourceLock);
        source = g_source;
    }
    return source ? source(name) : std::string();
}

}  // namespace

void SetDataFieldValueSource(DataFieldValueSource source)
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_source = std::move(source);
}

bool HasDataFieldPlaceholder(std::string_view text)
{
    const size_t open = text.find(kOpen);
    return open != std::string_view::npos && text.find(kClose, open + kOpen.size()) != std::string_view::npos;
}

std::string ExpandEntryFields(std::string_view text, const std::function<std::string(std::string_view)>& quote)
{
    std::string expanded;
    size_t position = 0;
    for (;;) {
        const size_t open = text.find(kOpen, position);
        const size_t close = open == std::string_view::npos ? open : text.find(kClose, open + kOpen.size());
        if (close == std::string_view::npos) {
            expanded.append(text.substr(position));
            return expanded;
        }
        expanded.append(text.substr(position, open - position));
        const std::string_view name = text.substr(open + kOpen.size(), close - open - kOpen.size());
        expanded.append(quote(FieldValue(name)));
        position = close + 1;
    }
}

std::string QuoteAsPatternLiteral(std::string_view value)
{
    // Every byte that is not a letter or digit of ASCII is written as a hexadecimal
    // escape: a backslash alone is not enough, as "\<" and "\>" are word boundaries to
    // the regular-expression library. Letters, digits and bytes above ASCII stand for
    // themselves. The group keeps a quantifier that follows the placeholder applying to
    // the whole value, and an empty value still compiles where a quantifier follows.
    std::string quoted = "(?:";
    for (char c : value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !std::isalnum(byte)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x{%02X}", byte);
            quoted += escape;
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back(')');
    return quoted;
}
