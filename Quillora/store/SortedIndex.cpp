// Sorted record indexes on file and in memory (see SortedIndex.h).
#include "Quillora/store/SortedIndex.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/OpenFiles.h"
#include "Quillora/store/PerFileObjects.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/StoreServices.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

CSTable& TableOf(CSharedPointer<CSTable>& table)
{
    return *table.operator->();
}

std::string ReadKey(CSTable& table, int keyColumn, int record)
{
    table.SetCurrent(record);
    return table.GetString(keyColumn);
}

bool IsLive(CSTable& table, int record)
{
    table.SetCurrent(record);
    return !table.IsDeleted();
}

// The largest table whose keys a search on file reads through the mapping. Its pages are
// touched by a few hundred searches and stay mapped, so a key costs no system call. In a
// larger table a search's deep probes land on pages not touched before, and the first
// touch of a page of a mapping (a fault, and on a virtual machine the host's own page
// tables too) costs several times a read call: at a million rows (1 GB) a look-up that
// read every key through the mapping took 50-140 us at the median and 0.6-3 ms at the
// 99th percentile, one that read them through read calls 60 / 100-140 us.
constexpr size_t kMappedKeysTableBytes = 32u << 20;

// The keys and status bytes of a table's records, read through the table file's mapping
// while there is one (no system call per key), else through the table. The validation
// guard is the caller's: every operation reads the record count through the table first.
//
// One object serves one search, during which nothing writes the table (every operation
// runs under the table mutex and writes only after its searches). So a record read
// through the table once is kept for the rest of the search: its key and status are read
// together in one call, and the walk over the place found, which reads the keys the
// search's last probes and its check of that place read already, costs no second call.
class CKeys {
public:
    // mappedUpTo: a table file longer than this is read through the table.
    CKeys(CSTable& table, int keyColumn, CFileMapping* mapping, size_t mappedUpTo = SIZE_MAX)
        : m_table(table), m_keyColumn(keyColumn), m_records(table.GetRecordCount())
    {
        const CSTableColumn* column = table.GetColumnLayout(keyColumn);
        if (!column || column->type != kColumnText)
            return;
        m_recordSize = static_cast<size_t>(table.GetRecordSize());
        m_offset = static_cast<size_t>(column->offset);
        m_width = static_cast<size_t>(column->width);
        // A large table is not looked at through its mapping at all: deciding that from
        // the record count the search reads anyway saves a look at the file.
        if (!mapping || static_cast<size_t>(std::max(m_records, 0)) * m_recordSize > mappedUpTo)
            return;
        m_view.emplace(*mapping);
        if (m_view->Length() > mappedUpTo) {
            m_view.reset();
            return;
        }
        m_data = m_view->Data();
        m_length = m_view->Length();
    }

    // The table's records when the search began.
    int Records() const { return m_records; }
    // Whether the keys are read through the table file's mapping (no system call each).
    bool Mapped() const { return m_data != nullptr; }

    // Every record's key into memo, in one pass over the table (see CSearchMemo).
    void LoadAllInto(CSearchMemo& memo)
    {
        if (m_width == 0) {
            memo.fullLoadFailed = true;  // not a text key
            return;
        }
        std::vector<char> text;
        std::vector<uint32_t> at{0};
        at.reserve(static_cast<size_t>(std::max(m_records, 0)) + 1);
        bool fits = true;
        m_table.ScanRecords([&](int, const uint8_t* record) {
            const char* key = reinterpret_cast<const char*>(record + m_offset);
            text.insert(text.end(), key, key + strnlen(key, m_width));
            if (text.size() > CSearchMemo::kMaxFullBytes) {
                fits = false;
                return false;
            }
            at.push_back(static_cast<uint32_t>(text.size()));
            return true;
        });
        if (!fits) {
            memo.fullLoadFailed = true;
            return;
        }
        memo.allText = std::move(text);
        memo.allAt = std::move(at);
        memo.allStale.assign(memo.allAt.size() - 1, false);
        // The keys kept one by one are in the full form now, or are of records after it.
        const auto loaded = static_cast<int32_t>(memo.allStale.size());
        std::erase_if(memo.keys, [loaded](const auto& kept) { return kept.first < loaded; });
    }

    std::string Key(int record)
    {
        if (const uint8_t* bytes = Record(record)) {
            const char* text = reinterpret_cast<const char*>(bytes + m_offset);
            return std::string(text, strnlen(text, m_width));
        }
        if (const CReadRecord* read = ReadAlone(record))
            return read->key;
        return ReadKey(m_table, m_keyColumn, record);
    }

    bool Live(int record)
    {
        if (const uint8_t* bytes = Record(record))
            return bytes[0] != 'Y';
        if (const CReadRecord* read = ReadAlone(record))
            return read->live;
        return IsLive(m_table, record);
    }

private:
    struct CReadRecord {
        int record;
        bool live;
        std::string key;
    };
    // The records a search reads: its probes below the kept ones, the check of the place
    // found and the walk from there. A walk over very many equal keys reads on uncached.
    static constexpr size_t kReadRecordsKept = 64;
    // The key and status read at the front of a record.
    static constexpr size_t kFrontBytes = 1024;

