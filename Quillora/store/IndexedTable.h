// The indexed shapes of the typed tables: a table and its row cursors that share one
// sorted index of the key column (prospects by e-mail address, received-message
// identifiers by UID).
//
// The key column is written only through SetKey and records are deleted only through
// DeleteIndexed, so the index always lists every live record once: the column changes
// and the record's entry moves to its sorted place (or the record leaves the index and is
// marked deleted), all under the table mutex, and once begun the steps finish together
// even when another thread flags the table in between. A row being added is listed once,
// at the end of its add, with the key its defaults and fill leave in it.
#pragma once

#include "Quillora/store/SortedIndex.h"
#include "Quillora/store/TypedTable.h"

template <class TIndex>
class CSSIndexedRecord : public CSSRecord {
public:
    CSSIndexedRecord(const CSharedPointer<CSTable>& table, int record, const std::string& mutexName, const void* owner,
                     const CSharedPointer<TIndex>& index)
        : CSSRecord(table, record, mutexName, owner), m_index(index)
    {
    }
    CSSIndexedRecord(const CSSIndexedRecord& other) : CSSRecord(other), m_index(other.m_index) {}
    ~CSSIndexedRecord() override
    {
        Platform::NamedMutexLock lock(m_mutex);
        m_index = CSharedPointer<TIndex>();
    }

    void DeleteIndexed()
    {
        Platform::NamedMutexLock lock(m_mutex);
        CSTable::CGuardHold hold(*m_table.operator->());
        m_index->Remove(m_record);
        CSSRecord::Delete();
    }

    void SetKey(int keyColumn, const std::string& key)
    {
        Platform::NamedMutexLock lock(m_mutex);
        CSTable::CGuardHold hold(*m_table.operator->());
        m_index->ChangeKey(m_record, [&] { SetString(keyColumn, key); });
    }

    CSharedPointer<TIndex>& GetIndex() { return m_index; }

protected:
    CSharedPointer<TIndex> m_index;
};

// A typed table of TRecord rows with its index on path + ".IDX"; TRecord is constructed
// as (table, record number, mutex name, owner, index), TIndex as (table, index path).
template <class TRecord, class TIndex>
class CSSIndexedArray : public CSSArray<TRecord> {
public:
    CSSIndexedArray(const std::string& path, bool readOnly) : CSSArray<TRecord>(path, readOnly)
    {
        Platform::NamedMutexLock lock(this->m_mutex);
        m_index = CSharedPointer<TIndex>(new TIndex(this->m_table, path + ".IDX"));
    }
    CSSIndexedArray(const CSSIndexedArray& other) : CSSArray<TRecord>(other), m_index(other.m_index) {}
    ~CSSIndexedArray() override
    {
        Platform::NamedMutexLock lock(this->m_mutex);
        m_index = CSharedPointer<TIndex>();
    }

    TRecord GetAt(int record) { return TRecord(this->m_table, record, this->m_mutexName, this, m_index); }

    // Adds a row with its defaults, then fill runs on it: all in memory, so the row
    // reaches the file in one write and its index entry goes in once, with the key it
    // ends with.
    int Add(const std::function<void(TRecord&)>& fill = {})
    {
        Platform::NamedMutexLock lock(this->m_mutex);
        // The new row and its index entry go in together (see CSTable::CGuardHold).
        CSTable::CGuardHold hold(*this->m_table.operator->());
        return this->AppendFilled(
            [this, &fill](int record) {
                m_index->ExpectNewRecord(record);
                TRecord row = GetAt(record);
                CSSArray<TRecord>::ResetRecord(row);
                if (fill)
                    fill(row);
                m_index->ListNewRecord();
            },
            [this](int record) {
                m_index->ExpectNewRecord(-1);
                m_index->Remove(record);
            });
    }

    CSharedPointer<TIndex>& GetIndex() { return m_index; }

protected:
    CSharedPointer<TIndex> m_index;
};
