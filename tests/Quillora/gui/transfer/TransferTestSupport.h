// Helpers of the delimited text tests: a fresh folder per test, whole files, a target
// that keeps every record, a source over a vector of records, and files written and read
// by Python's csv module (interop_csv.py) as rows of fields.
#pragma once

#include "Quillora/gui/transfer/DataExport.h"
#include "Quillora/gui/transfer/DelimitedText.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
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

using CsvRow = std::vector<std::string>;

inline std::string InteropScript()
{
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/Quillora/gui/transfer/interop_csv.py";
}

// The rows in the script's form: one line per row, each field "x" and the hexadecimal of
// its bytes, fields separated by blanks.
inline std::string EncodeRows(const std::vector<CsvRow>& rows)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const CsvRow& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            text += i == 0 ? "x" : " x";
            for (unsigned char c : row[i]) {
                text.push_back(kHex[c >> 4]);
                text.push_back(kHex[c & 15]);
            }
        }
        text.push_back('\n');
    }
    return text;
}

// mode "write": the rows file from becomes the csv file to; "read": the other way round.
// delimiter "comma" or "tab".
inline void RunPython(const std::string& mode, const std::string& from, const std::string& to,
                      const std::string& delimiter)
{
    const std::string command = std::string("/usr/bin/python3 '") + InteropScript() + "' " + mode + " '" + from +
                                "' '" + to + "' " + delimiter;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The rows written by Python's csv writer into path.
inline void WriteCsvWithPython(const std::string& path, const std::vector<CsvRow>& rows, const std::string& delimiter)
{
    const std::string rowsFile = path + ".rows";
    WriteText(rowsFile, EncodeRows(rows));
    RunPython("write", rowsFile, path, delimiter);
}

// The rows of a csv file as Python's csv reader reads it. Python decodes the file as
// strict UTF-8, so a file that is not valid UTF-8 fails the test here.
inline std::vector<CsvRow> ReadCsvWithPython(const std::string& path, const std::string& delimiter)
{
    const std::string rowsFile = path + ".rows";
    RunPython("read", path, rowsFile, delimiter);
    std::vector<CsvRow> rows;
    std::istringstream lines(ReadText(rowsFile));
    std::string line;
    while (std::getline(lines, line)) {
        CsvRow row;
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            std::string value;
            for (size_t i = 1; i + 1 < field.size(); i += 2)
                value.push_back(static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16)));
            row.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}
