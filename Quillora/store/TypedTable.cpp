// The table mutex, typed tables and row cursors (see TypedTable.h).
#include "Quillora/store/TypedTable.h"

#include "Quillora/store/KeptTables.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/TextCut.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cstdio>
#include <cstdlib>

std::string GetTableMutexName(const std::string& /*path*/)
{
    return kTableMutexName;
}

namespace {

[[noreturn]] void ThrowOpenError(const std::string& path, uint32_t code)
{
    ThrowVekException("Error opening file \"" + path + "\"", code);
}

}  // namespace

struct CKeepTablesOpen::Kept {
    std::string path;
    const CSTableColumnDef* schema;
    bool readOnly;
    CSharedPointer<CSTable> table;
};

namespace {

// The tables kept by the outermost CKeepTablesOpen of this thread; null when none lives.
thread_local std::vector<CKeepTablesOpen::Kept>* t_keptTables = nullptr;

}  // namespace

CKeepTablesOpen::CKeepTablesOpen()
{
    if (t_keptTables != nullptr)
        return;
    m_kept = std::make_unique<std::vector<Kept>>();
    t_keptTables = m_kept.get();
}

CKeepTablesOpen::~CKeepTablesOpen()
{
    if (!m_kept)
        return;
    t_keptTables = nullptr;
    CSafeMutex mutex(GetTableMutexName({}));
    Platform::NamedMutexLock lock(mutex);
    m_kept.reset();  // the last holder of a table closes it here, under the mutex
}

CSharedPointer<CSTable> OpenSharedTable(const std::string& path, const CSTableColumnDef* schema, bool readOnly)
{
    CSafeMutex mutex(GetTableMutexName(path));
    Platform::NamedMutexLock lock(mutex);
    if (t_keptTables != nullptr) {
        for (CKeepTablesOpen::Kept& kept : *t_keptTables) {
            // A table closed by a failed reopen (RemoveAll) is opened anew below.
            if (kept.schema == schema && kept.readOnly == readOnly && kept.path == path && kept.table->IsOpen())
                return kept.table;
        }
    }
    CSharedPointer<CSTable> table(new CSTable());
    if (!table->Open(path, schema, readOnly, true))
        ThrowOpenError(path, GetLastPlatformError());
    if (t_keptTables != nullptr) {
        std::erase_if(*t_keptTables, [&](const CKeepTablesOpen::Kept& kept) {
            return kept.schema == schema && kept.readOnly == readOnly && kept.path == path;
        });
        t_keptTables->push_back({path, schema, readOnly, table});
    }
    return table;
}

bool WriteColumnText(CSTable& table, int column, const std::string& text)
{
    const CSTableColumn* layout = table.GetColumnLayout(column);
    // Only a text column has a width; one that the file lacks is not written at all.
    if (!layout || layout->type != kColumnText) {
        table.SetString(column, text);
        return true;
    }
    // The column's last byte is the terminating zero.
    const std::string_view kept = CutToWholeCharacters(text, static_cast<size_t>(layout->width - 1));
    if (kept.size() == text.size()) {
        table.SetString(column, text);
        return true;
    }
    table.SetString(column, std::string(kept));
    return false;
}

// ---- CSSRecord ----

CSSRecord::CSSRecord(const CSharedPointer<CSTable>& table, int record, const std::string& mutexName, const void* owner)
    : m_owner(owner), m_mutex(mutexName), m_record(record), m_table(table), m_mutexName(mutexName)
{
}

CSSRecord::CSSRecord(const CSSRecord& other)
    : m_owner(other.m_owner),
      m_mutex(other.m_mutexName),
      m_record(other.m_record),
      m_table(other.m_table),
      m_mutexName(other.m_mutexName)
{
}

CSSRecord::~CSSRecord()
{
    // The last holder closes the table, which must happen under the table mutex.
    Platform::NamedMutexLock lock(m_mutex);
    m_table = CSharedPointer<CSTable>();
}

void CSSRecord::Select()
{
    Platform::NamedMutexLock lock(m_mutex);
    m_table->SetCurrent(m_record);
}

void CSSRecord::Delete()
{
    Platform::NamedMutexLock lock(m_mutex);
    Select();
    m_table->MarkDeleted();
}

