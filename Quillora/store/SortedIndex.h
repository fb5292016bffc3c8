// Sorted record indexes: CSSIndex (the ".IDX" file beside a table) and its in-memory
// form CSSIndexInMem, over a comparison policy and a key column.
//
// The file holds nothing but record numbers (int32, little-endian), sorted by ascending
// key with equal keys newest first; there is no header. Every live record is listed;
// lookups skip a deleted record that is still listed. A lookup is a binary search of the
// file that reads only the keys it compares; the file stays mapped while any index object
// on it exists (FileMapping.h). The keys of a small table are read through its mapping;
// those of a large one through the table (a read call each): a search's deep probes land
// on records all over the table, and the first touch of a page of a large mapping costs
// several times a read call. The keys that searches met at their first probes are kept
// per index file in the process (CSearchMemo).
//
// For bulk work the index is held in memory (CreateInMem ... CMemoryIndexRef) and written
// back once when released. There an insert or removal costs no move of the entries: new
// entries wait in a list and removed ones are only marked, and both are merged into the
// sorted entries (one pass) before the next search, count or write-back, in the order
// that inserting them one by one would give. That in-memory form is one per index file in the process:
// while it exists every index object on the file, on any thread, reads and changes it
// instead of the file, so a change made by another object during the bulk work is in the
// file that is written at the end rather than lost under it. An in-memory form with
// unsaved changes is never reloaded from the stale file.
//
// A loaded or verified index is checked against its table (every live record listed
// once, nothing else, keys in order) and rebuilt when it is wrong; a rebuild reads the
// keys once and sorts in memory. A search that meets an entry naming no record of the
// table, or two keys out of order, rebuilds the index the same way before it answers.
// An index file that could not be written back (a full disk) is marked stale and is
// verified before its next use, also by a later process. Every operation runs under the
// table mutex.
#pragma once

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/SharedPointer.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/store/FileMapping.h"
#include "Quillora/store/TableFile.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Order of e-mail addresses: without regard to case (ASCII letters only).
struct CCompareEmail {
    static bool Less(std::string_view a, std::string_view b) { return Platform::CompareNoCase(a, b) < 0; }
};

// Order of received-message identifiers: exact, byte by byte (capitals before small letters).
struct CCompareUidl {
    static bool Less(std::string_view a, std::string_view b) { return a.compare(b) < 0; }
};

using IndexKeyLess = bool (*)(std::string_view, std::string_view);

// After an unclean shut-down every index file is verified against its table the first
// time the process uses it (once per file), and rebuilt when it is wrong.
void SetVerifyIndexesOnFirstUse(bool verify);

class CSSIndexInMem : public IValidation {
public:
    CSSIndexInMem(const CSharedPointer<CSTable>& table, const std::string& path, IndexKeyLess less, int keyColumn);
    ~CSSIndexInMem() override;

    void Load();
    void Insert(int record);
    void Remove(int record);
    void FindAll(const std::string& key, std::vector<int>& records);
    // The same, reading the keys through another object's table on the same file (an
    // index object of another thread that shares this in-memory form).
    void Insert(int record, CSTable& keys);
    void Remove(int record, CSTable& keys);
    void FindAll(const std::string& key, std::vector<int>& records, CSTable& keys);
    void Rebuild();
    void Flush();
    // Reloads from the file unless it holds changes the file does not have yet.
    void Reload() override;

    int GetCount();
    const std::vector<int32_t>& GetEntries();
    bool IsDirty() const { return m_dirty; }
    const std::string& GetPath() const { return m_path; }

private:
    // The entries as a search reads them (see SortedIndex.cpp).
    std::function<int32_t(int)> Entries(CSTable& table) const;
    // Brings the waiting inserts and removals into m_entries.
    void Merge(CSTable& table);
    void ClearWaiting();

    CSharedPointer<CSTable> m_table;
    std::string m_path;
    IndexKeyLess m_less;
    int m_keyColumn;
    std::vector<int32_t> m_entries;          // in key order, as of the last merge
    std::vector<int32_t> m_added;            // inserted since, in order; -1 where removed again
    std::unordered_map<int32_t, size_t> m_addedAt;  // record -> its latest place in m_added
    std::vector<bool> m_removed;             // by record: its entry in m_entries is removed
    bool m_anyRemoved = false;
    bool m_dirty = false;
    std::shared_ptr<CFileMapping> m_tableKeys;  // of the table file, for its keys
};

// The keys that searches on one index file met, by record: one per file in the process,
// shared by every index object on it while any exists. A search reads its keys through a
// memo instead of the table where it can:
// - the keys met at the first kProbes probes of each search are kept (every search of an
//   index of about the same length probes about the same records first);
// - once a file has been searched as often as it has records over kSearchesPerFullLoad,
//   the keys of every record are read in one pass over the table and kept: from then on
//   a search reads the table only to check the place it found. That pass costs a small
//   part of a microsecond per record, each search it spares a few read calls.
// An add or a removal moves entries but keeps each record's key, so both forms stay. A
// kept key is a hint only (see LowerBoundWithMemo in SortedIndex.cpp). It goes when its
// record's key is changed through the index; all go when the table has fewer records than
// before (a pack numbers them anew), when more than kMaxKeys were kept one by one, and
// when a search finds a kept key wrong.
struct CSearchMemo {
    static constexpr int kProbes = 12;
    static constexpr size_t kMaxKeys = size_t{1} << 16;
    static constexpr int kSearchesPerFullLoad = 256;
    static constexpr int kFewestSearchesForFullLoad = 64;
    static constexpr size_t kMaxFullBytes = size_t{256} << 20;