    // A whole record inside the mapped file, or nothing (then the table reads it, and a
    // record past its end is the table's short read).
    const uint8_t* Record(int record) const
    {
        if (!m_data || record < 0 || (static_cast<size_t>(record) + 1) * m_recordSize > m_length)
            return nullptr;
        return m_data + static_cast<size_t>(record) * m_recordSize;
    }

    // Without a mapping a text key is read alone, with the status byte in front of it when
    // the column starts near the front of the record (a search probes many records and
    // needs nothing else of them); nothing for a record the file does not hold whole,
    // which is the table's to answer.
    const CReadRecord* ReadAlone(int record)
    {
        if (m_width == 0)
            return nullptr;
        for (const CReadRecord& read : m_read)
            if (read.record == record)
                return &read;
        const bool withStatus = m_offset + m_width <= kFrontBytes;
        const size_t from = withStatus ? 0 : m_offset;
        m_bytes.resize(m_offset + m_width - from);
        if (!m_table.ReadRecordBytes(record, static_cast<int>(from), m_bytes.data(), m_bytes.size()))
            return nullptr;
        const char* text = m_bytes.data() + (m_offset - from);
        CReadRecord read{record, withStatus ? m_bytes[0] != 'Y' : IsLive(m_table, record),
                         std::string(text, strnlen(text, m_width))};
        if (m_read.size() >= kReadRecordsKept) {
            m_unkept = std::move(read);
            return &m_unkept;
        }
        m_read.push_back(std::move(read));
        return &m_read.back();
    }

    CSTable& m_table;
    int m_keyColumn;
    int m_records;
    std::optional<CFileMapping::CView> m_view;
    const uint8_t* m_data = nullptr;
    size_t m_length = 0;
    size_t m_recordSize = 0;
    size_t m_offset = 0;
    size_t m_width = 0;
    std::vector<char> m_bytes;        // a record's front, read alone
    std::vector<CReadRecord> m_read;  // read through the table during this search
    CReadRecord m_unkept;             // the last one read past kReadRecordsKept
};

int32_t EntryAt(const uint8_t* view, int i)
{
    int32_t value;
    std::memcpy(&value, view + static_cast<size_t>(i) * 4, 4);
    return value;
}

// Met by a search: an entry that names no record of the table, or two keys out of order.
// Such an index never answers: it is rebuilt from the table first (RunRepaired).
struct CDamagedIndex {};

// The entries as a search reads them: one that names no record of the table is damage,
// never a key read past the end of the table.
template <class Entries>
auto CheckedEntries(Entries at, int records)
{
    return [at, records](int i) {
        const int32_t entry = at(i);
        if (entry < 0 || entry >= records)
            throw CDamagedIndex{};
        return entry;
    };
}

// Runs step; when it meets damage, rebuild puts the index right from the table and step
// runs once more, on entries that are now right.
template <class Step, class Rebuild>
void RunRepaired(Step step, Rebuild rebuild)
{
    try {
        step(false);
        return;
    } catch (const CDamagedIndex&) {
    }
    rebuild();
    try {
        step(true);
    } catch (const CDamagedIndex&) {
        ThrowInternalError("SSIndex", __LINE__);
    }
}

