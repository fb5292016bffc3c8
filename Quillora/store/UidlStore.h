// CUidlStore: the identifiers (UIDs) of the messages already downloaded from one incoming
// mail account, in "UIDL.DAT" of the account's inbox folder with its sorted index
// "UIDL.DAT.IDX" (exact order), so that each message is fetched once.
//
// Record layout: status, UID (text 80), a text of 64 always written empty: 147 bytes.
// An identifier longer than 80 characters cannot be stored whole; it is stored, and
// looked up, in one digest form of exactly 80 characters (its first 47 characters, "#",
// and 32 hexadecimal digits of a BLAKE2b hash of the whole identifier), so a long
// identifier is still found again. Identifiers of 80 characters or fewer are stored
// unchanged. Neither the table nor its index takes part in validation: changes made
// elsewhere never interrupt a download.
#pragma once

#include "Quillora/store/IndexedTable.h"

#include <string>
#include <unordered_set>

inline constexpr int kUidlColumn = 1;
inline constexpr int kUidlSpareColumn = 2;
inline constexpr size_t kUidlStoredLength = 80;

// The form in which an identifier is stored and looked up (see above). Callers that
// compare stored identifiers with a server's list compare against this form.
std::string StoredUidlForm(const std::string& uid);

// Every identifier the store at path holds (deleted rows left out), in stored form; none
// when there is no store. A store that cannot be read raises CException.
std::unordered_set<std::string> ReadKnownUidls(const std::string& path);

class CUidlsByID : public CSSIndex<CCompareUidl, kUidlColumn> {
public:
    CUidlsByID(const CSharedPointer<CSTable>& table, const std::string& path)
        : CSSIndex<CCompareUidl, kUidlColumn>(table, path, false)
    {
    }
};

class CUidlRecord : public CSSIndexedRecord<CUidlsByID> {
public:
    using CSSIndexedRecord<CUidlsByID>::CSSIndexedRecord;
    static const CSTableColumnDef* GetColumns();

    std::string GetUidl() { return GetString(kUidlColumn); }
    // Stores the identifier (in its stored form) and moves the record to its place in the index.
    void SetUidl(const std::string& uid);
    void Reset();
    void Delete() { DeleteIndexed(); }
};

class CUidlStore : public CSSArrayBase {
public:
    CUidlStore(const std::string& path, bool readOnly);
    CUidlStore(const CUidlStore& other);
    ~CUidlStore() override;

    bool Contains(const std::string& uid);
    // Appends a record with an empty identifier; its number.
    int Add();
    int AddRecord() { return Add(); }
    CUidlRecord GetAt(int record);
    // Removes the deleted records and rebuilds the index, which only a removal makes
    // necessary; answers how many went.
    int Pack();
    CSharedPointer<CUidlsByID>& GetIndex() { return m_index; }

private:
    CSharedPointer<CUidlsByID> m_index;
};
