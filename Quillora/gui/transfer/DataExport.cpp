// Comma-delimited export (see DataExport.h).
#include "Quillora/gui/transfer/DataExport.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cerrno>

namespace DataExport {

// Turns records into comma-delimited lines and writes them to a file through a C stream. Export
// asks for the column names once, then passes the records one by one to the filter, which builds
// each line in its own buffer and sends it to its writer. A failed write stops the export. Export
// does not close the writer, so the caller has to call Close afterwards to learn whether the
// buffered bytes could be written.
CFileWriter::~CFileWriter()
{
    if (m_file)
        std::fclose(m_file);
}

bool CFileWriter::Fail(const char* operation)
{
    // Reads errno, so it has to be called before another library call can change it.
    SetLastErrorFromException(CVekException(std::string("Cannot ") + operation + " the file \"" + m_path + "\"",
                                            PlatformErrorFromErrno(errno, true)));
    return false;
}

bool CFileWriter::Open(const std::string& path)
{
    if (m_file)
        std::fclose(m_file);
    m_path = path;
    m_file = std::fopen(path.c_str(), "wb");
    return m_file ? true : Fail("create");
}

bool CFileWriter::Write(std::string_view text)
{
    if (!m_file) {
        SetLastErrorText(InternalErrorText("DataExport", 140));
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        return Fail("write");
    return true;
}

bool CFileWriter::EndLine()
{
    return Write("\r\n");
}

bool CFileWriter::Close()
{
    if (!m_file)
        return true;
    std::FILE* file = m_file;
    // Cleared first, so that a second Close or the destructor can't close the same stream twice.
    m_file = nullptr;
    const bool flushed = std::fflush(file) == 0;
    // fclose runs even after a failed flush, to release the stream, and may change errno; the
    // flush's own error is kept for Fail.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed) {
        errno = flushError;
        return Fail("write");
    }
    return closed ? true : Fail("write");
}

void AppendCommaDelimitedValue(std::string& line, std::string_view value)
{
    // A quote is a reason to enclose the value too: unenclosed, a value that begins with
    // a quote would read back as a quoted field.
    const bool enclose = value.find_first_of(",\"\r\n") != std::string_view::npos;
    if (enclose)
        line.push_back('"');
    // The value a"b, CR LF, c comes out as "a""b, LF, c"; a CR with no LF after it is kept.
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"')
            line.push_back('"');
        else if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            continue;  // CR LF becomes LF
        line.push_back(c);
    }
    if (enclose)
        line.push_back('"');
}

std::string FormatCommaDelimitedValue(std::string_view value)
{
    std::string formatted;
    AppendCommaDelimitedValue(formatted, value);
    return formatted;
}

bool CCommaDelimitedFilter::WriteRecord(const std::vector<std::string>& columnNames, const CRecord& record)
{
    if (!m_writer) {
        SetLastErrorText(InternalErrorText("DataExport", 74));
        return false;
    }
    if (columnNames.empty())
        return true;
    m_line.clear();
    for (size_t i = 0; i < columnNames.size(); ++i) {
        if (i > 0)
            m_line.push_back(',');
        const auto value = record.find(columnNames[i]);
        // A missing column still gets its comma: columns a, b, c without a value for b give 1,,3.
        if (value != record.end())
            AppendCommaDelimitedValue(m_line, value->second);
    }
    if (!m_writer->Write(m_line))
        return false;
    return m_writer->EndLine();
}

bool Export(IDataSource& source, IFilter& filter)
{
    std::vector<std::string> columns;
    if (!source.GetColumnNames(columns))
        return false;
    if (source.MoveFirst()) {
        CRecord record;
        do {
            // Emptied each time, so that a column this record lacks can't keep the previous
            // record's value.
            record.clear();
            // A record the source cannot give is skipped.
            if (source.GetRecord(record) && !filter.WriteRecord(columns, record))
                return false;
        } while (source.MoveNext());
    }
    return filter.Finish();
}

}  // namespace DataExport
