// Writes that run out of room fail with the store's error text, leave no half-written
// record or block behind, and the table opens afterwards with every earlier record.
//
// A limit on the size of the files a process may write stands in for a full disk: each
// case runs in a forked child (SIGXFSZ ignored, so the write answers EFBIG), and the
// test process reopens what the child left. Where a file may grow with a hole first, a
// real full file system shows it: a small tmpfs in a mount namespace of the test alone.
#include "UpgradeExpectations.h"
#include "UpgradeFixtures.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/IndexedTable.h"
#include "Quillora/store/SortedIndex.h"
#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TableFile.h"
#include "Quillora/store/UidlStore.h"
#include "StoreTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum : int { kDone = 0, kStoreError = 1, kOtherError = 2, kOpenFailed = 3, kWrongState = 4 };

struct COutcome {
    int code = -1;
    std::string message;  // the text of the child's store error
};

// From here on no file of the process can grow past bytes.
void LimitFileSize(rlim_t bytes)
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs body in a forked child; a CException it throws is answered as kStoreError with
// its text (passed back through a file of the folder).
COutcome InChild(const CTestFolder& folder, const std::function<int()>& body)
{
    const std::string messageFile = folder / "child-message";
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        int code = kOtherError;
        std::string message;
        try {
            code = body();
        } catch (const CException& e) {
            code = kStoreError;
            message = e.GetErrorMessage();
        } catch (...) {
        }
        LimitFileSize(RLIM_INFINITY);
        WriteFileBytes(messageFile, std::vector<uint8_t>(message.begin(), message.end()));
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    COutcome outcome;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> bytes = ReadFileBytes(messageFile);
    outcome.message.assign(bytes.begin(), bytes.end());
    return outcome;
}

// count records {"r<i>", "memo of <i>"}; every third one from the second stays live
// when deleteMost is set.
void WriteMemoTable(const std::string& path, int count, bool deleteMost)
{
    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
    for (int i = 0; i < count; ++i) {
        table.Append();
        table.SetString(1, "r" + std::to_string(i));
        table.SetString(2, "memo of " + std::to_string(i));
        if (deleteMost && i % 3 != 1)
            table.MarkDeleted();
    }
}

void ExpectMemoTable(CSTable& table, int count, bool deleteMost)
{
    ASSERT_EQ(table.GetRecordCount(), count);
    for (int i = 0; i < count; ++i) {
        table.SetCurrent(i);
        EXPECT_EQ(table.IsDeleted(), deleteMost && i % 3 != 1) << i;
        EXPECT_EQ(table.GetString(1), "r" + std::to_string(i));
        EXPECT_EQ(table.GetString(2), "memo of " + std::to_string(i));
    }
}

TEST(DiskFull, AddThatRunsOutOfRoomLeavesNoPartRecordAndTheTableWhole)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    WriteMemoTable(path, 20, false);
    const size_t length = ReadFileBytes(path).size();

    const COutcome outcome = InChild(folder, [&] {
        CSTable table;
        if (!table.Open(path, kMemoRecordSchema, false, true))
            return kOpenFailed;
        LimitFileSize(length + 7);  // room for part of one record
        table.Append();
        return kDone;
    });
    ASSERT_EQ(outcome.code, kStoreError);
    EXPECT_NE(outcome.message.find("Cannot append to file \"" + path + "\""), std::string::npos) << outcome.message;
    EXPECT_EQ(ReadFileBytes(path).size(), length);

    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
    ExpectMemoTable(table, 20, false);
    table.Append();
    table.SetString(1, "r20");
    EXPECT_EQ(table.GetRecordCount(), 21);
}

// An upgrade that could not be made leaves the table writable in its old layout. A part
// record left by a failed append to it could give the file a length that fits only the
// new layout, and every later open would refuse the table.
TEST(DiskFull, FailedAppendToATableLeftInItsOldLayoutKeepsItOpenable)
{
    CTestFolder folder;
    const std::string path = folder / "1.MBR";
    WriteOldTableWithShiftedMemos(path);  // 3 records of 20 bytes; the new layout has 26

    const COutcome outcome = InChild(folder, [&] {
        SetStoreFaultHook([](const char* step) {
            if (std::strcmp(step, "upgrade-record") == 0)
                throw CVekException("the upgrade stops here");
        });
        CSTable table;
        if (!table.Open(path, kUpgradeSchema, false, true))
            return kOpenFailed;
        SetStoreFaultHook(nullptr);
        if (table.GetVersion() != 0x700)
            return kWrongState;
        LimitFileSize(78);  // 60 + 18: a length of three new-layout records
        table.Append();
        return kDone;
    });
    ASSERT_EQ(outcome.code, kStoreError) << outcome.message;
    EXPECT_EQ(ReadFileBytes(path).size(), 60u);

    CSTable table;
    ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
    ExpectUpgradedRecords(table);
}