bool CSSRecord::IsDeleted()
{
    Platform::NamedMutexLock lock(m_mutex);
    Select();
    return m_table->IsDeleted();
}

std::string CSSRecord::GetString(int column)
{
    Platform::NamedMutexLock lock(m_mutex);
    Select();
    return m_table->GetString(column);
}

bool CSSRecord::SetString(int column, const std::string& text)
{
    Platform::NamedMutexLock lock(m_mutex);
    Select();
    return WriteColumnText(*m_table.operator->(), column, text);
}

int CSSRecord::GetInt(int column)
{
    return std::atoi(GetString(column).c_str());
}

void CSSRecord::SetInt(int column, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    SetString(column, text);
}

bool CSSRecord::operator==(const CSSRecord& other) const
{
    if (m_record != other.m_record)
        return false;
    const CSTable* mine = m_table.Get();
    const CSTable* theirs = other.m_table.Get();
    if (mine == theirs)
        return true;
    if (!mine || !theirs)
        return false;
    return mine->GetFilePath() == theirs->GetFilePath();
}

// ---- CSSArrayBase ----

CSSArrayBase::CSSArrayBase(const std::string& path, const CSTableColumnDef* schema, bool readOnly)
    : m_table(OpenSharedTable(path, schema, readOnly)),
      m_mutex(GetTableMutexName(path)),
      m_mutexName(GetTableMutexName(path)),
      m_schema(schema)
{
}

CSSArrayBase::CSSArrayBase(const CSharedPointer<CSTable>& table, const CSTableColumnDef* schema)
    : m_table(table), m_mutex(GetTableMutexName({})), m_mutexName(GetTableMutexName({})), m_schema(schema)
{
}

CSSArrayBase::CSSArrayBase(const CSSArrayBase& other)
    : m_table(), m_mutex(other.m_mutexName), m_mutexName(other.m_mutexName), m_schema(other.m_schema)
{
    Platform::NamedMutexLock lock(m_mutex);
    m_table = other.m_table;
}

CSSArrayBase::~CSSArrayBase()
{
    Platform::NamedMutexLock lock(m_mutex);
    m_table = CSharedPointer<CSTable>();
}

int CSSArrayBase::GetCount()
{
    Platform::NamedMutexLock lock(m_mutex);
    return m_table->GetRecordCount();
}

int CSSArrayBase::Pack()
{
    Platform::NamedMutexLock lock(m_mutex);
    return m_table->Pack();
}

void CSSArrayBase::RemoveAll()
{
    Platform::NamedMutexLock lock(m_mutex);
    CSTable& table = *m_table.operator->();
    table.RemoveAll();
    const std::string path = table.GetFilePath();
    const bool readOnly = table.IsReadOnly();
    table.Close();
    if (!table.Open(path, m_schema, readOnly, true))
        ThrowOpenError(path, GetLastPlatformError());
}

CSTable& CSSArrayBase::GetTable()
{
    if (m_table.IsEmpty())
        ThrowInternalError("SSArray", 260);
    return *m_table.Get();
}

int CSSArrayBase::AppendRecord()
{
    Platform::NamedMutexLock lock(m_mutex);
    return m_table->Append();
}

int CSSArrayBase::AppendFilled(const std::function<void(int)>& fill, const std::function<void(int)>& undo)
{
    Platform::NamedMutexLock lock(m_mutex);
    // The row is filled in memory and appended whole, in one write.
    const int record = m_table->BeginNewRecord();
    try {
        fill(record);
        m_table->EndNewRecord();
    } catch (...) {
        // The failure that brought us here is the one to report.
        try {
            if (undo)
                undo(record);
        } catch (...) {
        }
        DropUnfinishedRecord(record);
        throw;
    }
    return record;
}

void CSSArrayBase::DropUnfinishedRecord(int record) noexcept
{
    try {
        Platform::NamedMutexLock lock(m_mutex);
        m_table->SetCurrent(record);
        m_table->MarkDeleted();
    } catch (...) {
        // The failure that brought us here is the one to report.
    }
    try {
        // A row still in memory goes to the file (marked deleted), as the rows written
        // column by column did, and is no longer held either way.
        Platform::NamedMutexLock lock(m_mutex);
        m_table->EndNewRecord();
    } catch (...) {
    }
}