    int records = -1;                               // the table's records at the last search
    int searches = 0;                               // since the memo was last emptied
    std::unordered_map<int32_t, std::string> keys;  // record -> its key, kept one by one
    // Every record's key below allAt.size() - 1, read in one pass: record r's key is
    // allText[allAt[r], allAt[r + 1]), unless allStale[r].
    std::vector<char> allText;
    std::vector<uint32_t> allAt;
    std::vector<bool> allStale;
    bool fullLoadFailed = false;  // too large for memory: not tried again until emptied

    // The kept key of record, or nothing.
    std::optional<std::string_view> Kept(int32_t record) const;
    // The key of record changes.
    void Forget(int32_t record);
    void Clear();

    // The memo of the index file known to the registries as key.
    static std::shared_ptr<CSearchMemo> Of(const std::string& key);
};

class CSSIndexCore : public IValidation {
public:
    CSSIndexCore(const CSharedPointer<CSTable>& table, const std::string& path, IndexKeyLess less, int keyColumn,
                 bool stayRegistered);
    ~CSSIndexCore() override;

    int GetCount();
    void Insert(int record);
    void Remove(int record);
    void FindAll(const std::string& key, std::vector<int>& records);
    // Changes the key of a record through writeKey and moves its entry to its new place:
    // one move of the entries between the two places, the file's length unchanged. A
    // record that is not listed yet is inserted.
    void ChangeKey(int record, const std::function<void()>& writeKey);
    // The record is being appended (held in memory by the table): the index does not list
    // it, and its key changes only write the key until ListNewRecord inserts its entry
    // once, with the key it ends with. -1: none.
    void ExpectNewRecord(int record);
    void ListNewRecord();
    void Rebuild();
    // Checks the index against the table and rebuilds it when it is wrong; answers
    // whether it was right.
    bool Verify();
    // Creates the in-memory form (or joins the one another object of this file made)
    // and loads it.
    void CreateInMem();
    // Drops this object's hold on the in-memory form; the last hold writes the file.
    void DeleteInMem();
    bool HasInMem() const { return m_inMem != nullptr; }
    // Empties the index file and deletes it unless another index object has it open.
    void RemoveFile();
    void Reload() override;

    const std::string& GetPath() const { return m_path; }

private:
    std::shared_ptr<CSSIndexInMem> ActiveInMem();
    // Verifies the file first when it is not trusted (an unclean shut-down, a stale file).
    void VerifyIfUntrusted();
    std::function<int32_t(int)> MappedEntries(const uint8_t* view, int records);
    void InsertOnFile(int record);
    void RemoveOnFile(int record);

    CSharedPointer<CSTable> m_table;
    std::string m_path;
    std::string m_key;  // the path as the process-wide registries know it
    IndexKeyLess m_less;
    int m_keyColumn;
    bool m_registered;
    std::shared_ptr<CFileMapping> m_mapping;    // of the index file, kept while this object exists
    std::shared_ptr<CFileMapping> m_tableKeys;  // of the table file, for the keys of a small table
    std::shared_ptr<CSearchMemo> m_memo;  // shared with every index object on the file
    int m_newRecord = -1;
    std::pair<int, int> m_lastInserted{-1, -1};  // record, the place this object's last insert gave it
    std::shared_ptr<CSSIndexInMem> m_inMem;
};

template <class Policy, int KeyColumn>
class CSSIndex : public CSSIndexCore {
public:
    CSSIndex(const CSharedPointer<CSTable>& table, const std::string& path, bool stayRegistered = true)
        : CSSIndexCore(table, path, &Policy::Less, KeyColumn, stayRegistered)
    {
    }
};

// Holds an index around a bulk operation; when it goes, the index's in-memory form is
// deleted (which writes the file back) and the reference released. A write-back that
// fails reaches the caller ("Error opening file"), except while another exception is
// already on its way out, which is then the one reported; either way the file is marked
// stale and the in-memory form stays with the index until a write-back succeeds.
template <class TIndex>
class CMemoryIndexRef {
public:
    explicit CMemoryIndexRef(const CSharedPointer<TIndex>& index)
        : m_index(index), m_exceptionsAtStart(std::uncaught_exceptions())
    {
    }
    CMemoryIndexRef(const CMemoryIndexRef&) = delete;
    CMemoryIndexRef& operator=(const CMemoryIndexRef&) = delete;
    ~CMemoryIndexRef() noexcept(false)
    {
        try {
            if (!m_index.IsEmpty())
                m_index->DeleteInMem();
        } catch (...) {
            if (std::uncaught_exceptions() == m_exceptionsAtStart)
                throw;
        }
    }

private:
    CSharedPointer<TIndex> m_index;
    int m_exceptionsAtStart;
};

// Equality as the ordering sees it: neither key sorts before the other.
inline bool IndexKeysEqual(IndexKeyLess less, std::string_view a, std::string_view b)
{
    return !less(a, b) && !less(b, a);
}
