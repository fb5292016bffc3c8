// Word and address lists of rules (see RuleLists.h).
#include "Quillora/store/RuleLists.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/DataFieldValues.h"
#include "Quillora/store/RowsInPlace.h"
#include "Quillora/store/RulePattern.h"
#include "Quillora/store/StoreServices.h"

namespace {

const CSTableColumnDef kWordColumns[] = {{kColumnText, 512, 0x200, ""}, {0, 0, 0, nullptr}};
const CSTableColumnDef kAddressColumns[] = {{kColumnText, 128, 0x200, ""}, {0, 0, 0, nullptr}};

std::string AsItStands(std::string_view value)
{
    return std::string(value);
}

}  // namespace

// ---- CAddressesInMem ----

CAddressesInMem& CAddressesInMem::operator=(const CAddressesInMem& other)
{
    if (this == &other)
        return *this;
    CStringArray::operator=(other);
    Switch = other.Switch;
    m_patterns.clear();
    return *this;
}

CAddressesInMem::~CAddressesInMem() = default;

const CRulePattern& CAddressesInMem::PatternAt(size_t index) const
{
    if (m_patterns.size() != size())
        m_patterns.resize(size());
    std::shared_ptr<const CRulePattern>& pattern = m_patterns[index];
    // The entries are a plain array that callers change freely: a cached pattern serves
    // only while its entry still has the text it was compiled from.
    if (!pattern || pattern->GetSource() != (*this)[index])
        pattern = std::make_shared<const CRulePattern>((*this)[index]);
    return *pattern;
}

bool CAddressesInMem::MatchAt(int index, const std::string& address, bool useRegex) const
{
    if (index < 0 || static_cast<size_t>(index) >= size())
        ThrowInvalidArgumentsError("rulelists", __LINE__);
    const size_t at = static_cast<size_t>(index);
    if (useRegex)
        return PatternAt(at).MatchesWhole(address);
    return Platform::EqualsNoCase(ExpandEntryFields((*this)[at], AsItStands), address);
}

void CAddressesInMem::CheckPatterns() const
{
    for (size_t i = 0; i < size(); ++i)
        (void)PatternAt(i);
}

void CheckListPatterns(const CStringArray& entries)
{
    for (const std::string& entry : entries)
        CRulePattern check(entry);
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
    Platform::NamedMutexLock lock(this->m_mutex);
    CStringArray entries;
    const int count = this->GetCount();
    for (int row = 0; row < count; ++row) {
        TRecord record = this->GetAt(row);
        if (!record.IsDeleted())
            entries.push_back(record.GetText());
    }
    return entries;
}

template <class TRecord>
void CRuleListTable<TRecord>::Write(const CStringArray& entries)
{
    SaveRowsInPlace(
        *this, static_cast<int>(entries.size()), [this] { return this->Add(); },
        [&](int row, int item) { this->GetAt(row).SetText(entries[static_cast<size_t>(item)]); });
}

template class CRuleListTable<CRuleWordRecord>;
template class CRuleListTable<CRuleAddressRecord>;
