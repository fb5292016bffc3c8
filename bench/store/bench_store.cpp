// Record store timings on prospect tables of the real layout (1083-byte records with 65
// memo columns) and on the received-message identifier store:
// - bulk build of 100,000 prospects through the in-memory index;
// - 10,000 look-ups by e-mail address at 10k, 100k and 250k rows (p50/p99);
// - upgrade of 100k rows written by the previous version (one column added);
// - single adds at 100k rows with the index on file (p50/p99);
// - pack of 100k rows with 10% scattered deletions (time, bytes written vs file size);
// - 100,000 memo rewrites (p50/p99 of the first and the last 10,000: must not grow);
// - identifier store with 50,000 entries (build, Contains p50/p99);
// - against SQLite, the same work in the same run: prospects at 10k, 100k and 1M rows
//   (bulk build, look-up, single add, pack against VACUUM) and the identifier store.
// Each comparison with SQLite also prints rows of the summary table that scripts/bench
// ends with (SUMMARY|figure|ours|SQLite|its figure|SQLite / ours). Files go to a
// temporary folder ($TMPDIR); run a release build.
#include "Quillora/store/IndexedTable.h"
#include "Quillora/store/TableUpgrade.h"
#include "Quillora/store/UidlStore.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The schema is built on the first call and shared by every later one. Its columns count from 1:
// eight text columns are 1 to 8, the 64 memo columns of the loop are 9 to 72, and the last memo
// column is 73. The benchmarks below use these numbers directly, so inserting a column in the
// middle would shift what they write.
CSTableColumnDef* BuildProspectSchema()
{
    static std::vector<CSTableColumnDef> schema = [] {
        // The third value of a column is the version it belongs to. The versions rise along the
        // list, so cutting columns off the end gives the layout of an earlier version, which
        // BM_Upgrade100k relies on.
        std::vector<CSTableColumnDef> columns = {
            {kColumnText, 128, 0x200, ""}, {kColumnText, 30, 0x200, ""}, {kColumnText, 30, 0x200, ""},
            {kColumnText, 30, 0x200, ""},  {kColumnText, 512, 0x200, ""}, {kColumnText, 4, 0x200, ""},
            {kColumnText, 40, 0x400, ""},  {kColumnText, 40, 0x400, ""},
        };
        for (int i = 0; i < 64; ++i)
            columns.push_back({kColumnMemo, 4, 0x1000, ""});
        columns.push_back({kColumnMemo, 4, 0x2000, ""});
        // A size of 0 ends the list. Callers get a bare pointer without a length, so a loop such
        // as the one in BM_Upgrade100k stops only at this entry.
        columns.push_back({0, 0, 0, nullptr});
        return columns;
    }();
    // The pointer stays valid for the whole run because the vector is static and does not change
    // once built.
    return schema.data();
}

class CBenchEmailIndex : public CSSIndex<CCompareEmail, 1> {
public:
    CBenchEmailIndex(const CSharedPointer<CSTable>& table, const std::string& path) : CSSIndex(table, path) {}
};

class CBenchProspect : public CSSIndexedRecord<CBenchEmailIndex> {
public:
    using CSSIndexedRecord::CSSIndexedRecord;
    static const CSTableColumnDef* GetColumns() { return BuildProspectSchema(); }
    void SetDefaults()
    {
        // One lock spans all the writes, so no other holder of the mutex meets a row with only
        // some of its defaults.
        Platform::NamedMutexLock lock(m_mutex);
        SetKey(1, "Enter an email here");
        // Columns 2, 3, 4, 5 and 7 start empty, and 6 and 8 start as "0". kSqliteInsert writes the
        // same constants, so a change here has to be made there too or the two sides no longer
        // store equal rows.
        for (int column : {2, 3, 4, 5, 7})
            SetString(column, "");
        SetString(6, "0");
        SetString(8, "0");
    }
};

using CBenchProspects = CSSIndexedArray<CBenchProspect, CBenchEmailIndex>;

