// CSTable: one fixed-record table file with its column schema.
//
// The file is a plain array of records (no header, little-endian): a status byte ('Y'
// deleted, anything else live) and the columns of the schema that the file's version
// includes. P + ".ver" holds the version (4 bytes; 8192 current, 512 when missing), long
// texts live in the memo store P + ".dat1"/".dat2". A file under an older version is
// opened only when its records are those of that version's layout (TableLayoutCheck.h);
// opened for writing it is upgraded to 8192 through a complete copy P + ".new" that is
// committed by renames behind a marker file, so that a crash at any step is finished or
// rolled back at the next open, after its files as they were are kept aside
// (TableUpgrade.h).
//
// A read of the current record reads it whole once and serves its columns from memory
// until any object of the process writes to the file, replaces or shortens it, or another
// record becomes current. Writes by another process are seen at the next read of a
// record that is not the one kept. A file that another process replaced under its name
// (its pack) is opened again before the next write, append, removal or pack, so no
// write goes to the replaced file; reads until then see the file as it was.
//
// The table takes no lock: every call runs under the table mutex held by the typed
// tables. Columns are addressed by their schema position (1 = first schema entry);
// a read-only open of an older file reads the columns it lacks as their default text.
#pragma once

#include "Quillora/Shared/Utility/Validation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSMemosInfo;
struct COpenFileState;

enum : int32_t {
    kColumnText = 1,
    kColumnMemo = 2,
    kColumnCounter = 3,
    kColumnBinary = 4,
};

inline constexpr uint32_t kTableVersionCurrent = 0x2000;  // 8192
inline constexpr uint32_t kTableVersionNoFile = 0x200;    // 512, a file without ".ver"

// What the program ever writes into a text column, where that is narrower than any text.
// Read only to tell the layouts of a table apart when its version is in doubt
// (TableLayoutCheck.h): a column is marked only when every writer of it, its setter as
// well as any write by column number or copy from another row, stores that kind, and
// every earlier version's default for it is of that kind. The empty text always counts
// (a row as appended, before its columns are set).
enum class ColumnValueKind : int32_t {
    AnyText,
    Flag,     // "0" or "1": a bool stored through an integer setter
    Decimal,  // an integer as "%i" writes it (or a 64-bit time), cut to the column's width
};

// One entry of a static column schema; a schema ends with an entry of size 0.
struct CSTableColumnDef {
    int32_t type;
    int32_t size;
    int32_t minimumVersion;
    const char* defaultText;  // nullptr: the empty text
    ColumnValueKind valueKind = ColumnValueKind::AnyText;  // text columns only
};

// The layout of one column of an open table (the status byte is entry 0).
struct CSTableColumn {
    int32_t type = 0;
    int32_t width = 1;
    int32_t minimumVersion = 0;
    std::string defaultText;
    int32_t offset = 0;
    int32_t schemaColumn = 0;  // its schema position; 0 for the status byte
};

class CSTable : public IValidation {
public:
    CSTable();
    ~CSTable() override;
    CSTable(const CSTable&) = delete;
    CSTable& operator=(const CSTable&) = delete;

    bool Open(const std::string& path, const CSTableColumnDef* schema, bool readOnly, bool create);
    void Close();
    bool IsOpen() const { return m_recordSize != 0; }

    int GetRecordCount();
    void SetCurrent(int record) { m_current = record; }
    int GetCurrent() const { return m_current; }
    std::string GetFileName() const;
    const std::string& GetFilePath() const { return m_path; }
    uint32_t GetVersion() const { return m_version; }
    int GetRecordSize() const { return m_recordSize; }
    bool IsReadOnly() const { return m_readOnly; }
    const CSTableColumnDef* GetSchema() const { return m_schema; }

    int Append();
    // Appends one whole record as given (status byte first), in one write.
    int AppendRaw(const uint8_t* record);
    // A new record built in memory and appended in one write: BeginNewRecord makes it
    // (the bytes Append writes) and makes it current; until EndNewRecord every read and
    // write of it by this object stays in memory and the record count includes it.
    // EndNewRecord appends it, or throws with the file as it was; either way the record
    // is no longer held (Close and RemoveAll drop it unwritten). Only one at a time; the
    // table mutex is held throughout.
    int BeginNewRecord();
    void EndNewRecord();
    bool HoldsNewRecord() const { return m_newRecordNumber >= 0; }
    std::string GetString(int column);
    void SetString(int column, const std::string& text);
    bool IsDeleted();
    void MarkDeleted();
    void MarkLive();
    void RemoveRange(int count);
    void RemoveAll();
    // Removes every deleted record: the kept records are written once to a new file that
    // replaces the table by a rename. Answers how many went.
    int Pack();

