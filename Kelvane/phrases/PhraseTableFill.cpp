// Fills one phrase or keyword table from its constant entries (see PhraseTableFill.h).
#include "Kelvane/phrases/PhraseTableFill.h"

namespace kelvane {

void FillPhraseTable(PHRASETABLE& table, std::span<const std::string_view> entries)
{
    table.clear();
    table.resize(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index)
        table[index].assign(entries[index].data(), entries[index].size());
}

}  // namespace kelvane
