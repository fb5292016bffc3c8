// Exporting records (prospects) as comma-delimited text.
//
// Export moves every record of a data source through a filter, which formats it as one
// line and hands the text to a writer. Each line ends with CR LF; there is no header
// line. A value that holds a comma, a double quote, a carriage return or a line feed is
// enclosed in double quotes, each quote inside doubled, and a CR LF inside becomes a
// single LF; so every value reads back unchanged through the delimited text reader (and
// any reader of the common CSV form), except that CR LF inside a value reads back as LF.
//
// Failures answer false with the reason as the calling thread's last-error text.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace DataExport {

using CRecord = std::map<std::string, std::string>;

class IDataSource {
public:
    virtual ~IDataSource() = default;
    // Moves to the first record; returns false for an empty source.
    virtual bool MoveFirst() = 0;
    virtual bool GetRecord(CRecord& record) = 0;
    // False after the last record.
    virtual bool MoveNext() = 0;
    // The columns to export, in output order.
    virtual bool GetColumnNames(std::vector<std::string>& names) = 0;
};

class IWriter {
public:
    virtual ~IWriter() = default;
    virtual bool Write(std::string_view text) = 0;
    virtual bool EndLine() = 0;
};

class IFilter {
public:
    virtual ~IFilter() = default;
    virtual bool WriteRecord(const std::vector<std::string>& columnNames, const CRecord& record) = 0;
    virtual bool Finish() = 0;
};

// Writes bytes unchanged to one file, through a buffer. Close reports a write that only
// failed when the buffer was flushed; the destructor closes without a report.
class CFileWriter : public IWriter {
public:
    CFileWriter() = default;
    ~CFileWriter() override;
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    // Creates or truncates the file.
    bool Open(const std::string& path);
    bool Write(std::string_view text) override;
    bool EndLine() override;
    bool Close();

private:
    bool Fail(const char* operation);

    std::FILE* m_file = nullptr;
    std::string m_path;
};

class CCommaDelimitedFilter : public IFilter {
public:
    void SetWriter(IWriter* writer) { m_writer = writer; }
    // The record's value of each column (empty when it has none), comma-separated.
    bool WriteRecord(const std::vector<std::string>& columnNames, const CRecord& record) override;
    bool Finish() override { return true; }

private:
    IWriter* m_writer = nullptr;
    std::string m_line;
};

// One value as it is written into a line.
std::string FormatCommaDelimitedValue(std::string_view value);
// Appends the formatted value to line.
void AppendCommaDelimitedValue(std::string& line, std::string_view value);

// Every record of the source that it can give, through the filter; then Finish.
bool Export(IDataSource& source, IFilter& filter);

}  // namespace DataExport