// The first position whose key is not less than key.
template <class Entries>
int LowerBoundOf(CKeys& keys, IndexKeyLess less, int count, const std::string& key, Entries at)
{
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (less(keys.Key(at(middle)), key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Walks on from `first`, the lower bound of key, gathering each equal key whose record is
// live. One differing entry is skipped; meeting a second one stops the walk. Keys found
// out of order along the way mean the index is damaged.
template <class Entries>
void CollectMatches(CKeys& keys, IndexKeyLess less, int count, const std::string& key, Entries at, int first,
                    std::vector<int>& records)
{
    bool differingSeen = false;
    std::string previous;
    for (int i = first; i < count; ++i) {
        const int record = at(i);
        std::string recordKey = keys.Key(record);
        if (i > first && less(recordKey, previous))
            throw CDamagedIndex{};
        if (IndexKeysEqual(less, recordKey, key)) {
            if (keys.Live(record))
                records.push_back(record);
        } else if (differingSeen) {
            break;
        } else {
            differingSeen = true;
        }
        previous = std::move(recordKey);
    }
}

// The lower bound of key among the entries of the index file, with the keys that earlier
// searches met (memo, see SortedIndex.h). A kept key is the key its record had when it
// was read; the place found is checked with the keys on both sides of it, read afresh. A
// kept key that went stale behind the index (a write to the key column that did not go
// through it) costs a search without them, never a wrong place: with the entries in key
// order, one place only has a lesser key before it and none after it.
template <class Entries>
int LowerBoundWithMemo(CKeys& keys, IndexKeyLess less, int count, const std::string& key, Entries at,
                       CSearchMemo& memo)
{
    // Keys in a mapping cost no more than kept ones.
    if (keys.Mapped())
        return LowerBoundOf(keys, less, count, key, at);
    if (keys.Records() < memo.records || memo.keys.size() > CSearchMemo::kMaxKeys)
        memo.Clear();
    memo.records = keys.Records();
    ++memo.searches;
    if (memo.allAt.empty() && !memo.fullLoadFailed &&
        memo.searches >= std::max(CSearchMemo::kFewestSearchesForFullLoad,
                                  keys.Records() / CSearchMemo::kSearchesPerFullLoad))
        keys.LoadAllInto(memo);
    const bool full = !memo.allAt.empty();
    int low = 0;
    int high = count;
    for (int probe = 0; low < high; ++probe) {
        const int middle = low + (high - low) / 2;
        const int32_t record = at(middle);
        bool below;
        if (const std::optional<std::string_view> kept = memo.Kept(record)) {
            below = less(*kept, key);
        } else if (probe < CSearchMemo::kProbes || full) {
            below = less(memo.keys.emplace(record, keys.Key(record)).first->second, key);
        } else {
            below = less(keys.Key(record), key);
        }
        if (below)
            low = middle + 1;
        else
            high = middle;
    }
    const bool right =
        (low == 0 || less(keys.Key(at(low - 1)), key)) && (low == count || !less(keys.Key(at(low)), key));
    if (right)
        return low;
    memo.Clear();
    return LowerBoundOf(keys, less, count, key, at);
}

// The position of record among the entries, or -1: first among the entries that carry
// its key (a binary search), then, for an entry that stands elsewhere (its key was
// changed behind the index), by looking at every entry.
template <class Entries>
int PositionOf(CKeys& keys, IndexKeyLess less, int count, int record, Entries at, CSearchMemo& memo)
{
    const std::string key = keys.Key(record);
    for (int i = LowerBoundWithMemo(keys, less, count, key, at, memo); i < count; ++i) {
        if (at(i) == record)
            return i;
        if (!IndexKeysEqual(less, keys.Key(at(i)), key))
            break;
    }
    for (int i = 0; i < count; ++i)
        if (at(i) == record)
            return i;
    return -1;
}

// Every record's key and status, read in one pass over the table.
struct CTableKeys {
    std::vector<std::string> keys;
    std::vector<bool> live;
    int liveCount = 0;
};

CTableKeys ReadAllKeys(CSTable& table, int keyColumn)
{
    CTableKeys result;
    const CSTableColumn* column = table.GetColumnLayout(keyColumn);
    if (column && column->type == kColumnText) {
        const size_t offset = static_cast<size_t>(column->offset);
        const size_t width = static_cast<size_t>(column->width);
        table.ScanRecords([&](int, const uint8_t* record) {
            const char* text = reinterpret_cast<const char*>(record + offset);
            result.keys.emplace_back(text, strnlen(text, width));
            result.live.push_back(record[0] != 'Y');
            return true;
        });
    } else {
        const int count = table.GetRecordCount();
        for (int r = 0; r < count; ++r) {
            result.live.push_back(IsLive(table, r));
            result.keys.push_back(ReadKey(table, keyColumn, r));
            StorePump();
        }
    }
    result.liveCount = static_cast<int>(std::count(result.live.begin(), result.live.end(), true));
    return result;
}

// Live records in key order; equal keys newest (highest record number) first, as
// inserting them one by one in record order would leave them.
std::vector<int32_t> SortedEntries(const CTableKeys& table, IndexKeyLess less)
{
    std::vector<int32_t> entries;
    entries.reserve(static_cast<size_t>(table.liveCount));
    for (size_t r = 0; r < table.live.size(); ++r)
        if (table.live[r])
            entries.push_back(static_cast<int32_t>(r));
    std::sort(entries.begin(), entries.end(), [&](int32_t a, int32_t b) {
        const std::string& keyA = table.keys[static_cast<size_t>(a)];
        const std::string& keyB = table.keys[static_cast<size_t>(b)];
        if (less(keyA, keyB))
            return true;
        if (less(keyB, keyA))
            return false;
        return a > b;
    });
    return entries;
}

// Every live record once, nothing else, keys in order.
bool EntriesAreRight(const std::vector<int32_t>& entries, const CTableKeys& table, IndexKeyLess less)
{
    if (static_cast<int>(entries.size()) != table.liveCount)
        return false;
    std::vector<bool> seen(table.live.size(), false);
    const std::string* previous = nullptr;
    for (int32_t entry : entries) {
        if (entry < 0 || static_cast<size_t>(entry) >= table.live.size())
            return false;
        const auto r = static_cast<size_t>(entry);
        if (!table.live[r] || seen[r])
            return false;
        seen[r] = true;
        if (previous && less(table.keys[r], *previous))
            return false;
        previous = &table.keys[r];
    }
    return true;
}

// ---- index files that must be verified before their next use ----
//
// After an unclean shut-down every index file is verified the first time the process
// uses it. A file that could not be written back (a full disk) is stale: it lacks what
// the in-memory form held, so it is verified before its next use too, also by a later
// process, for which a marker file beside it ("<index>.stale") records it.

std::atomic<bool> g_verifyOnFirstUse{false};

struct CTrust {
    bool checked = false;  // whether this process has looked for a reason to verify the file
    bool stale = false;    // the file must be verified before its next use
};

std::mutex& TrustLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, CTrust>& Trust()
{
    static auto* trust = new std::map<std::string, CTrust>();
    return *trust;
}

std::string StaleMarkerPath(const std::string& path)
{
    return path + ".stale";
}

// key: the path as StoreFiles::PathKey gives it, which the index objects keep.
bool NeedsVerifying(const std::string& key, const std::string& path)
{
    std::lock_guard<std::mutex> guard(TrustLock());
    CTrust& trust = Trust()[key];
    if (!trust.checked) {
        trust.checked = true;
        trust.stale = g_verifyOnFirstUse.load() || StoreFiles::Exists(StaleMarkerPath(path));
    }
    return trust.stale;
}

void MarkStale(const std::string& path)
{
    std::lock_guard<std::mutex> guard(TrustLock());
    CTrust& trust = Trust()[StoreFiles::PathKey(path)];
    trust.checked = true;
    trust.stale = true;
    // An empty file takes no data block: it is made even on a full disk, as a rule. When
    // it is not, this process still verifies the file before its next use.
    const int fd = ::open(StaleMarkerPath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void MarkTrusted(const std::string& path)
{
    std::lock_guard<std::mutex> guard(TrustLock());
    CTrust& trust = Trust()[StoreFiles::PathKey(path)];
    if (trust.stale || !trust.checked)
        StoreFiles::Remove(StaleMarkerPath(path));
    trust.checked = true;
    trust.stale = false;
}

// Writes the whole index; a file that cannot be written is marked stale, and the failure
// is "Error opening file" with the platform error code.
void WriteIndexFile(const std::string& path, const std::vector<int32_t>& entries)
{
    std::vector<uint8_t> bytes(entries.size() * 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto value = static_cast<uint32_t>(entries[i]);
        bytes[i * 4] = static_cast<uint8_t>(value);
        bytes[i * 4 + 1] = static_cast<uint8_t>(value >> 8);
        bytes[i * 4 + 2] = static_cast<uint8_t>(value >> 16);
        bytes[i * 4 + 3] = static_cast<uint8_t>(value >> 24);
    }
    // Through a temporary file and a rename: a crash leaves the old index or the new one.
    if (StoreFiles::ReplaceFileContents(path, bytes.data(), bytes.size())) {
        MarkTrusted(path);
        return;
    }
    const uint32_t code = GetLastPlatformError();
    MarkStale(path);
    ThrowVekException("Error opening file \"" + path + "\"", code);
}

// ---- search memos, one per index file ----

CPerFileObjects<CSearchMemo>& Memos()
{
    static auto* memos = new CPerFileObjects<CSearchMemo>();
    return *memos;
}

// ---- in-memory forms, one per index file ----

std::recursive_mutex& InMemLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::map<std::string, std::weak_ptr<CSSIndexInMem>>& InMemForms()
{
    static auto* forms = new std::map<std::string, std::weak_ptr<CSSIndexInMem>>();
    return *forms;
}

std::shared_ptr<CSSIndexInMem> FindInMem(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> guard(InMemLock());
    auto it = InMemForms().find(key);
    if (it == InMemForms().end())
        return nullptr;
    auto form = it->second.lock();
    if (!form)
        InMemForms().erase(it);
    return form;
}

}  // namespace

std::optional<std::string_view> CSearchMemo::Kept(int32_t record) const
{
    if (record >= 0 && static_cast<size_t>(record) < allStale.size() && !allStale[static_cast<size_t>(record)]) {
        const auto r = static_cast<size_t>(record);
        return std::string_view(allText.data() + allAt[r], allAt[r + 1] - allAt[r]);
    }
    if (auto it = keys.find(record); it != keys.end())
        return it->second;
    return std::nullopt;
}

void CSearchMemo::Forget(int32_t record)
{
    keys.erase(record);
    if (record >= 0 && static_cast<size_t>(record) < allStale.size())
        allStale[static_cast<size_t>(record)] = true;
}

void CSearchMemo::Clear()
{
    keys.clear();
    allText = {};
    allAt = {};
    allStale = {};
    fullLoadFailed = false;
    searches = 0;
}

std::shared_ptr<CSearchMemo> CSearchMemo::Of(const std::string& key)
{
    return Memos().Of(key, [] { return new CSearchMemo; });
}

void SetVerifyIndexesOnFirstUse(bool verify)
{
    std::lock_guard<std::mutex> guard(TrustLock());
    g_verifyOnFirstUse.store(verify);
    // Every file is looked at again at its next use.
    for (auto& entry : Trust())
        entry.second.checked = entry.second.stale;
}

// ---- CSSIndexInMem ----

CSSIndexInMem::CSSIndexInMem(const CSharedPointer<CSTable>& table, const std::string& path, IndexKeyLess less,
                             int keyColumn)
    : m_table(table),
      m_path(path),
      m_less(less),
      m_keyColumn(keyColumn),
      m_tableKeys(CFileMapping::Of(TableOf(m_table).GetFilePath(), CFileMapping::Use::TableKeys))
{
    RegisterValidation(this);
}

CSSIndexInMem::~CSSIndexInMem()
{
    UnregisterValidation(this);
    try {
        Flush();
    } catch (...) {
        // Nothing can be reported here; the file is marked stale and verified at its next use.
    }
}

void CSSIndexInMem::Load()
{
    m_entries.clear();
    ClearWaiting();
    m_dirty = false;
    CSTable& table = TableOf(m_table);
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Rebuild();
        return;
    }
    const int64_t length = StoreFiles::Length(fd);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(length, 0)));
    const size_t got = StoreFiles::ReadAt(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    StorePump();
    if (got != bytes.size() || bytes.size() % 4 != 0) {
        Rebuild();
        return;
    }
    const int records = table.GetRecordCount();
    m_entries.resize(bytes.size() / 4);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i] = EntryAt(bytes.data(), static_cast<int>(i));
        if (m_entries[i] < 0 || m_entries[i] >= records) {
            Rebuild();
            return;
        }
    }
    const CTableKeys keys = ReadAllKeys(table, m_keyColumn);
    if (!EntriesAreRight(m_entries, keys, m_less)) {
        m_entries = SortedEntries(keys, m_less);
        m_dirty = true;
    }
}

