// Delimited text export and import of 100,000 prospect-like rows (8 columns; quotes,
// commas, line breaks and non-ASCII in some of them), side by side with Python's csv
// module doing the same work on the same rows and file: csv.DictWriter from dictionaries,
// csv.DictReader into dictionaries. The runs are interleaved (ours, Python's) over several
// rounds; the medians and their ratio are printed. Python's times count the work alone.
// Usage: bench_transfer [rows] [rounds]   (files go to a temporary folder under $TMPDIR)
#include "Quillora/gui/transfer/DataExport.h"
#include "Quillora/gui/transfer/DelimitedText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// These names are the header row and must match the keys that Row uses, in the same order.
const char* const kColumns[] = {"Email", "First", "Last", "Notes", "Company", "City", "Phone", "Active"};

// The rows of bench_transfer.py, value for value.
DataExport::CRecord Row(int i)
{
    // One row in ten needs its quotes doubled and its comma protected, and one in ten holds a line
    // break: row 20 says "hi" twice, row 21 spans two lines.
    std::string notes;
    if (i % 10 == 0)
        notes = "said \"hi\", twice " + std::to_string(i);
    else if (i % 10 == 1)
        notes = "line one\nline two " + std::to_string(i);
    else
        notes = "note " + std::to_string(i);
    char phone[32];
    std::snprintf(phone, sizeof phone, "+46 31 %06d", i);
    // The accented letters are written as UTF-8 bytes, so the source encoding does not matter. Row
    // 300 gives Émile, Berg9 (300 % 97), "Company 300, AB", phone "+46 31 000300" and Active 0.
    return {
        {"Email", "user" + std::to_string(i) + "@example.org"},
        {"First", i % 3 ? "Anna" : "\xc3\x89mile"},
        {"Last", "Berg" + std::to_string(i % 97)},
        {"Notes", notes},
        {"Company", "Company " + std::to_string(i % 1000) + ", AB"},
        {"City", "G\xc3\xb6teborg"},
        {"Phone", phone},
        {"Active", std::to_string(i % 2)},
    };
}

// A cursor over rows held elsewhere: it keeps only a reference, so the vector must outlive it.
// GetRecord does no range check and relies on MoveFirst or MoveNext having just returned true.
class CRows : public DataExport::IDataSource {
public:
    explicit CRows(const std::vector<DataExport::CRecord>& rows) : m_rows(rows) {}
    bool MoveFirst() override
    {
        m_at = 0;
        return !m_rows.empty();
    }
    bool GetRecord(DataExport::CRecord& record) override
    {
        // The row is copied into the caller's record, and that copy is part of the measured export
        // time.
        record = m_rows[m_at];
        return true;
    }
    // The position advances before the test: with three rows the calls return true at 1 and 2,
    // then false at 3, one past the end.
    bool MoveNext() override { return ++m_at < m_rows.size(); }
    bool GetColumnNames(std::vector<std::string>& names) override
    {
        names.assign(std::begin(kColumns), std::end(kColumns));
        return true;
    }

private:
    const std::vector<DataExport::CRecord>& m_rows;
    size_t m_at = 0;
};

class CCount : public ImportAddresses::IImportTarget {
public:
    bool OnRecord(const ImportAddresses::CRecord& record) override
    {
        ++records;
        // Only the values are added up, not the column names. The total gives a figure to set
        // beside the one Python prints.
        for (const auto& field : record)
            bytes += field.second.size();
        return true;
    }
    size_t records = 0;
    size_t bytes = 0;
};

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the script and reads its first figure (seconds) and the rest of its line.
double RunPython(const std::string& arguments, std::string& rest)
{
    const std::string command = std::string("/usr/bin/python3 ") + BENCH_TRANSFER_SCRIPT + " " + arguments;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        std::perror("popen");
        std::exit(1);
    }
    // Only the first line of output is read, up to 255 characters.
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose comes first in the condition so that the pipe is closed and the child waited for even
    // when nothing was read. A non-zero exit status ends the benchmark, as a missing line does.
    if (::pclose(pipe) != 0 || !got) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    char* end = nullptr;
    // strtod leaves end at the first character after the number, so a line "0.25 10 rows" yields
    // 0.25 and leaves " 10 rows" for rest.
    const double seconds = std::strtod(line, &end);
    rest = end;
    // If only blanks are left, find_last_not_of returns npos, and adding 1 wraps to 0, which
    // empties the string.
    rest.erase(rest.find_last_not_of(" \n") + 1);
    return seconds;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Taking the vector by value lets it be sorted without disturbing the caller's. It must not be
// empty. Five values give the third smallest; an even number gives the upper of the two middle
// ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_transfer.XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    const std::string ours = folder + "/ours.csv";
    const std::string python = folder + "/python.csv";

    std::vector<DataExport::CRecord> rows;
    // All rows are built before any clock starts, so generating them is not charged to the export.
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(Row(i));

    std::vector<double> ourExport, pythonExport, ourImport, pythonImport;
    std::string pythonRead;
    CCount lastRead;
    for (int round = 0; round < rounds; ++round) {
        // The inner block makes the writer, filter and source go out of scope before the time is
        // taken, so their destruction is counted along with opening, writing and closing.
        Clock::time_point start = Clock::now();
        {
            DataExport::CFileWriter writer;
            DataExport::CCommaDelimitedFilter filter;
            filter.SetWriter(&writer);
            CRows source(rows);
            // Close is checked as well as Export, so a failure reported only on closing also stops
            // the run.
            if (!writer.Open(ours) || !DataExport::Export(source, filter) || !writer.Close())
                return 1;
        }
        ourExport.push_back(Since(start));
        std::string rest;
        // The script gets the row count rather than the rows and must generate the same data
        // itself. The rest of its line is not used for the export.
        pythonExport.push_back(RunPython("export " + python + " " + std::to_string(count), rest));

        start = Clock::now();
        // A new counter each round keeps the totals at one file's worth; lastRead then holds those
        // of the final round.
        CCount target;
        ImportAddresses::CCommaDelimitedTextFile reader;
        reader.SetTarget(&target);
        reader.SetFileName(ours);
        if (!reader.Import())
            return 1;
        ourImport.push_back(Since(start));
        lastRead = target;
        // Python reads our file, not its own, so both readers parse the same bytes.
        pythonImport.push_back(RunPython("import " + ours, pythonRead));
    }

    // Compares the files as they stand after the last round. The result also decides the exit
    // status, so differing output makes the program return 1.
    const bool same = FileBytes(ours) == FileBytes(python);
    std::printf("rows: %d, file: %zu bytes, our export and csv.DictWriter's byte for byte equal: %s\n", count,
                static_cast<size_t>(std::filesystem::file_size(ours)), same ? "yes" : "NO");
    std::printf("records read: ours %zu (%zu field bytes), csv.DictReader %s\n", lastRead.records, lastRead.bytes,
                pythonRead.c_str());
    std::printf("median of %d interleaved rounds:\n", rounds);
    // A ratio above 1 means ours is faster: medians of 0.3 s and 0.9 s print 3.0.
    std::printf("  export  ours %.3f s   python csv %.3f s   python/ours %.1f\n", Median(ourExport),
                Median(pythonExport), Median(pythonExport) / Median(ourExport));
    std::printf("  import  ours %.3f s   python csv %.3f s   python/ours %.1f\n", Median(ourImport),
                Median(pythonImport), Median(pythonImport) / Median(ourImport));
    std::filesystem::remove_all(folder);
    return same ? 0 : 1;
}