    // Raw bytes of a binary column of the current record (the memo store's free table).
    bool ReadBinary(int column, void* data, size_t size);
    void WriteBinary(int column, const void* data, size_t size);
    // Reads bytes of a record from a byte offset inside it straight from the file, in one
    // read, leaving the current record and the one kept as they are (a new record held in
    // memory is served from there); false when they are not all in the file.
    bool ReadRecordBytes(int record, int offsetInRecord, void* data, size_t size);
    // Writes bytes of the current record from a byte offset inside it, in one write.
    void WriteRecordBytes(int offsetInRecord, const void* data, size_t size);
    // The byte offset of a column inside the record; -1 when the layout lacks it.
    int ColumnOffset(int column) const;
    // The layout of a column (its schema position); nullptr when the layout lacks it.
    const CSTableColumn* GetColumnLayout(int column) const { return Column(column); }

    // Reads every record in order in large chunks: fn(record number, its bytes).
    // fn answers false to stop. Lets the message pump run once per chunk.
    void ScanRecords(const std::function<bool(int, const uint8_t*)>& fn);

    // Nothing to re-read: the record kept in memory is checked against the file's writes
    // at every read. So one table object may serve several threads (see IsThreadBound).
    void Reload() override {}
    bool IsThreadBound() const override { return false; }

    // While one is held, the record operations of this object skip the validation guard.
    // A change that must reach the table and its index together (an indexed record's key,
    // delete or new row) checks the guard once, before its first step, and then finishes:
    // a flag set by another thread between two steps must not leave a live record out
    // of the index. Held under the table mutex only.
    class CGuardHold {
    public:
        // The outermost hold is where the guard is checked: a flagged table stops the
        // change before its first step.
        explicit CGuardHold(CSTable& table) : m_table(table)
        {
            if (m_table.m_guardHolds == 0)
                m_table.GuardValidation();
            ++m_table.m_guardHolds;
        }
        ~CGuardHold() { --m_table.m_guardHolds; }
        CGuardHold(const CGuardHold&) = delete;
        CGuardHold& operator=(const CGuardHold&) = delete;

    private:
        CSTable& m_table;
    };

private:
    void Guard();
    void Refresh();
    // Before a write: when another process replaced the file under its name (a pack),
    // the name is opened again so the write reaches the table that others read.
    void FollowReplacedFile();
    // The internal error for invalid arguments unless the current record exists.
    void RequireCurrentRecord();
    int RecordCount() const;
    // Whole records in the file, without a new record held in memory.
    int FileRecordCount() const;
    // The new record's bytes when record is the one held in memory, else nullptr.
    uint8_t* HeldNewRecord(int record);
    std::vector<uint8_t> NewRecordBytes();
    const CSTableColumn* Column(int column) const;
    void SetMemo(const CSTableColumn& column, const std::string& text);
    std::vector<int32_t> MemoOffsets(const uint8_t* record) const;
    // The memo blocks that the records name (offsets into the data file).
    std::vector<int32_t> NamedMemoBlocks();
    void FreeMemoBlocks(const std::vector<int32_t>& offsets);
    bool ReadColumn(const CSTableColumn& column);
    // The current record's bytes, read whole and kept (see the top of this file);
    // nullptr when it cannot be read whole.
    const uint8_t* CurrentRecordBytes();
    // Called after every write to the file's records by this object.
    void NoteWrite();
    void WriteColumnBytes(const CSTableColumn& column, const void* data, size_t size);
    // Writes a whole new record as record number count, or throws with the file as it was.
    void WriteNewRecord(const uint8_t* record, int count);
    // Cuts the file to length (fewer records).
    void ShrinkTo(int64_t length);
    void CopyRecords(int from, int to);
    void LayOut(uint32_t version);
    void ComputeCounters(int holdersBefore);
    bool OpenMemoStore();
    // Answers whether it opened the table again (which computed the counters).
    bool Upgrade();
    [[noreturn]] void FileError(const char* operation);
    CSMemosInfo& Memos();

    std::string m_path;
    int m_fd = -1;
    bool m_readOnly = false;
    int32_t m_recordSize = 0;
    int m_current = -1;
    uint32_t m_version = 0;
    const CSTableColumnDef* m_schema = nullptr;
    std::vector<CSTableColumn> m_columns;
    std::vector<int> m_layoutOfSchema;  // schema position -> index in m_columns, -1 when absent
    std::vector<uint8_t> m_buffer;
    bool m_hasMemoColumns = false;
    bool m_skipUpgrade = false;  // the reopen after a failed commit must not upgrade again
    int m_guardHolds = 0;        // CGuardHold objects alive
    std::shared_ptr<CSMemosInfo> m_memos;
    uint32_t m_memoOpenError = 0;
    std::shared_ptr<COpenFileState> m_fileState;
    uint64_t m_generation = 0;  // of the file this descriptor reads (see COpenFileState)
    int m_recordsSeen = 0;      // records known to exist in that generation of the file
    std::vector<uint8_t> m_newRecord;  // see BeginNewRecord
    std::vector<uint8_t> m_kept;       // the current record as last read whole
    int m_keptRecord = -1;             // which record that is; -1: none
    int m_keptFd = -1;                 // the descriptor and counts it was read under
    uint64_t m_keptGeneration = 0;
    uint64_t m_keptWrites = 0;
    int m_newRecordNumber = -1;
};