void CSSIndexInMem::Rebuild()
{
    ClearWaiting();
    m_entries = SortedEntries(ReadAllKeys(TableOf(m_table), m_keyColumn), m_less);
    m_dirty = true;
}

void CSSIndexInMem::ClearWaiting()
{
    m_added.clear();
    m_addedAt.clear();
    m_removed.clear();
    m_anyRemoved = false;
}

void CSSIndexInMem::Insert(int record)
{
    Insert(record, TableOf(m_table));
}

void CSSIndexInMem::Insert(int record, CSTable&)
{
    // Its key is read when it is merged; until then a change of key (a removal and an
    // insert) only moves it within this list.
    m_addedAt[record] = m_added.size();
    m_added.push_back(record);
    m_dirty = true;
}

void CSSIndexInMem::Remove(int record)
{
    Remove(record, TableOf(m_table));
}

void CSSIndexInMem::Remove(int record, CSTable&)
{
    m_dirty = true;
    if (auto waiting = m_addedAt.find(record); waiting != m_addedAt.end()) {
        m_added[waiting->second] = -1;
        m_addedAt.erase(waiting);
        return;
    }
    // Marked only: the merge drops its entry. A record that is not listed is no entry's,
    // and one inserted again afterwards waits in m_added like any other.
    if (record < 0)
        return;
    if (static_cast<size_t>(record) >= m_removed.size())
        m_removed.resize(static_cast<size_t>(record) + 1, false);
    m_removed[static_cast<size_t>(record)] = true;
    m_anyRemoved = true;
}