// The first call makes the folder and later calls answer the same path, so benchmarks can share
// files by name. mkdtemp writes the final name over the X's in place, which is why it gets the
// writable buffer of the string.
std::string Folder()
{
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "storebench.XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return folder;
}

std::string Email(int i)
{
    char text[64];
    // In 64 bits: i * 7919 leaves the range of an int above about 271,000 rows.
    std::snprintf(text, sizeof text, "Prospect.%07lld@Example%03d.com", static_cast<long long>(i) * 7919 % 10000000,
                  i % 997);
    return text;
}

// A table of n prospects built through the bulk path; answers the seconds it took.
double BuildProspects(const std::string& path, int n)
{
    // The clock starts before the table is opened, so opening counts in the build time. Closing
    // does not, since the table is destroyed after the result is worked out.
    const auto start = Clock::now();
    CBenchProspects table(path, false);
    // The mutex is held for the whole build. Being declared after the table, the lock is released
    // before the table is destroyed.
    Platform::NamedMutexLock lock(table.GetMutex());
    table.GetIndex()->CreateInMem();
    {
        // The reference lives in a scope of its own that ends before the clock is read, so
        // whatever its destructor does is part of the measured build.
        CMemoryIndexRef<CBenchEmailIndex> bulk(table.GetIndex());
        // Each row filled while it is added, as the prospect list's add and copy do.
        for (int i = 0; i < n; ++i)
            table.Add([&](CBenchProspect& row) {
                // The address goes in through SetKey because column 1 is the indexed one; the
                // plain columns use SetString.
                row.SetKey(1, Email(i));
                row.SetString(2, "First" + std::to_string(i % 1000));
                row.SetString(4, "Last");
            });
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// All three values are in microseconds.
struct CPercentiles {
    double p50;
    double p99;
    double max;
};

CPercentiles Percentiles(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<size_t>(q * static_cast<double>(micros.size() - 1))]; };
    return {at(0.50), at(0.99), micros.back()};
}

// A row of the summary table that scripts/bench prints at the end: figure, ours, peer,
// the peer's figure, and the ratio peer / ours (above 1: ours takes less time).
void Summary(const std::string& figure, double ours, double theirs, const char* unit)
{
    // Values from 100 up are printed without decimals and smaller ones with three significant
    // digits: 123.6 becomes "124 us" and 0.01234 becomes "0.0123 us".
    auto text = [unit](double value) {
        char out[64];
        std::snprintf(out, sizeof out, value >= 100 ? "%.0f %s" : "%.3g %s", value, unit);
        return std::string(out);
    };
    // A time of 0 on our side prints a ratio of 0.00 instead of dividing by zero. With 2 s for
    // ours and 5 s for the peer the ratio is 2.50.
    std::printf("SUMMARY|%s|%s|SQLite|%s|%.2f\n", figure.c_str(), text(ours).c_str(), text(theirs).c_str(),
                ours > 0 ? theirs / ours : 0.0);
    // Output to a pipe is buffered in blocks, so without the flush a finished row could be lost if
    // a later benchmark ended the program early.
    std::fflush(stdout);
}

// The division drops the remainder, which suits the round counts used here: 10000 gives "10k rows"
// and 1000000 gives "1M rows".
std::string Rows(int rows)
{
    return rows >= 1000000 ? std::to_string(rows / 1000000) + "M rows" : std::to_string(rows / 1000) + "k rows";
}

double Micros(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Bytes this process has written through write calls so far.
double BytesWritten()
{
    // Each line of this Linux file is a name and a number, so reading them in pairs walks it line
    // by line. The wchar figure counts bytes handed to write calls, whether or not they have
    // reached the disk; changes made through a memory mapping are not in it.
    std::ifstream io("/proc/self/io");
    std::string name;
    double value = 0;
    while (io >> name >> value)
        if (name == "wchar:")
            return value;
    // Without the file or the entry the answer is 0, and a difference of two calls is then 0 as
    // well.
    return 0;
}

void BM_BulkBuild100k(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string path = Folder() + "/bulk.MBR";
        const double seconds = BuildProspects(path, 100000);
        state.counters["seconds"] = seconds;
        // The size is read after BuildProspects has returned and closed its table. It covers the
        // .MBR file alone, without the index beside it, in units of 1,000,000 bytes.
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    }
}