// Out of room for the copy of the files as they were (no step: from the start), for the
// new table's version file or records (once that copy is kept), at its commit marker, or
// at the version file once the new table stands in the old one's place.
TEST(DiskFull, UpgradeThatRunsOutOfRoomReopensWithEveryRecord)
{
    struct Case {
        const char* step;  // where the room runs out; nullptr: from the start
        rlim_t limit;
        int childOutcome;
        uint32_t childVersion;  // of the table the child's open left (when it opened)
    };
    const Case cases[] = {
        {nullptr, 2, kDone, 0x700},
        {nullptr, 40, kDone, 0x700},
        {"upgrade-kept", 2, kDone, 0x700},
        {"upgrade-kept", 40, kDone, 0x700},
        {"upgrade-built", 8, kDone, 0x700},
        {"upgrade-table", 2, kOpenFailed, 0},
    };
    static const char* s_step = nullptr;
    static rlim_t s_limit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step ? c.step : "copy") + " " + std::to_string(c.limit));
        CTestFolder folder;
        const std::string path = folder / "1.MBR";
        WriteOldTableWithShiftedMemos(path);
        // A free table that lists the unnamed first block: opening the store writes nothing.
        WriteFileBytes(path + ".dat2", FromHex("4e 00 00 00 00 00 00 03 00 00 00 00 00"));
        WriteFileBytes(path + ".dat2.ver", FromHex("00 20 00 00"));
        s_step = c.step;
        s_limit = c.limit;
        const COutcome outcome = InChild(folder, [&] {
            if (!s_step)
                LimitFileSize(s_limit);
            SetStoreFaultHook([](const char* step) {
                if (s_step && std::strcmp(step, s_step) == 0)
                    LimitFileSize(s_limit);
            });
            CSTable table;
            if (!table.Open(path, kUpgradeSchema, false, true))
                return kOpenFailed;
            if (table.GetVersion() != c.childVersion || table.GetRecordCount() != 3)
                return kWrongState;
            table.SetCurrent(2);
            return table.GetString(4) == "world" ? kDone : kWrongState;
        });
        ASSERT_EQ(outcome.code, c.childOutcome) << "[" << outcome.message << "]";
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
            ExpectUpgradedRecords(table);
        }
        for (const char* leftover : {".new", ".new.ver", ".new.dat1", ".new.dat2", ".upgrade", ".upgrade.tmp",
                                     ".before-upgrade.tmp", ".before-upgrade-2"})
            EXPECT_FALSE(FileExists(path + leftover)) << leftover;
    }
}

// An older table whose free-block table was never made, on a full disk: the memo store
// cannot be opened, so its memos read as the empty text and flag the table, writing one
// is refused, and the table waits in its old layout until a later open finds room.
TEST(DiskFull, OldTableWhoseFreeTableCannotBeCreatedOpensWithoutItsMemos)
{
    CTestFolder folder;
    const std::string path = folder / "1.MBR";
    WriteOldTableWithShiftedMemos(path);  // no ".dat2"
    const std::vector<uint8_t> records = ReadFileBytes(path);
    const std::vector<uint8_t> memos = ReadFileBytes(path + ".dat1");

    const COutcome outcome = InChild(folder, [&] {
        LimitFileSize(2);  // no version file can be written
        CSTable table;
        if (!table.Open(path, kUpgradeSchema, false, true))
            return kOpenFailed;
        table.SetCurrent(0);
        if (table.GetVersion() != 0x700 || table.GetString(1) != "alpha" || table.IsInvalid())
            return kWrongState;
        if (table.GetString(4) != "" || !table.IsInvalid())
            return kWrongState;
        table.SetString(4, "changed");
        return kDone;
    });
    ASSERT_EQ(outcome.code, kStoreError) << outcome.message;
    EXPECT_EQ(outcome.message.rfind("Error opening file \"" + path + ".dat1\"", 0), 0u) << outcome.message;
    EXPECT_EQ(ReadFileBytes(path), records);
    EXPECT_EQ(ReadFileBytes(path + ".dat1"), memos);
    EXPECT_FALSE(FileExists(path + ".dat2"));

    CSTable table;
    ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
    ExpectUpgradedRecords(table);
}