void CSSIndexInMem::Merge(CSTable& table)
{
    if (m_added.empty() && !m_anyRemoved)
        return;
    try {
        if (m_anyRemoved)
            std::erase_if(m_entries, [this](int32_t record) {
                return record >= 0 && static_cast<size_t>(record) < m_removed.size() &&
                       m_removed[static_cast<size_t>(record)];
            });
        // The waiting records newest first, then sorted by key without disturbing that
        // order among equal keys; each goes before the equal keys already listed. That
        // is where inserting them one by one would have put them.
        CKeys keys(table, m_keyColumn, m_tableKeys.get());
        std::vector<std::pair<std::string, int32_t>> added;
        added.reserve(m_addedAt.size());
        for (auto it = m_added.rbegin(); it != m_added.rend(); ++it)
            if (*it >= 0)
                added.emplace_back(keys.Key(*it), *it);
        std::stable_sort(added.begin(), added.end(),
                         [this](const auto& a, const auto& b) { return m_less(a.first, b.first); });
        const std::function<int32_t(int)> at = Entries(table);
        const int count = static_cast<int>(m_entries.size());
        std::vector<int32_t> merged;
        merged.reserve(m_entries.size() + added.size());
        // The keys ascend, so each place is at or after the one before it.
        int from = 0;
        for (const auto& [key, record] : added) {
            const int to =
                from + LowerBoundOf(keys, m_less, count - from, key, [&](int i) { return at(from + i); });
            merged.insert(merged.end(), m_entries.begin() + from, m_entries.begin() + to);
            merged.push_back(record);
            from = to;
        }
        merged.insert(merged.end(), m_entries.begin() + from, m_entries.end());
        m_entries.swap(merged);
        ClearWaiting();
    } catch (const CDamagedIndex&) {
        // An entry that names no record: the table itself says what is listed.
        Rebuild();
    }
}