void BM_LookupByEmail(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string path = Folder() + "/lookup" + std::to_string(rows) + ".MBR";
    // The file name carries the row count, so a table already built at this size is used again.
    // The build stands outside the state loop and is not part of the time the framework reports.
    if (!std::filesystem::exists(path))
        BuildProspects(path, rows);
    CBenchProspects table(path, false);
    // The fixed seed makes every run ask for the same keys in the same order, so figures of
    // different runs can be compared.
    std::mt19937 random(42);
    for (auto _ : state) {
        std::vector<double> micros;
        micros.reserve(10000);
        // Of the 10,000 look-ups, the 1,000 with i divisible by 10 ask for a missing address, so
        // the counter should end at 9000. Another value means that the index and the rows
        // disagree.
        int found = 0;
        for (int i = 0; i < 10000; ++i) {
            const int which = static_cast<int>(random() % static_cast<unsigned>(rows));
            // One in ten asks for an address that is not there.
            const std::string key = i % 10 == 0 ? "missing" + Email(which) : Email(which);
            // The key is formatted before the clock starts. The time covers taking the mutex, the
            // search and filling the vector of record numbers.
            const auto start = Clock::now();
            std::vector<int> records;
            {
                Platform::NamedMutexLock lock(table.GetMutex());
                table.GetIndex()->FindAll(key, records);
            }
            micros.push_back(Micros(start));
            found += records.empty() ? 0 : 1;
        }
        const CPercentiles p = Percentiles(micros);
        state.counters["p50_us"] = p.p50;
        state.counters["p99_us"] = p.p99;
        state.counters["max_us"] = p.max;
        state.counters["found"] = found;
    }
}

// The same rows written by a program of version 0x1000, which lacks the last column.
void BM_Upgrade100k(benchmark::State& state)
{
    // The copy stops at the size 0 entry, so the list ends with column 73 when pop_back runs. The
    // new end entry may only be added after that, or pop_back would remove it instead of the
    // column.
    static std::vector<CSTableColumnDef> older = [] {
        std::vector<CSTableColumnDef> columns;
        for (const CSTableColumnDef* c = BuildProspectSchema(); c->size != 0; ++c)
            columns.push_back(*c);
        columns.pop_back();  // column 73, version 0x2000
        columns.push_back({0, 0, 0, nullptr});
        return columns;
    }();
    const std::string path = Folder() + "/upgrade.MBR";
    {
        // The table is closed at the end of this scope, before WriteTableVersion changes the
        // version stored for the same path.
        CSTable table;
        table.Open(path, older.data(), false, true);
        for (int i = 0; i < 100000; ++i) {
            table.Append();
            table.SetString(1, Email(i));
            table.SetString(2, "First");
            // Column 9 is the first memo column, so the upgrade has memo data to carry over as
            // well as fixed text.
            table.SetString(9, "custom value");
        }
    }
    // The rows were written by current code, so the file has to be marked as version 0x1000 for
    // the timed Open to treat it as older. This happens once, ahead of the loop, which is why the
    // benchmark is registered for a single iteration.
    WriteTableVersion(path, 0x1000);
    for (auto _ : state) {
        const auto start = Clock::now();
        CSTable table;
        // Opening with the full schema is the whole upgrade: the difference between the two column
        // lists is settled inside this call. The record size and count reported afterwards let a
        // reader check the outcome.
        table.Open(path, BuildProspectSchema(), false, true);
        state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["record_size"] = table.GetRecordSize();
        state.counters["records"] = table.GetRecordCount();
    }
}

