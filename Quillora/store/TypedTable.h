// The table mutex, typed tables (CSSArray) and row cursors (CSSRecord).
//
// Business code never calls a CSTable directly. A typed table holds the open table file
// through a shared pointer and gives out cursors, each fixed on a record number; tables
// and cursors alike lock the single table mutex "Brandvik.Quillora.3.SSArray" (recursive
// for the thread holding it) for each call, so table calls on different threads never
// overlap. When several calls have to run as one unit against other threads, the caller
// locks GetMutex() around them and the members' own locking just nests inside. A cursor
// holds its own reference that keeps the table open. Packing renumbers the records, so a
// cursor made before a pack points at a different record after it.
#pragma once

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/SharedPointer.h"
#include "Quillora/store/TableFile.h"

#include <functional>
#include <string>

inline constexpr const char* kTableMutexName = "Brandvik.Quillora.3.SSArray";

// The name of the table mutex; the same for every path.
std::string GetTableMutexName(const std::string& path);

// Opens a table under the table mutex with the create flag; throws a CVekException
// "Error opening file \"<path>\"" with the platform error code when it cannot.
CSharedPointer<CSTable> OpenSharedTable(const std::string& path, const CSTableColumnDef* schema, bool readOnly);

// Writes a text into a column of the table's current record, cut to the column's width
// at a character's end; answers whether the column holds the whole text. The typed
// tables write every text through here: the table file itself would cut at the byte.
bool WriteColumnText(CSTable& table, int column, const std::string& text);

class CSSRecord {
public:
    CSSRecord(const CSharedPointer<CSTable>& table, int record, const std::string& mutexName, const void* owner);
    CSSRecord(const CSSRecord& other);
    CSSRecord& operator=(const CSSRecord&) = delete;
    virtual ~CSSRecord();

    void Select();
    void Delete();
    bool IsDeleted();
    std::string GetString(int column);
    // A text longer than its column is cut at the end of the last whole character that
    // fits (TextCut.h). Answers whether the column holds the whole text.
    bool SetString(int column, const std::string& text);
    int GetInt(int column);
    void SetInt(int column, int value);
    // The same record number of the same table file (paths compared with regard to case).
    bool operator==(const CSSRecord& other) const;

    int GetRecordNumber() const { return m_record; }
    const void* GetOwner() const { return m_owner; }
    CSafeMutex& GetMutex() { return m_mutex; }
    CSharedPointer<CSTable>& GetSharedTable() { return m_table; }

protected:
    const void* m_owner;
    CSafeMutex m_mutex;
    int m_record;
    CSharedPointer<CSTable> m_table;
    std::string m_mutexName;
};

// What every typed table does, whatever its record type.
class CSSArrayBase {
public:
    CSSArrayBase(const std::string& path, const CSTableColumnDef* schema, bool readOnly);
    // Over a table that is already open (a store that opens its table its own way).
    CSSArrayBase(const CSharedPointer<CSTable>& table, const CSTableColumnDef* schema);
    CSSArrayBase(const CSSArrayBase& other);
    CSSArrayBase& operator=(const CSSArrayBase&) = delete;
    virtual ~CSSArrayBase();

    int GetCount();
    // Removes the deleted records; answers how many went.
    int Pack();
    // Removes every record, then closes and opens the file again, so that an empty file
    // with a fresh ".ver" exists afterwards (deleted when the table is closed empty).
    void RemoveAll();
    CSTable& GetTable();
    CSharedPointer<CSTable>& GetSharedTable() { return m_table; }
    CSafeMutex& GetMutex() { return m_mutex; }
    const std::string& GetMutexName() const { return m_mutexName; }
    const CSTableColumnDef* GetSchema() const { return m_schema; }

protected:
    // Appends a record under the table mutex (the caller holds it too).
    int AppendRecord();
    // Appends a record and fills in its defaults through fill. When that fails (a full
    // disk), undo runs as far as it goes (an index entry made before a later default
    // failed) and the record is marked deleted, as far as that still goes: left live, it
    // would show half-filled or be missing from its index. The first failure is passed on.
    int AppendFilled(const std::function<void(int)>& fill, const std::function<void(int)>& undo = {});
    // Marks a new record deleted whose defaults could not all be written, as far as that
    // still goes. The caller passes the first failure on.
    void DropUnfinishedRecord(int record) noexcept;

    CSharedPointer<CSTable> m_table;
    CSafeMutex m_mutex;
    std::string m_mutexName;
    const CSTableColumnDef* m_schema;
};

// A typed table of TRecord rows. TRecord is constructed as (table, record number, mutex
// name, owner) and offers a static GetColumns() with its schema; a TRecord with a
// SetDefaults() or Reset() member gets it called on every added row.
template <class TRecord>
class CSSArray : public CSSArrayBase {
public:
    static CSharedPointer<CSTable> Open(const std::string& path, bool readOnly)
    {
        return OpenSharedTable(path, TRecord::GetColumns(), readOnly);
    }

    CSSArray(const std::string& path, bool readOnly) : CSSArrayBase(path, TRecord::GetColumns(), readOnly) {}
    CSSArray(const CSSArray& other) = default;

    TRecord GetAt(int record) { return TRecord(m_table, record, m_mutexName, this); }

    int Add()
    {
        return AppendFilled([this](int record) { ResetRecord(GetAt(record)); });
    }

protected:
    template <class TRow>
    static void ResetRecord(TRow&& row)
    {
        if constexpr (requires { row.SetDefaults(); })
            row.SetDefaults();
        else if constexpr (requires { row.Reset(); })
            row.Reset();
    }
};