TEST(DiskFull, MemoRewriteThatRunsOutOfRoomKeepsTheOldTextAndNoPartBlock)
{
    CTestFolder folder;
    const std::string path = folder / "1.MBR";
    WriteMemoTable(path, 5, false);
    const size_t dataLength = ReadFileBytes(path + ".dat1").size();

    const COutcome outcome = InChild(folder, [&] {
        CSTable table;
        if (!table.Open(path, kMemoRecordSchema, false, true))
            return kOpenFailed;
        LimitFileSize(dataLength + 10);  // the grown text needs a new block at the end
        table.SetCurrent(0);
        table.SetString(2, kCrashGrownMemo);
        return kDone;
    });
    ASSERT_EQ(outcome.code, kStoreError);
    EXPECT_NE(outcome.message.find("Cannot write file \"" + path + ".dat1\""), std::string::npos) << outcome.message;
    EXPECT_EQ(ReadFileBytes(path + ".dat1").size(), dataLength);

    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
    ExpectMemoTable(table, 5, false);
    table.SetCurrent(0);
    table.SetString(2, kCrashGrownMemo);
    EXPECT_EQ(table.GetString(2), kCrashGrownMemo);
    table.SetCurrent(1);
    EXPECT_EQ(table.GetString(2), "memo of 1");
}

TEST(DiskFull, PackThatRunsOutOfRoomLeavesTheTableAsItWas)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    WriteMemoTable(path, 40, true);
    const std::vector<uint8_t> before = ReadFileBytes(path);

    const COutcome outcome = InChild(folder, [&] {
        CSTable table;
        if (!table.Open(path, kMemoRecordSchema, false, true))
            return kOpenFailed;
        LimitFileSize(100);  // the 13 kept records need 208 bytes
        table.Pack();
        return kDone;
    });
    ASSERT_EQ(outcome.code, kStoreError);
    EXPECT_NE(outcome.message.find("Cannot write file \"" + path + ".pack\""), std::string::npos) << outcome.message;
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(FileExists(path + ".pack"));

    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
    ExpectMemoTable(table, 40, true);
    EXPECT_EQ(table.Pack(), 27);
    ASSERT_EQ(table.GetRecordCount(), 13);
    table.SetCurrent(12);
    EXPECT_EQ(table.GetString(2), "memo of 37");
}

// A tmpfs of a few pages at folder, seen by this process alone; Mounted() is false where
// the process may not mount one (the test is then skipped, and Failure() names the call
// that was refused and why).
class CSmallFileSystem {
public:
    CSmallFileSystem(const std::string& folder, int kilobytes) : m_folder(folder)
    {
        std::filesystem::create_directory(folder);
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        // The tmpfs must not show outside this process: first a mount namespace of its
        // own, whose mounts stop passing changes on to the system's.
        if (::unshare(CLONE_NEWNS) != 0)
            m_failure = Refused("unshare(CLONE_NEWNS)");
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            // EINVAL in a chroot whose root is no mount point of its own.
            m_failure = Refused("mount(\"/\", MS_REC | MS_PRIVATE)");
        else if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            m_failure = Refused("mount(\"tmpfs\", \"" + folder + "\")");
        else
            m_mounted = true;
    }
    ~CSmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    CSmallFileSystem(const CSmallFileSystem&) = delete;
    CSmallFileSystem& operator=(const CSmallFileSystem&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Failure() const { return m_failure; }

    // Takes every page that is still free.
    void Fill() const
    {
        const int fd = ::open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::vector<char> page(4096, 'f');
        while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    void Free() const { std::remove((m_folder + "/filler").c_str()); }

private:
    static std::string Refused(const std::string& call)
    {
        const int error = errno;
        return "cannot mount a small tmpfs: " + call + " failed: " + std::strerror(error) +
               (error == EPERM ? " (needs root)" : "");
    }

    std::string m_folder;
    bool m_mounted = false;
    std::string m_failure;
};

const CSTableColumnDef kKeySchema[] = {
    {kColumnText, 8, 512, ""},
    {0, 0, 0, nullptr},
};

std::vector<uint8_t> IndexEntries(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(i) >> shift));
    return bytes;
}

