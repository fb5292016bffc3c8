// A prospect import of a comma-delimited file through the import builder into a fresh
// prospect table: the first pass (column names) and the second (one prospect per row,
// each written as it is read), timed apart, for a few sizes.
// Usage: bench_import [rows...]   (default 1000 10000; files under $TMPDIR)
#include "Quillora/gui/transfer/ImportBuilder.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/Members.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the system time during a run cannot distort
// the interval.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Each row spans two physical lines, because the quoted note holds a bare line feed, and the
// quoted company holds a comma. Row 1001 gets "Company 1, AB", since company numbers repeat after
// 1000 rows while addresses stay unique.
void WriteFile(const std::string& path, int rows)
{
    // Binary mode keeps the CRLF row ends and the lone LF inside the notes exactly as written on
    // every platform.
    std::ofstream out(path, std::ios::binary);
    out << "Email,Name,Company,Notes\r\n";
    for (int i = 0; i < rows; ++i)
        out << "user" << i << "@example.org,Anna Maria Berg " << i << ",\"Company " << i % 1000 << ", AB\",\"note\nline "
            << i << "\"\r\n";
}

void Run(const std::filesystem::path& folder, int rows)
{
    const std::string file = (folder / ("import" + std::to_string(rows) + ".csv")).string();
    WriteFile(file, rows);
    CMembers members((folder / (std::to_string(rows) + ".MBR")).string(), false);
    CMemberCustomFields fields((folder / (std::to_string(rows) + ".MCF")).string(), false);
    ImportAddresses::CCommaDelimitedTextFile reader;
    reader.SetFileName(file);
    reader.SetFirstLineHasNames(true);
    ImportAddresses::CImportBuilder builder;
    // The clock starts after the file is written and the tables are opened, so neither cost counts
    // towards the first pass.
    const Clock::time_point first = Clock::now();
    if (!builder.Initialize(&reader, &members, &fields)) {
        std::printf("first pass failed\n");
        return;
    }
    const double firstPass = Seconds(first);
    // These names must match the header that WriteFile puts out.
    builder.SetColumnMapping("Email", ImportAddresses::IMPORT_EMAIL);
    builder.SetColumnMapping("Name", ImportAddresses::IMPORT_FULL_NAME);
    builder.SetColumnMapping("Company", 0);
    builder.SetColumnMapping("Notes", 1);
    const Clock::time_point second = Clock::now();
    const bool ok = builder.Import();
    const double secondPass = Seconds(second);
    // The row is marked when the import reports failure or when the table does not hold exactly
    // one prospect per generated row.
    std::printf("%7d rows: first pass %8.3f s, import %8.3f s (%8.0f prospects/s)%s\n", rows, firstPass, secondPass,
                rows / secondPass, ok && members.GetCount() == rows ? "" : "  WRONG COUNT");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000};
    // mkdtemp overwrites the six X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_import.XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    // The file names carry the row count, so different sizes share the folder without sharing a
    // table.
    for (int rows : sizes)
        Run(folder, rows);
    std::filesystem::remove_all(folder);
    return 0;
}