void BM_SingleAddAt100k(benchmark::State& state)
{
    const std::string path = Folder() + "/add.MBR";
    BuildProspects(path, 100000);
    // BuildProspects has closed its table, and this one is opened again without CreateInMem, so
    // each add below pays for updating the index on file.
    CBenchProspects table(path, false);
    for (auto _ : state) {
        std::vector<double> micros;
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            {
                Platform::NamedMutexLock lock(table.GetMutex());
                table.Add([&](CBenchProspect& row) {
                    // The prefix keeps the new addresses apart from those of the build, which used
                    // the same values of i.
                    row.SetKey(1, "added" + Email(i));
                    row.SetString(2, "Added");
                });
            }
            micros.push_back(Micros(start));
        }
        const CPercentiles p = Percentiles(micros);
        state.counters["p50_us"] = p.p50;
        state.counters["p99_us"] = p.p99;
    }
}

void BM_Pack100kWithTenPercentDeleted(benchmark::State& state)
{
    const std::string path = Folder() + "/pack.MBR";
    BuildProspects(path, 100000);
    for (auto _ : state) {
        CBenchProspects table(path, false);
        Platform::NamedMutexLock lock(table.GetMutex());
        // The deletions go through an in-memory index, as the bulk build does, and its reference
        // is gone before the pack starts. They are setup and lie outside both measured times.
        table.GetIndex()->CreateInMem();
        {
            CMemoryIndexRef<CBenchEmailIndex> bulk(table.GetIndex());
            std::mt19937 random(7);
            for (int r = 0; r < 100000; ++r)
                if (random() % 10 == 0)
                    table.GetAt(r).DeleteIndexed();
        }
        // The size is taken before the pack, so the ratio compares the bytes written with the file
        // that still holds the deleted rows. A ratio of 1.0 means the pack wrote as much as that
        // whole file.
        const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
        const double writtenBefore = BytesWritten();
        const auto start = Clock::now();
        const int removed = table.Pack();
        const double packSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The counter is read before the index is rebuilt, so the rebuild's writes stay out of the
        // figure.
        const double packWritten = BytesWritten() - writtenBefore;
        const auto rebuildStart = Clock::now();
        // The index finds rows by record number, and closing the gaps of deleted rows changes
        // those numbers, so the rebuild has to follow the pack.
        table.GetIndex()->Rebuild();
        state.counters["pack_s"] = packSeconds;
        state.counters["index_rebuild_s"] = std::chrono::duration<double>(Clock::now() - rebuildStart).count();
        state.counters["removed"] = removed;
        state.counters["written_per_file"] = packWritten / fileBytes;
    }
}

void BM_MemoRewrites100k(benchmark::State& state)
{
    const std::string path = Folder() + "/memo.MBR";
    CBenchProspects table(path, false);
    {
        // The 1,000 rows are added before the loop, so the measurement below sees memo changes
        // alone.
        Platform::NamedMutexLock lock(table.GetMutex());
        for (int i = 0; i < 1000; ++i)
            table.GetAt(table.Add()).SetKey(1, Email(i));
    }
    std::mt19937 random(3);
    for (auto _ : state) {
        std::vector<double> micros;
        micros.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            const int record = static_cast<int>(random() % 1000);
            // This picks one of columns 9 to 12, the first four memo columns. With 1,000 rows that
            // makes 4,000 cells, each rewritten about 25 times on average.
            const int column = 9 + static_cast<int>(random() % 4);
            // Lengths run from 1 to 200 characters, so a new text is often longer or shorter than
            // the one it replaces.
            const std::string text(1 + random() % 200, static_cast<char>('a' + i % 26));
            const auto start = Clock::now();
            table.GetAt(record).SetString(column, text);
            micros.push_back(Micros(start));
        }
        // The samples are still in the order they were taken, so the two slices are the start and
        // the end of the run. Sorting happens on copies inside Percentiles.
        const CPercentiles first = Percentiles({micros.begin(), micros.begin() + 10000});
        const CPercentiles last = Percentiles({micros.end() - 10000, micros.end()});
        state.counters["first10k_p50_us"] = first.p50;
        state.counters["first10k_p99_us"] = first.p99;
        state.counters["last10k_p50_us"] = last.p50;
        state.counters["last10k_p99_us"] = last.p99;
        // The rewrites pass in about 10 MB of text (100,000 times about 100 bytes), while the
        // texts current at the end come to about 0.4 MB. The file size shows where between the two
        // the store ends up.
        state.counters["dat1_MB"] = static_cast<double>(std::filesystem::file_size(path + ".dat1")) / 1e6;
    }
}

