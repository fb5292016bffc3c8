// Helpers of the delimited text tests: a fresh folder per test, whole files, a target
// that keeps every record, and a source over a vector of records.
#pragma once

#include "Quillora/gui/transfer/DataExport.h"
#include "Quillora/gui/transfer/DelimitedText.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CTransferFolder {
public:
    CTransferFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "transfertest.XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~CTransferFolder() { std::filesystem::remove_all(m_path); }
    CTransferFolder(const CTransferFolder&) = delete;
    CTransferFolder& operator=(const CTransferFolder&) = delete;
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CKeepRecords : public ImportAddresses::IImportTarget {
public:
    bool OnRecord(const ImportAddresses::CRecord& record) override
    {
        records.push_back(record);
        return true;
    }
    std::vector<ImportAddresses::CRecord> records;
};

class CVectorSource : public DataExport::IDataSource {
public:
    CVectorSource(std::vector<std::string> columns, std::vector<DataExport::CRecord> records)
        : m_columns(std::move(columns)), m_records(std::move(records))
    {
    }
    bool MoveFirst() override
    {
        m_at = 0;
        return !m_records.empty();
    }
    bool GetRecord(DataExport::CRecord& record) override
    {
        record = m_records[m_at];
        return true;
    }
    bool MoveNext() override { return ++m_at < m_records.size(); }
    bool GetColumnNames(std::vector<std::string>& names) override
    {
        names = m_columns;
        return true;
    }

private:
    std::vector<std::string> m_columns;
    std::vector<DataExport::CRecord> m_records;
    size_t m_at = 0;
};
