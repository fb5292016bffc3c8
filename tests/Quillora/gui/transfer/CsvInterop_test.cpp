// Delimited text side by side with an independent reader and writer, Python's csv module
// (/usr/bin/python3): files that our export writes Python reads back field for field, and
// files that Python writes (comma and tab) our reader reads back field for field. The rows
// hold separators, quotes, doubled quotes, line breaks, lone carriage returns, blanks and
// non-ASCII text.
//
// Two differences of the formats are left out of the rows on purpose: a CR LF inside a
// value is read back as LF (the file is read as text), and a separator at the end of a line
// makes no empty last field in our reader, so a missing trailing field counts as empty.
#include "Quillora/gui/transfer/DataExport.h"
#include "Quillora/gui/transfer/DelimitedText.h"

#include "Quillora/Shared/Utility/LastError.h"
#include "TransferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using Row = CsvRow;

// Random rows of 1 to 6 fields over an alphabet of the characters that matter.
std::vector<Row> MakeRows(unsigned seed)
{
    const std::vector<std::string> pieces = {"a", "Z", " ", ",", "\t", "\"", "\"\"", "\n", "\r", "\xc3\xa9",
                                             "\xe2\x82\xac", "x@y.org", "'", ";"};
    std::mt19937 random(seed);
    std::vector<Row> rows = {
        {"plain", "", "\"quoted\"", "\"", "say \"hi\", then"},
        {"multi\nline\n\nfield", "tab\tand,comma", "caf\xc3\xa9 \xe2\x82\xac"},
        {""},
        {"", "", "last"},
    };
    for (int r = 0; r < 300; ++r) {
        Row row(1 + random() % 6);
        for (std::string& field : row) {
            const int length = static_cast<int>(random() % 7);
            for (int i = 0; i < length; ++i) {
                const std::string& piece = pieces[random() % pieces.size()];
                // CR LF inside a value reads back as LF (see above).
                if (piece == "\n" && !field.empty() && field.back() == '\r')
                    continue;
                field += piece;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// The rows read back field for field, a missing trailing field counting as empty (and
// an export writes every row as wide as the widest).
void ExpectSameRows(const std::vector<Row>& expected, const std::vector<Row>& got)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        const size_t width = std::max(got[r].size(), expected[r].size());
        for (size_t i = 0; i < width; ++i) {
            const std::string want = i < expected[r].size() ? expected[r][i] : std::string();
            EXPECT_EQ(i < got[r].size() ? got[r][i] : std::string(), want) << "row " << r << " field " << i;
        }
    }
}

class Rows : public DataExport::IDataSource {
public:
    explicit Rows(const std::vector<Row>& rows) : m_rows(rows) {}
    bool MoveFirst() override
    {
        m_at = 0;
        return !m_rows.empty();
    }
    bool GetRecord(DataExport::CRecord& record) override
    {
        for (size_t i = 0; i < m_rows[m_at].size(); ++i)
            record[Name(i)] = m_rows[m_at][i];
        return true;
    }
    bool MoveNext() override { return ++m_at < m_rows.size(); }
    bool GetColumnNames(std::vector<std::string>& names) override
    {
        // Every row has its own width: the columns of the widest, a narrower row's missing
        // columns written empty. Compared as missing = empty, that changes nothing.
        size_t widest = 0;
        for (const Row& row : m_rows)
            widest = std::max(widest, row.size());
        for (size_t i = 0; i < widest; ++i)
            names.push_back(Name(i));
        return true;
    }
    static std::string Name(size_t i) { return "Column " + std::to_string(i + 1); }

private:
    const std::vector<Row>& m_rows;
    size_t m_at = 0;
};

std::vector<Row> ReadWithOurReader(ImportAddresses::CTextFile& reader, const std::string& path)
{
    CKeepRecords target;
    reader.SetTarget(&target);
    reader.SetFileName(path);
    EXPECT_TRUE(reader.Import()) << GetLastErrorText();
    std::vector<Row> rows;
    for (const ImportAddresses::CRecord& record : target.records) {
        Row row(record.size());
        for (size_t i = 0; i < row.size(); ++i) {
            const auto field = record.find(Rows::Name(i));
            EXPECT_NE(field, record.end()) << "columns must be numbered without gaps";
            if (field != record.end())
                row[i] = field->second;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(CsvInterop, PythonReadsWhatWeExport)
{
    CTransferFolder folder;
    const std::vector<Row> rows = MakeRows(1);
    DataExport::CFileWriter writer;
    ASSERT_TRUE(writer.Open(folder / "ours.csv"));
    DataExport::CCommaDelimitedFilter filter;
    filter.SetWriter(&writer);
    ASSERT_TRUE(DataExport::Export(*std::make_unique<Rows>(rows), filter));
    ASSERT_TRUE(writer.Close());
    ExpectSameRows(rows, ReadCsvWithPython(folder / "ours.csv", "comma"));

    // And our reader reads its own export back the same way.
    ImportAddresses::CCommaDelimitedTextFile reader;
    ExpectSameRows(rows, ReadWithOurReader(reader, folder / "ours.csv"));
}

TEST(CsvInterop, WeReadWhatPythonWrites)
{
    CTransferFolder folder;
    for (const char* delimiter : {"comma", "tab"}) {
        const bool tab = std::string(delimiter) == "tab";
        const std::vector<Row> rows = MakeRows(tab ? 2 : 3);
        WriteText(folder / "rows.txt", EncodeRows(rows));
        RunPython("write", folder / "rows.txt", folder / "python.csv", delimiter);
        ImportAddresses::CTabDelimitedTextFile tabReader;
        ImportAddresses::CCommaDelimitedTextFile commaReader;
        ImportAddresses::CTextFile& reader =
            tab ? static_cast<ImportAddresses::CTextFile&>(tabReader) : commaReader;
        SCOPED_TRACE(delimiter);
        ExpectSameRows(rows, ReadWithOurReader(reader, folder / "python.csv"));
    }
}

}  // namespace