void BM_UidlStore50k(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string path = Folder() + "/UIDL.DAT";
        // The store and its index are removed together and before the store is opened, so that the
        // build starts empty and no old index entry makes Contains answer yes.
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".IDX");
        CUidlStore store(path, false);
        const auto start = Clock::now();
        for (int i = 0; i < 50000; ++i) {
            const std::string uid = "UID" + std::to_string(i * 2654435761u % 1000000007u);
            if (!store.Contains(uid))
                store.GetAt(store.AddRecord()).SetUidl(uid);
        }
        state.counters["build_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        std::vector<double> micros;
        std::mt19937 random(11);
        for (int i = 0; i < 10000; ++i) {
            const std::string uid = "UID" + std::to_string((random() % 60000) * 2654435761u % 1000000007u);
            const auto lookup = Clock::now();
            benchmark::DoNotOptimize(store.Contains(uid));
            micros.push_back(Micros(lookup));
        }
        const CPercentiles p = Percentiles(micros);
        state.counters["contains_p50_us"] = p.p50;
        state.counters["contains_p99_us"] = p.p99;
    }
}

// ---- the same work against SQLite ----
//
// SQLite holds the same prospect rows (the eight text columns the store writes; the memo
// columns stay empty in both) with an index on the address without regard to case, and
// the identifiers in a table with an index on the identifier. Neither side syncs to the
// disk per change (the store never does; SQLite runs with synchronous=OFF). Look-ups and
// single adds alternate call by call between the two, so a change in the machine's load
// lands on both.

