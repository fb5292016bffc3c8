// Building and spotting data-field placeholders.
#include "Quillora/Shared/Mime/DataFieldPlaceholders.h"

#include "Platform/StringTable.h"

// Puts a name, given as text or by its string-table number, between the placeholder marks, and
// tests a text for those marks.
std::string MakeDataFieldPlaceholder(std::string_view name)
{
    std::string placeholder;
    placeholder.reserve(name.size() + kDataFieldOpen.size() + kDataFieldClose.size());
    placeholder.append(kDataFieldOpen).append(name).append(kDataFieldClose);
    return placeholder;
}

std::string MakeDataFieldPlaceholderById(uint32_t stringId)
{
    return MakeDataFieldPlaceholder(LoadResourceString(stringId));
}

bool ContainsDataField(std::string_view text)
{
    const size_t open = text.find(kDataFieldOpen);
    const size_t close = text.find(kDataFieldClose);
    // Only the first of each mark counts: ") $(x)" gives false, with ")" at 0 and "$(" at 2.
    return open != std::string_view::npos && close != std::string_view::npos && close > open;
}