// 1,025 keyed records, and an index file that lists the first 1,024 of them: that fills
// the index's first page exactly, so the missing entry needs a page of its own.
void WriteKeysAndFullIndexPage(CSharedPointer<CSTable>& table, const std::string& indexPath)
{
    char key[16];
    for (int i = 0; i <= 1024; ++i) {
        table->Append();
        std::snprintf(key, sizeof key, "k%04d", i);
        table->SetString(1, key);
    }
    WriteFileBytes(indexPath, IndexEntries(1024));
}

// The table of WriteKeysAndFullIndexPage on the ordinary disk, its index on a small one.
class DiskFullIndexPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Failure();
        ASSERT_TRUE(table->Open(folder / "K.DAT", kKeySchema, false, true));
        WriteKeysAndFullIndexPage(table, indexPath);
    }

    CTestFolder folder;
    CSmallFileSystem disk{folder / "disk", 16};
    CSharedPointer<CSTable> table{new CSTable};
    std::string indexPath = folder / "disk/K.DAT.IDX";
};

TEST_F(DiskFullIndexPage, IndexEntryThatFindsNoRoomLeavesTheIndexAsItWas)
{
    CSSIndex<CCompareUidl, 1> index(table, indexPath);
    disk.Fill();

    EXPECT_THROW(index.Insert(1024), CException);
    EXPECT_EQ(ReadFileBytes(indexPath), IndexEntries(1024));

    disk.Free();
    index.Insert(1024);
    EXPECT_EQ(ReadFileBytes(indexPath), IndexEntries(1025));
}

// The in-memory form is written back through a temporary file: on a full disk the old
// file stays whole, nothing is left beside it, and the write-back is still owed.
TEST_F(DiskFullIndexPage, InMemoryIndexWriteBackThatFindsNoRoomKeepsTheOldFile)
{
    CSSIndex<CCompareUidl, 1> index(table, indexPath);
    index.CreateInMem();  // finds record 1024 missing and owes the file all 1025 entries
    disk.Fill();

    try {
        index.DeleteInMem();
        ADD_FAILURE() << "the write-back reported no failure";
    } catch (const CVekException& e) {
        EXPECT_EQ(e.GetMessage(), "Error opening file \"" + indexPath + "\"");
        EXPECT_NE(e.GetCode(), 0u);  // the disk's own error goes with it
    }
    EXPECT_EQ(ReadFileBytes(indexPath), IndexEntries(1024));
    EXPECT_FALSE(FileExists(indexPath + ".tmp"));

    disk.Free();
    index.DeleteInMem();
    EXPECT_EQ(ReadFileBytes(indexPath), IndexEntries(1025));
}

class CKeyIndex : public CSSIndex<CCompareUidl, 1> {
public:
    CKeyIndex(const CSharedPointer<CSTable>& table, const std::string& path) : CSSIndex(table, path) {}
};

class CKeyRow : public CSSIndexedRecord<CKeyIndex> {
public:
    using CSSIndexedRecord::CSSIndexedRecord;
    static const CSTableColumnDef* GetColumns() { return kKeySchema; }
    void SetDefaults() { SetKey(1, ""); }
};

// A new row whose index entry finds no room would be live but never found by its key
// (a prospect added a second time beside it, a message downloaded again): it goes again
// as a deleted record. The table of name on a small disk gets 1,024 rows, which fill the
// index's first page, then one more on the full disk; keyAndFind(table, record) sets a
// key once there is room again and answers whether the index finds it.
template <class TTable, class KeyAndFind>
void ExpectAddOnAFullDiskLeavesNoLiveRecordOutsideTheIndex(const char* name, int kilobytes, KeyAndFind keyAndFind)
{
    CTestFolder folder;
    CSmallFileSystem disk(folder / "disk", kilobytes);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Failure();
    const std::string path = folder / ("disk/" + std::string(name));
    TTable table(path, false);
    for (int i = 0; i < 1024; ++i)
        table.Add();  // the table's last page keeps room for one more row
    const std::vector<uint8_t> entries = ReadFileBytes(path + ".IDX");
    disk.Fill();

    EXPECT_THROW(table.Add(), CException);
    ASSERT_EQ(table.GetCount(), 1025);
    EXPECT_TRUE(table.GetAt(1024).IsDeleted());
    EXPECT_EQ(ReadFileBytes(path + ".IDX"), entries);

    disk.Free();
    EXPECT_TRUE(keyAndFind(table, table.Add()));
}