class CSqlite {
public:
    // An existing database at this path is deleted first, so each object starts with an empty one.
    explicit CSqlite(const std::string& path)
    {
        std::filesystem::remove(path);
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        Exec("PRAGMA synchronous=OFF");
    }
    ~CSqlite()
    {
        // sqlite3_close refuses to close a connection that still has prepared statements, so they
        // are finalized first.
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    // A copy would finalize the same statements and close the same handle a second time.
    CSqlite(const CSqlite&) = delete;
    CSqlite& operator=(const CSqlite&) = delete;

    // The text may hold several statements separated by semicolons, as kSqliteProspects does. A
    // failure is thrown with SQLite's message, which is copied first because SQLite allocated it
    // and it must be freed here.
    void Exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
    // The object owns the statement and finalizes it in its destructor; callers must not do so
    // themselves, nor use it after the object is gone.
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        m_statements.push_back(statement);
        return statement;
    }
    // Binds the texts in order, steps to the end; answers the rows it gave.
    static int Run(sqlite3_stmt* statement, std::initializer_list<std::string> texts)
    {
        // SQLite counts parameters from 1, so the first text goes to ?1.
        int column = 1;
        // SQLITE_TRANSIENT makes SQLite take its own copy of each text, because a binding outlasts
        // this call while the caller's strings do not.
        for (const std::string& text : texts)
            sqlite3_bind_text(statement, column++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        // A statement has to be reset before it can be bound and run again. The reset keeps the
        // old bindings, so a caller must pass a text for every parameter each time.
        sqlite3_reset(statement);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

const char* const kSqliteProspects =
    "CREATE TABLE prospects (email TEXT, first TEXT, c3 TEXT, last TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT);"
    "CREATE INDEX prospects_email ON prospects (email COLLATE NOCASE)";
const char* const kSqliteInsert = "INSERT INTO prospects VALUES (?1, ?2, '', ?3, '', '0', '', '0')";
// The collation is named here as well as in the index. The column itself compares by exact bytes,
// and SQLite uses an index only when its collation matches that of the comparison, so without it
// each look-up would scan the table.
const char* const kSqliteLookup = "SELECT rowid FROM prospects WHERE email = ?1 COLLATE NOCASE";

double SqliteBuild(CSqlite& db, int n)
{
    const auto start = Clock::now();
    db.Exec(kSqliteProspects);
    // One transaction around all the inserts spares SQLite a commit per row, to match our bulk
    // path. The address index already exists, so its upkeep is part of the time.
    db.Exec("BEGIN");
    sqlite3_stmt* insert = db.Prepare(kSqliteInsert);
    for (int i = 0; i < n; ++i)
        CSqlite::Run(insert, {Email(i), "First" + std::to_string(i % 1000), "Last"});
    db.Exec("COMMIT");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Build, 10,000 look-ups, 300 single adds, then a pack of 10% scattered deletions against
// VACUUM, at state.range(0) rows.
void BM_ProspectsAgainstSqlite(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::string path = Folder() + "/peer" + std::to_string(rows) + ".MBR";
        const std::string sqlitePath = Folder() + "/peer" + std::to_string(rows) + ".sqlite";
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".IDX");
        const double ourBuild = BuildProspects(path, rows);
        CSqlite db(sqlitePath);
        const double sqliteBuild = SqliteBuild(db, rows);
        state.counters["build_s"] = ourBuild;
        state.counters["sqlite_build_s"] = sqliteBuild;
        Summary("bulk build, " + Rows(rows) + " (s)", ourBuild, sqliteBuild, "s");

        // The table is opened again after the build, so look-ups and single adds work with the
        // index on file.
        CBenchProspects table(path, false);
        sqlite3_stmt* lookup = db.Prepare(kSqliteLookup);
        std::mt19937 random(42);
        std::vector<double> ours;
        std::vector<double> theirs;
        for (int i = 0; i < 10000; ++i) {
            const int which = static_cast<int>(random() % static_cast<unsigned>(rows));
            const std::string key = i % 10 == 0 ? "missing" + Email(which) : Email(which);
            auto start = Clock::now();
            std::vector<int> records;
            {
                Platform::NamedMutexLock lock(table.GetMutex());
                table.GetIndex()->FindAll(key, records);
            }
            ours.push_back(Micros(start));
            // The SQLite time covers binding the key and stepping through every match, as FindAll
            // collects every match on our side.
            start = Clock::now();
            const int found = CSqlite::Run(lookup, {key});
            theirs.push_back(Micros(start));
            // Comparing the number of rows found guards against timing two different searches; a
            // difference marks the benchmark as failed.
            if (found != static_cast<int>(records.size()))
                state.SkipWithError("the two sides found different rows");
        }
        CPercentiles mine = Percentiles(ours);
        CPercentiles peer = Percentiles(theirs);
        state.counters["lookup_p50_us"] = mine.p50;
        state.counters["lookup_p99_us"] = mine.p99;
        state.counters["sqlite_lookup_p50_us"] = peer.p50;
        state.counters["sqlite_lookup_p99_us"] = peer.p99;
        Summary("look-up x10,000 at " + Rows(rows) + ", p50 (us)", mine.p50, peer.p50, "us");
        Summary("look-up x10,000 at " + Rows(rows) + ", p99 (us)", mine.p99, peer.p99, "us");

        sqlite3_stmt* insert = db.Prepare(kSqliteInsert);
        ours.clear();
        theirs.clear();
        for (int i = 0; i < 300; ++i) {
            auto start = Clock::now();
            {
                Platform::NamedMutexLock lock(table.GetMutex());
                table.Add([&](CBenchProspect& row) {
                    row.SetKey(1, "added" + Email(i));
                    row.SetString(2, "Added");
                });
            }
            ours.push_back(Micros(start));
            start = Clock::now();
            // No transaction is open here, so each insert commits by itself, as fits a single add.
            // The empty last name equals the default that our row keeps.
            CSqlite::Run(insert, {"added" + Email(i), "Added", ""});
            theirs.push_back(Micros(start));
        }
        mine = Percentiles(ours);
        peer = Percentiles(theirs);
        state.counters["add_p50_us"] = mine.p50;
        state.counters["add_p99_us"] = mine.p99;
        state.counters["sqlite_add_p50_us"] = peer.p50;
        state.counters["sqlite_add_p99_us"] = peer.p99;
        Summary("single add x300 at " + Rows(rows) + ", p50 (us)", mine.p50, peer.p50, "us");
        Summary("single add x300 at " + Rows(rows) + ", p99 (us)", mine.p99, peer.p99, "us");
        // How the cost of an add grows with the rows: its median here against at 100k.
        static std::pair<double, double> addAt100k;
        // The pair is static so that it outlives this call and serves the 1M run. That needs the
        // 100k run to come first; if it was filtered out, the pair is still zero and the growth
        // row is left out.
        if (rows == 100000)
            addAt100k = {mine.p50, peer.p50};
        if (rows > 100000 && addAt100k.first > 0) {
            // If our median goes from 10 to 15 us and the peer's from 20 to 40 us, the row reads
            // 1.50x, 2.00x and 1.33; above 1, ours grew less.
            const double ourGrowth = mine.p50 / addAt100k.first;
            const double peerGrowth = peer.p50 / addAt100k.second;
            std::printf("SUMMARY|single add p50, %s against 100k rows (times)|%.2fx|SQLite|%.2fx|%.2f\n",
                        Rows(rows).c_str(), ourGrowth, peerGrowth, peerGrowth / ourGrowth);
            std::fflush(stdout);
        }

        // The same rows go on both sides: every tenth one, chosen at random.
        std::vector<int> doomed;
        std::mt19937 pick(7);
        // The loop covers the rows of the bulk build only, so the 300 single adds are not deleted
        // on either side.
        for (int r = 0; r < rows; ++r)
            if (pick() % 10 == 0)
                doomed.push_back(r);
        {
            Platform::NamedMutexLock lock(table.GetMutex());
            table.GetIndex()->CreateInMem();
            // Declared after the lock, the reference is destroyed before the mutex is released.
            CMemoryIndexRef<CBenchEmailIndex> bulk(table.GetIndex());
            for (int r : doomed)
                table.GetAt(r).DeleteIndexed();
        }
        db.Exec("BEGIN");
        sqlite3_stmt* remove = db.Prepare("DELETE FROM prospects WHERE rowid = ?1");
        // Our records count from 0 and SQLite's rowids from 1, and both sides inserted the rows in
        // the same order, so record r is rowid r + 1. The number is bound as text; SQLite converts
        // it, as rowid is an integer column.
        for (int r : doomed)
            CSqlite::Run(remove, {std::to_string(r + 1)});
        // The transaction must be closed before VACUUM, which SQLite refuses to run inside one.
        db.Exec("COMMIT");
        auto start = Clock::now();
        {
            Platform::NamedMutexLock lock(table.GetMutex());
            table.Pack();
            // The rebuild is timed together with the pack because VACUUM writes its indexes anew
            // as well.
            table.GetIndex()->Rebuild();
        }
        const double packSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        db.Exec("VACUUM");
        const double vacuumSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["pack_and_reindex_s"] = packSeconds;
        state.counters["sqlite_vacuum_s"] = vacuumSeconds;
        Summary("pack + index rebuild against VACUUM, " + Rows(rows) + ", 10% deleted (s)", packSeconds, vacuumSeconds,
                "s");
    }
    // The table was closed at the end of the iteration, so its large file can go now; whatever
    // else was written stays until main removes the folder.
    std::filesystem::remove(Folder() + "/peer" + std::to_string(rows) + ".MBR");
}

// The identifier store against a SQLite table of identifiers: each identifier is looked
// up and added when missing, as a download does, the two sides alternating in runs of
// 1,000; then 10,000 look-ups alternating call by call.
void BM_IdentifiersAgainstSqlite(benchmark::State& state)
{
    // The product is taken in 64 bits and does not wrap for the values used. The modulus is a
    // prime larger than every i, so different i give different identifiers: 1 gives "UID654435747"
    // and 2 gives "UID308871487".
    auto uid = [](uint64_t i) { return "UID" + std::to_string(i * 2654435761u % 1000000007u); };
    for (auto _ : state) {
        const std::string path = Folder() + "/PEER.UIDL.DAT";
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".IDX");
        CUidlStore store(path, false);
        CSqlite db(Folder() + "/uidl.sqlite");
        db.Exec("CREATE TABLE uidl (uid TEXT, spare TEXT); CREATE INDEX uidl_uid ON uidl (uid)");
        sqlite3_stmt* contains = db.Prepare("SELECT 1 FROM uidl WHERE uid = ?1");
        sqlite3_stmt* add = db.Prepare("INSERT INTO uidl VALUES (?1, '')");
        double mine = 0;
        double peer = 0;
        // The 50,000 identifiers are handled in 50 runs of 1,000 per side. Timing whole runs keeps
        // the cost of reading the clock small next to the work.
        for (uint64_t first = 0; first < 50000; first += 1000) {
            auto start = Clock::now();
            for (uint64_t i = first; i < first + 1000; ++i)
                if (!store.Contains(uid(i)))
                    store.GetAt(store.AddRecord()).SetUidl(uid(i));
            mine += std::chrono::duration<double>(Clock::now() - start).count();
            start = Clock::now();
            for (uint64_t i = first; i < first + 1000; ++i)
                if (CSqlite::Run(contains, {uid(i)}) == 0)
                    CSqlite::Run(add, {uid(i)});
            peer += std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.counters["build_s"] = mine;
        state.counters["sqlite_build_s"] = peer;
        Summary("identifier store, 50,000 identifiers: build (s)", mine, peer, "s");
        std::vector<double> ours;
        std::vector<double> theirs;
        std::mt19937 random(11);
        for (int i = 0; i < 10000; ++i) {
            // Only 0 to 49,999 were stored, so about one look-up in six asks for an identifier
            // that is not there.
            const std::string key = uid(random() % 60000);
            auto start = Clock::now();
            benchmark::DoNotOptimize(store.Contains(key));
            ours.push_back(Micros(start));
            start = Clock::now();
            benchmark::DoNotOptimize(CSqlite::Run(contains, {key}));
            theirs.push_back(Micros(start));
        }
        const CPercentiles p = Percentiles(ours);
        const CPercentiles q = Percentiles(theirs);
        state.counters["contains_p50_us"] = p.p50;
        state.counters["contains_p99_us"] = p.p99;
        state.counters["sqlite_contains_p50_us"] = q.p50;
        state.counters["sqlite_contains_p99_us"] = q.p99;
        Summary("identifier store: look-up x10,000, p50 (us)", p.p50, q.p50, "us");
        Summary("identifier store: look-up x10,000, p99 (us)", p.p99, q.p99, "us");
    }
}

}  // namespace

// The order of the sizes matters: the 1M run compares its single adds with the medians that the
// 100k run left behind. One iteration is enough, as each function gathers its own samples and
// reports them as counters.
BENCHMARK(BM_ProspectsAgainstSqlite)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdentifiersAgainstSqlite)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BulkBuild100k)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LookupByEmail)->Arg(10000)->Arg(100000)->Arg(250000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upgrade100k)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SingleAddAt100k)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack100kWithTenPercentDeleted)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoRewrites100k)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_UidlStore50k)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmark functions have returned by now and closed their tables and databases. If a
    // filter let none of them run, this call creates the folder and removes it at once.
    std::filesystem::remove_all(Folder());
    return 0;
}
