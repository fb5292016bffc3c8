// CUidlStore: the received-message identifier store (see UidlStore.h).
#include "Quillora/store/UidlStore.h"

#include <sodium.h>
#include <unistd.h>

#include "Quillora/Shared/Utility/FileUtilities.h"

namespace {

const CSTableColumnDef kUidlColumns[] = {
    {kColumnText, 80, 512, ""},
    {kColumnText, 64, 512, ""},
    {0, 0, 0, nullptr},
};

constexpr size_t kDigestBytes = 16;
constexpr size_t kDigestPrefix = kUidlStoredLength - 1 - 2 * kDigestBytes;  // 47

CSharedPointer<CSTable> OpenUidlTable(const std::string& path, bool readOnly)
{
    return OpenSharedTable(path, kUidlColumns, readOnly);
}

}  // namespace

std::string StoredUidlForm(const std::string& uid)
{
    if (uid.size() <= kUidlStoredLength)
        return uid;
    unsigned char digest[kDigestBytes];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(uid.data()), uid.size(), nullptr,
                       0);
    static const char kHex[] = "0123456789abcdef";
    std::string stored = uid.substr(0, kDigestPrefix);
    stored.push_back('#');
    for (unsigned char byte : digest) {
        stored.push_back(kHex[byte >> 4]);
        stored.push_back(kHex[byte & 15]);
    }
    return stored;
}

const CSTableColumnDef* CUidlRecord::GetColumns()
{
    return kUidlColumns;
}

void CUidlRecord::SetUidl(const std::string& uid)
{
    SetKey(kUidlColumn, StoredUidlForm(uid));
}

void CUidlRecord::Reset()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetUidl({});
    SetString(kUidlSpareColumn, {});
}

CUidlStore::CUidlStore(const std::string& path, bool readOnly) : CSSArrayBase(OpenUidlTable(path, readOnly), kUidlColumns)
{
    Platform::NamedMutexLock lock(m_mutex);
    m_index = CSharedPointer<CUidlsByID>(new CUidlsByID(m_table, path + ".IDX"));
    // Out of the registry, and clear of a flag that another thread's InvalidateAll may
    // have set while the table was being opened: nothing would ever clear it again.
    UnregisterValidation(m_table.Get());
    m_table->Validate();
}

CUidlStore::CUidlStore(const CUidlStore& other) : CSSArrayBase(other)
{
    Platform::NamedMutexLock lock(m_mutex);
    m_index = other.m_index;
}

CUidlStore::~CUidlStore()
{
    Platform::NamedMutexLock lock(m_mutex);
    m_index = CSharedPointer<CUidlsByID>();
}

bool CUidlStore::Contains(const std::string& uid)
{
    Platform::NamedMutexLock lock(m_mutex);
    std::vector<int> records;
    m_index->FindAll(StoredUidlForm(uid), records);
    return !records.empty();
}

int CUidlStore::Add()
{
    Platform::NamedMutexLock lock(m_mutex);
    // As every indexed table's add: a row whose entry finds no room (a full disk) goes
    // again as a deleted record rather than stay live where no look-up finds it.
    CSTable::CGuardHold hold(*m_table.operator->());
    return AppendFilled(
        [this](int record) {
            m_index->ExpectNewRecord(record);
            GetAt(record).Reset();
            m_index->ListNewRecord();
        },
        [this](int record) {
            m_index->ExpectNewRecord(-1);
            m_index->Remove(record);
        });
}

CUidlRecord CUidlStore::GetAt(int record)
{
    return CUidlRecord(m_table, record, m_mutexName, this, m_index);
}

int CUidlStore::Pack()
{
    Platform::NamedMutexLock lock(m_mutex);
    const int removed = m_table->Pack();
    // Packing renumbers the records behind a removed one; with none removed the index
    // still stands.
    if (removed > 0)
        m_index->Rebuild();
    return removed;
}

std::unordered_set<std::string> ReadKnownUidls(const std::string& path)
{
    std::unordered_set<std::string> known;
    // A store that may be there but cannot be looked at knows what it knows: that throws.
    if (!IsPathThere(path))
        return known;
    CUidlStore store(path, true);
    for (int row = 0; row < store.GetCount(); ++row) {
        CUidlRecord record = store.GetAt(row);
        if (!record.IsDeleted() && !record.GetUidl().empty())
            known.insert(record.GetUidl());
    }
    return known;
}