int CSSIndexInMem::GetCount()
{
    Merge(TableOf(m_table));
    return static_cast<int>(m_entries.size());
}

const std::vector<int32_t>& CSSIndexInMem::GetEntries()
{
    Merge(TableOf(m_table));
    return m_entries;
}

void CSSIndexInMem::FindAll(const std::string& key, std::vector<int>& records)
{
    FindAll(key, records, TableOf(m_table));
}

void CSSIndexInMem::FindAll(const std::string& key, std::vector<int>& records, CSTable& table)
{
    Merge(table);
    const size_t before = records.size();
    RunRepaired(
        [&](bool) {
            records.resize(before);
            CKeys keys(table, m_keyColumn, m_tableKeys.get());
            const int count = static_cast<int>(m_entries.size());
            const std::function<int32_t(int)> at = Entries(table);
            CollectMatches(keys, m_less, count, key, at, LowerBoundOf(keys, m_less, count, key, at), records);
        },
        [this] { Rebuild(); });
}

std::function<int32_t(int)> CSSIndexInMem::Entries(CSTable& table) const
{
    return CheckedEntries([this](int i) { return m_entries[static_cast<size_t>(i)]; }, table.GetRecordCount());
}

void CSSIndexInMem::Flush()
{
    if (!m_dirty)
        return;
    WriteIndexFile(m_path, GetEntries());
    m_dirty = false;
}

void CSSIndexInMem::Reload()
{
    if (!m_dirty)
        Load();
}

// ---- CSSIndexCore ----

CSSIndexCore::CSSIndexCore(const CSharedPointer<CSTable>& table, const std::string& path, IndexKeyLess less,
                           int keyColumn, bool stayRegistered)
    : m_table(table),
      m_path(path),
      m_key(StoreFiles::PathKey(path)),
      m_less(less),
      m_keyColumn(keyColumn),
      m_registered(stayRegistered),
      m_mapping(CFileMapping::Of(path, CFileMapping::Use::Index)),
      m_tableKeys(CFileMapping::Of(TableOf(m_table).GetFilePath(), CFileMapping::Use::TableKeys)),
      m_memo(CSearchMemo::Of(m_key))
{
    if (m_registered)
        RegisterValidation(this);
    COpenFiles::Hold(m_path);
}

CSSIndexCore::~CSSIndexCore()
{
    if (m_registered)
        UnregisterValidation(this);
    try {
        DeleteInMem();
    } catch (...) {
        // The write-back failed; the file is marked stale and verified at its next use.
    }
    m_inMem.reset();
    m_mapping.reset();
    COpenFiles::Release(m_path);
}

std::shared_ptr<CSSIndexInMem> CSSIndexCore::ActiveInMem()
{
    if (m_inMem)
        return m_inMem;
    return FindInMem(m_key);
}

void CSSIndexCore::VerifyIfUntrusted()
{
    if (NeedsVerifying(m_key, m_path))
        Verify();
}

int CSSIndexCore::GetCount()
{
    if (auto inMem = ActiveInMem())
        return inMem->GetCount();
    const int64_t length = StoreFiles::Length(m_path);
    return length < 0 ? 0 : static_cast<int>(length / 4);
}

std::function<int32_t(int)> CSSIndexCore::MappedEntries(const uint8_t* view, int records)
{
    return CheckedEntries([view](int i) { return EntryAt(view, i); }, records);
}

void CSSIndexCore::Insert(int record)
{
    if (auto inMem = ActiveInMem()) {
        inMem->Insert(record, TableOf(m_table));
        return;
    }
    VerifyIfUntrusted();
    RunRepaired(
        [&](bool rebuilt) {
            // A rebuilt index lists the record already when it is live.
            if (!rebuilt || !IsLive(TableOf(m_table), record))
                InsertOnFile(record);
        },
        [this] { Verify(); });
}