TEST(DiskFull, IndexedAddThatFindsNoRoomForItsEntryLeavesNoLiveRecordOutsideTheIndex)
{
    using CKeyTable = CSSIndexedArray<CKeyRow, CKeyIndex>;
    ExpectAddOnAFullDiskLeavesNoLiveRecordOutsideTheIndex<CKeyTable>("K.DAT", 64, [](CKeyTable& table, int added) {
        table.GetAt(added).SetKey(1, "found");
        std::vector<int> records;
        table.GetIndex()->FindAll("found", records);
        return records == std::vector<int>{added};
    });
}

// The identifier store's own add, as the typed tables' add.
TEST(DiskFull, IdentifierStoreAddThatFindsNoRoomForItsEntryLeavesNoLiveRecordOutsideTheIndex)
{
    ExpectAddOnAFullDiskLeavesNoLiveRecordOutsideTheIndex<CUidlStore>("UIDL.DAT", 256, [](CUidlStore& store, int added) {
        store.GetAt(added).SetUidl("found");
        return store.Contains("found");
    });
}

// The write-back at the end of bulk work finds the disk full: the holder of the in-memory
// form passes the failure on, and the stale file is verified at its next use, so the
// record that only the in-memory form listed is found, also by a later object.
TEST_F(DiskFullIndexPage, FailedIndexWriteBackReachesTheCallerAndTheStaleFileIsVerifiedAtItsNextUse)
{
    {
        CSharedPointer<CKeyIndex> index(new CKeyIndex(table, indexPath));
        index->CreateInMem();  // finds record 1024 missing and owes the file all 1025 entries
        disk.Fill();
        bool reported = false;
        try {
            CMemoryIndexRef<CKeyIndex> bulk(index);
        } catch (const CVekException& e) {
            reported = true;
            EXPECT_EQ(e.GetMessage(), "Error opening file \"" + indexPath + "\"");
        }
        EXPECT_TRUE(reported);
        EXPECT_TRUE(FileExists(indexPath + ".stale"));
        std::vector<int> records;
        index->FindAll("k1024", records);  // the in-memory form still answers
        EXPECT_EQ(records, std::vector<int>{1024});
    }  // its last write-back fails too, silently
    EXPECT_EQ(ReadFileBytes(indexPath), IndexEntries(1024));

    disk.Free();
    CKeyIndex later(table, indexPath);
    std::vector<int> records;
    later.FindAll("k1024", records);
    EXPECT_EQ(records, std::vector<int>{1024});
    EXPECT_EQ(ReadFileBytes(indexPath), IndexEntries(1025));
    EXPECT_FALSE(FileExists(indexPath + ".stale"));
}

// The write-back replaces the file through a temporary one: the new entries (in key
// order) are no extension of the old ones (in reverse), so a write in place that stops
// at the limit would leave a file that is neither.
TEST(DiskFull, IndexWriteBackThatRunsOutOfRoomLeavesTheOldFileWholeAndMarkedStale)
{
    CTestFolder folder;
    const std::string path = folder / "K.DAT";
    constexpr int kCount = 300;
    std::vector<uint8_t> reversed;
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kKeySchema, false, true));
        char key[16];
        for (int i = 0; i < kCount; ++i) {
            table.Append();
            std::snprintf(key, sizeof key, "k%04d", i);
            table.SetString(1, key);
        }
        for (int i = kCount - 1; i >= 0; --i)
            for (int shift = 0; shift < 32; shift += 8)
                reversed.push_back(static_cast<uint8_t>(static_cast<uint32_t>(i) >> shift));
    }
    WriteFileBytes(path + ".IDX", reversed);

    const COutcome outcome = InChild(folder, [&] {
        CSharedPointer<CSTable> table(new CSTable);
        if (!table->Open(path, kKeySchema, false, true))
            return kOpenFailed;
        CKeyIndex index(table, path + ".IDX");
        index.CreateInMem();  // rebuilt in key order
        LimitFileSize(kCount * 2);
        index.DeleteInMem();
        return kDone;
    });
    ASSERT_EQ(outcome.code, kStoreError);
    EXPECT_EQ(outcome.message.rfind("Error opening file \"" + path + ".IDX\"", 0), 0u) << outcome.message;
    EXPECT_EQ(ReadFileBytes(path + ".IDX"), reversed);
    EXPECT_FALSE(FileExists(path + ".IDX.tmp"));

    // This process comes to the file after the one that failed: the marker has it verified.
    CSharedPointer<CSTable> table(new CSTable);
    ASSERT_TRUE(table->Open(path, kKeySchema, false, true));
    CKeyIndex index(table, path + ".IDX");
    std::vector<int> records;
    index.FindAll("k0007", records);
    EXPECT_EQ(records, std::vector<int>{7});
    EXPECT_EQ(ReadFileBytes(path + ".IDX"), IndexEntries(kCount));
}

