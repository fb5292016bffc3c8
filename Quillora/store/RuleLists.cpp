// Word and address lists of rules (see RuleLists.h).
#include "Quillora/store/RuleLists.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/DataFieldValues.h"
#include "Quillora/store/RowsInPlace.h"

namespace {

// Tests an address against a rule's in-memory list, and loads and saves the one-column tables that
// keep such lists on disk. MatchAt compares the expanded entry as text or hands the raw entry to
// the pattern cache, which compiles it on first use. Read and Write are one template shared by
// both record types.
const CSTableColumnDef kWordColumns[] = {{kColumnText, 512, 0x200, ""}, {0, 0, 0, nullptr}};
const CSTableColumnDef kAddressColumns[] = {{kColumnText, 128, 0x200, ""}, {0, 0, 0, nullptr}};

std::string AsItStands(std::string_view value)
{
    return std::string(value);
}

}  // namespace

// ---- CAddressesInMem ----

bool CAddressesInMem::MatchAt(int index, const std::string& address, bool useRegex) const
{
    // The cache does no range check of its own, so a bad index must stop here; the sign is tested
    // before the cast.
    if (index < 0 || static_cast<size_t>(index) >= size())
        ThrowInvalidArgumentsError("rulelists", __LINE__);
    const size_t at = static_cast<size_t>(index);
    if (useRegex)
        return m_patterns.At(*this, at).MatchesWhole(address);
    // AsItStands inserts field values unquoted, because this result is compared as text and never
    // parsed as a pattern.
    return Platform::EqualsNoCase(ExpandEntryFields((*this)[at], AsItStands), address);
}

void CAddressesInMem::CheckPatterns() const
{
    m_patterns.CompileAll(*this);
}

// ---- list tables ----

const CSTableColumnDef* CRuleWordRecord::GetColumns()
{
    return kWordColumns;
}

const CSTableColumnDef* CRuleAddressRecord::GetColumns()
{
    return kAddressColumns;
}

template <class TRecord>
CStringArray CRuleListTable<TRecord>::Read()
{
    CStringArray entries;
    ForEachLiveRow(*this, [&entries](TRecord& record) { entries.push_back(record.GetText()); });
    return entries;
}

template <class TRecord>
void CRuleListTable<TRecord>::Write(const CStringArray& entries)
{
    SaveRowsInPlace(
        *this, static_cast<int>(entries.size()), [this] { return this->Add(); },
        [&](int row, int item) { this->GetAt(row).SetText(entries[static_cast<size_t>(item)]); });
}

// The header declares these instantiations extern and the bodies are here, so a further record
// type needs its own line.
template class CRuleListTable<CRuleWordRecord>;
template class CRuleListTable<CRuleAddressRecord>;