void CSSIndexCore::InsertOnFile(int record)
{
    const int count = GetCount();
    int position = -1;
    if (count > 0) {
        const CFileMapping::CView view(*m_mapping);
        if (const uint8_t* data = view.Data()) {
            CKeys keys(TableOf(m_table), m_keyColumn, m_tableKeys.get(), kMappedKeysTableBytes);
            const int mapped = view.Count();
            const int found = LowerBoundWithMemo(keys, m_less, mapped, keys.Key(record),
                                                 MappedEntries(data, keys.Records()), *m_memo);
            if (found < mapped)
                position = found;
        }
    }
    // Grow by one entry in one write at the end (it covers a stray partial entry there);
    // then move it to its place. Growing the length first would leave a zero entry, which
    // names record 0, when a full disk refuses the number itself.
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        ThrowStoreFileError("open", m_path, errno);
    uint8_t bytes[4];
    std::memcpy(bytes, &record, 4);
    const int64_t end = static_cast<int64_t>(count) * 4;
    const bool written = StoreFiles::WriteAt(fd, bytes, 4, end);
    const int err = errno;
    if (!written && ::ftruncate(fd, static_cast<off_t>(end)) != 0)
        StoreTrace("### Cannot cut the part entry off %s\n", m_path.c_str());
    ::close(fd);
    if (!written)
        ThrowStoreFileError("write", m_path, err);
    m_lastInserted = {record, position < 0 ? count : position};
    if (position < 0)
        return;
    const CFileMapping::CView view(*m_mapping);
    if (uint8_t* data = view.Data()) {
        const int mapped = view.Count();
        if (position < mapped - 1) {
            std::memmove(data + static_cast<size_t>(position + 1) * 4, data + static_cast<size_t>(position) * 4,
                         static_cast<size_t>(mapped - 1 - position) * 4);
            std::memcpy(data + static_cast<size_t>(position) * 4, &record, 4);
        }
    }
}

void CSSIndexCore::Remove(int record)
{
    if (auto inMem = ActiveInMem()) {
        inMem->Remove(record, TableOf(m_table));
        return;
    }
    VerifyIfUntrusted();
    RunRepaired([&](bool) { RemoveOnFile(record); }, [this] { Verify(); });
}

void CSSIndexCore::ChangeKey(int record, const std::function<void()>& changeKey)
{
    // A kept key of the record would go stale. It goes after the write, since the search
    // for the record's entry may keep its old key.
    const auto writeKey = [&] {
        changeKey();
        m_memo->Forget(record);
    };
    if (record == m_newRecord) {
        // Not listed yet: its entry goes in once, with the key it ends with.
        writeKey();
        return;
    }
    if (auto inMem = ActiveInMem()) {
        inMem->Remove(record, TableOf(m_table));
        writeKey();
        inMem->Insert(record, TableOf(m_table));
        return;
    }
    VerifyIfUntrusted();
    bool written = false;
    RunRepaired(
        [&](bool rebuilt) {
            // Rebuilt after the key was written, the index lists the record at its new place.
            if (rebuilt && written)
                return;
            int from = -1;
            {
                const CFileMapping::CView view(*m_mapping);
                if (const uint8_t* data = view.Data()) {
                    // A row's first key after it was added: its entry is where this object
                    // put it, unless the entries moved since (then it is searched for).
                    const auto [inserted, at] = m_lastInserted;
                    if (inserted == record && at < view.Count() && EntryAt(data, at) == record) {
                        from = at;
                    } else {
                        CKeys keys(TableOf(m_table), m_keyColumn, m_tableKeys.get(), kMappedKeysTableBytes);
                        from = PositionOf(keys, m_less, view.Count(), record, MappedEntries(data, keys.Records()),
                                          *m_memo);
                    }
                }
            }
            m_lastInserted = {-1, -1};
            writeKey();
            written = true;
            if (from < 0) {
                // Not listed yet (a new record): it goes in like any other.
                InsertOnFile(record);
                return;
            }
            const CFileMapping::CView view(*m_mapping);
            uint8_t* data = view.Data();
            const int count = view.Count();
            if (!data || from >= count)
                throw CDamagedIndex{};  // changed under the key's write: cannot be
            // Its new place among the other entries, as if it had been taken out first.
            CKeys keys(TableOf(m_table), m_keyColumn, m_tableKeys.get(), kMappedKeysTableBytes);
            const std::function<int32_t(int)> entries = MappedEntries(data, keys.Records());
            const int to = LowerBoundOf(keys, m_less, count - 1, keys.Key(record),
                                        [&](int i) { return entries(i < from ? i : i + 1); });
            // One move of the entries between the two places, by one entry.
            if (to < from)
                std::memmove(data + static_cast<size_t>(to + 1) * 4, data + static_cast<size_t>(to) * 4,
                             static_cast<size_t>(from - to) * 4);
            else if (to > from)
                std::memmove(data + static_cast<size_t>(from) * 4, data + static_cast<size_t>(from + 1) * 4,
                             static_cast<size_t>(to - from) * 4);
            std::memcpy(data + static_cast<size_t>(to) * 4, &record, 4);
        },
        [this] { Verify(); });
}

void CSSIndexCore::ExpectNewRecord(int record)
{
    // A number that a failed add gave up is given again, to a row with another key.
    m_memo->Forget(record);
    m_newRecord = record;
}