// The process's bytes of address space, from /proc/self/statm (in pages).
rlim_t AddressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// An index of a gigabyte that the process has no address space to map: its operations
// fail, instead of taking it for an empty index (a key reported missing, an entry put
// at the end out of order, a removal skipped).
TEST(DiskFull, NonEmptyIndexThatCannotBeMappedFailsEveryOperation)
{
    CTestFolder folder;
    const std::string path = folder / "K.DAT";
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kKeySchema, false, true));
        table.Append();
        table.SetString(1, "k0");
    }
    const std::string indexPath = path + ".IDX";
    WriteFileBytes(indexPath, {});
    ASSERT_EQ(::truncate(indexPath.c_str(), off_t{1} << 30), 0);

    for (int operation = 0; operation < 3; ++operation) {
        SCOPED_TRACE(operation);
        const COutcome outcome = InChild(folder, [&] {
            CSharedPointer<CSTable> table(new CSTable);
            if (!table->Open(path, kKeySchema, false, true))
                return kOpenFailed;
            CKeyIndex index(table, indexPath);
            struct rlimit limit {};
            ::getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = AddressSpaceInUse() + (rlim_t{256} << 20);
            ::setrlimit(RLIMIT_AS, &limit);
            std::vector<int> records;
            if (operation == 0)
                index.FindAll("k0", records);
            else if (operation == 1)
                index.Insert(0);
            else
                index.Remove(0);
            return kDone;
        });
        ASSERT_EQ(outcome.code, kStoreError);
        EXPECT_EQ(outcome.message.rfind("Cannot map file \"" + indexPath + "\"", 0), 0u) << outcome.message;
        EXPECT_EQ(std::filesystem::file_size(indexPath), uintmax_t{1} << 30);
    }
}

class CNoteRow : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns() { return kMemoRecordSchema; }
    void SetDefaults()
    {
        SetString(1, "new");
        SetString(2, std::string(200, 'd'));
    }
};

// A new row whose default memo finds no room would stay live and half-filled.
TEST(DiskFull, AddWhoseDefaultsFindNoRoomLeavesTheRowDeleted)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    {
        CSSArray<CNoteRow> notes(path, false);
        for (int i = 0; i < 3; ++i)
            notes.Add();
    }
    const size_t length = ReadFileBytes(path).size();
    const COutcome outcome = InChild(folder, [&] {
        CSSArray<CNoteRow> notes(path, false);
        LimitFileSize(length + 100);  // room for the record, none for its memo
        notes.Add();
        return kDone;
    });
    ASSERT_EQ(outcome.code, kStoreError) << outcome.message;

    CSSArray<CNoteRow> notes(path, false);
    ASSERT_EQ(notes.GetCount(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(notes.GetAt(i).IsDeleted());
        EXPECT_EQ(notes.GetAt(i).GetString(2), std::string(200, 'd'));
    }
    EXPECT_TRUE(notes.GetAt(3).IsDeleted());
}


// A table made on a full disk (as a pass makes the tables of a rule's conditions, and an
// open the version file of a table that has none) cannot get its version file. The
// failure names that file and the reason, as a failure of the storage rather than an
// internal error that sends the user to support, and leaves no file behind; with room
// again the table is made.
TEST(DiskFull, NewTableWhoseVersionFileFindsNoRoomNamesTheFileAndTheReason)
{
    CTestFolder folder;
    CSmallFileSystem disk(folder / "disk", 16);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Failure();
    const std::string path = folder / "disk/N.CST";
    disk.Fill();
    CSTable table;
    try {
        table.Open(path, kKeySchema, false, true);
        ADD_FAILURE() << "opened on a full disk";
    } catch (const CStorageException& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  "Cannot write file \"" + path + ".ver\" : (0x70) There is not enough space on the disk.");
    }
    for (const char* suffix : {"", ".ver", ".ver.tmp"})
        EXPECT_FALSE(FileExists(path + suffix)) << suffix;

    disk.Free();
    ASSERT_TRUE(table.Open(path, kKeySchema, false, true));
    EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
}

}  // namespace