void CSSIndexCore::ListNewRecord()
{
    const int record = m_newRecord;
    m_newRecord = -1;
    if (record >= 0)
        Insert(record);
}

void CSSIndexCore::RemoveOnFile(int record)
{
    if (GetCount() == 0)
        return;
    int count = 0;
    bool found = false;
    {
        const CFileMapping::CView view(*m_mapping);
        uint8_t* data = view.Data();
        if (!data)
            return;
        count = view.Count();
        CKeys keys(TableOf(m_table), m_keyColumn, m_tableKeys.get(), kMappedKeysTableBytes);
        const int i = PositionOf(keys, m_less, count, record, MappedEntries(data, keys.Records()), *m_memo);
        if (i >= 0) {
            std::memmove(data + static_cast<size_t>(i) * 4, data + static_cast<size_t>(i + 1) * 4,
                         static_cast<size_t>(count - 1 - i) * 4);
            found = true;
        }
    }
    if (found && ::truncate(m_path.c_str(), static_cast<off_t>(count - 1) * 4) != 0)
        ThrowStoreFileError("set the length of", m_path, errno);
}

void CSSIndexCore::FindAll(const std::string& key, std::vector<int>& records)
{
    if (auto inMem = ActiveInMem()) {
        inMem->FindAll(key, records, TableOf(m_table));
        return;
    }
    VerifyIfUntrusted();
    const size_t before = records.size();
    RunRepaired(
        [&](bool) {
            records.resize(before);
            const CFileMapping::CView view(*m_mapping);
            if (const uint8_t* data = view.Data()) {
                CKeys keys(TableOf(m_table), m_keyColumn, m_tableKeys.get(), kMappedKeysTableBytes);
                const int count = view.Count();
                const std::function<int32_t(int)> at = MappedEntries(data, keys.Records());
                const int first =
                    LowerBoundWithMemo(keys, m_less, count, key, at, *m_memo);
                CollectMatches(keys, m_less, count, key, at, first, records);
            }
        },
        [this] { Verify(); });
}

void CSSIndexCore::Rebuild()
{
    if (auto inMem = ActiveInMem()) {
        inMem->Rebuild();
        return;
    }
    WriteIndexFile(m_path, SortedEntries(ReadAllKeys(TableOf(m_table), m_keyColumn), m_less));
}

bool CSSIndexCore::Verify()
{
    CSTable& table = TableOf(m_table);
    if (auto inMem = ActiveInMem()) {
        const CTableKeys keys = ReadAllKeys(table, m_keyColumn);
        if (EntriesAreRight(inMem->GetEntries(), keys, m_less))
            return true;
        inMem->Rebuild();
        return false;
    }
    std::vector<int32_t> entries;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    bool readable = fd >= 0;
    if (readable) {
        const int64_t length = StoreFiles::Length(fd);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(length, 0)));
        readable = StoreFiles::ReadAt(fd, bytes.data(), bytes.size(), 0) == bytes.size() && bytes.size() % 4 == 0;
        ::close(fd);
        for (size_t i = 0; readable && i < bytes.size() / 4; ++i)
            entries.push_back(EntryAt(bytes.data(), static_cast<int>(i)));
    }
    const CTableKeys keys = ReadAllKeys(table, m_keyColumn);
    if (readable && EntriesAreRight(entries, keys, m_less)) {
        MarkTrusted(m_path);
        return true;
    }
    WriteIndexFile(m_path, SortedEntries(keys, m_less));
    return false;
}

void CSSIndexCore::CreateInMem()
{
    if (m_inMem)
        return;
    std::lock_guard<std::recursive_mutex> guard(InMemLock());
    if (auto existing = FindInMem(m_key)) {
        m_inMem = existing;
        return;
    }
    const std::string key = m_key;
    // The last holder writes the file while no new holder can load the stale one.
    std::shared_ptr<CSSIndexInMem> form(new CSSIndexInMem(m_table, m_path, m_less, m_keyColumn),
                                        [key](CSSIndexInMem* inMem) {
                                            std::lock_guard<std::recursive_mutex> lock(InMemLock());
                                            delete inMem;
                                        });
    form->Load();
    InMemForms()[key] = form;
    m_inMem = form;
}

void CSSIndexCore::DeleteInMem()
{
    if (!m_inMem)
        return;
    std::lock_guard<std::recursive_mutex> guard(InMemLock());
    // The last holder writes the file here, where a failure can still reach the caller.
    if (m_inMem.use_count() == 1)
        m_inMem->Flush();
    m_inMem.reset();
}

void CSSIndexCore::RemoveFile()
{
    if (auto inMem = ActiveInMem())
        inMem->Rebuild();
    ::truncate(m_path.c_str(), 0);
    if (COpenFiles::Holders(m_path) <= 1 && !ActiveInMem())
        StoreFiles::Remove(m_path);
}

void CSSIndexCore::Reload()
{
    if (m_inMem)
        m_inMem->Reload();
}
