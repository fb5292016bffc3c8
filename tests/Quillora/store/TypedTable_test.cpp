// Typed tables and row cursors, and two table objects of one process on one file.
#include "Quillora/store/TypedTable.h"

#include "Quillora/store/KeptTables.h"

#include "Quillora/Shared/Utility/VekException.h"
#include "StoreTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// A rules-like table: a name, a counter that numbers the rows, a memo.
const CSTableColumnDef kRuleColumns[] = {
    {kColumnText, 30, 512, ""},
    {kColumnCounter, 4, 512, ""},
    {kColumnMemo, 4, 512, ""},
    {0, 0, 0, nullptr},
};

class CRuleRow : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns() { return kRuleColumns; }
    void SetDefaults() { SetString(1, "new rule"); }
    std::string GetName() { return GetString(1); }
    int GetNumber() { return GetInt(2); }
};

using CRuleTable = CSSArray<CRuleRow>;

TEST(TypedTable, AddResetsTheRowAndCursorsOutliveTheirTable)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    auto table = std::make_unique<CRuleTable>(path, false);
    EXPECT_EQ(table->Add(), 0);
    CRuleRow row = table->GetAt(0);
    EXPECT_EQ(row.GetName(), "new rule");
    EXPECT_EQ(row.GetNumber(), 1);
    row.SetInt(1, -5);
    EXPECT_EQ(row.GetName(), "-5");
    row.SetString(1, "letters");
    EXPECT_EQ(row.GetInt(1), 0);
    table.reset();
    EXPECT_EQ(row.GetName(), "letters");  // the cursor holds the table open by itself

    CRuleTable other(folder / "2.RUL", false);
    other.Add();
    EXPECT_FALSE(row == other.GetAt(0));
    CRuleTable again(path, false);
    EXPECT_TRUE(row == again.GetAt(0));  // same record of the same file, other objects
}

TEST(TypedTable, TwoObjectsOnOneFileNeverHandOutTheSameNumber)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    CRuleTable gui(path, false);
    CRuleTable worker(path, false);
    std::set<int> numbers;
    for (int i = 0; i < 5; ++i) {
        numbers.insert(gui.GetAt(gui.Add()).GetNumber());
        numbers.insert(worker.GetAt(worker.Add()).GetNumber());
    }
    EXPECT_EQ(numbers.size(), 10u);
    EXPECT_EQ(gui.GetCount(), 10);  // every call reads the file: both see all rows

    // Numbers handed out stay used even when their rows are packed away.
    worker.GetAt(9).Delete();
    worker.Pack();
    EXPECT_EQ(gui.GetAt(gui.Add()).GetNumber(), 11);
    CRuleTable late(path, false);
    EXPECT_EQ(late.GetAt(late.Add()).GetNumber(), 12);
}

// The highest number went with a packed-away row; a table object opened afterwards, while
// another still holds the file, counts on from it all the same.
TEST(TypedTable, LaterOpenerNeverReusesTheNumberOfAPackedAwayRow)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    CRuleTable gui(path, false);
    for (int i = 0; i < 3; ++i)
        gui.Add();
    gui.GetAt(2).Delete();
    EXPECT_EQ(gui.Pack(), 1);
    CRuleTable late(path, false);
    EXPECT_EQ(late.GetAt(late.Add()).GetNumber(), 4);
    EXPECT_EQ(gui.GetAt(gui.Add()).GetNumber(), 5);
}

// A cursor on the last row, kept while a pack takes a row away: its record is past the
// new end, and writing through it must not grow the table with a zero-filled live row.
TEST(TypedTable, CursorKeptAcrossAPackNeverWritesPastTheEnd)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    CRuleTable table(path, false);
    for (int i = 0; i < 3; ++i)
        table.Add();
    CRuleRow last = table.GetAt(2);
    table.GetAt(0).Delete();
    ASSERT_EQ(table.Pack(), 1);
    const std::vector<uint8_t> records = ReadFileBytes(path);
    const std::vector<uint8_t> memos = ReadFileBytes(path + ".dat1");
    const std::vector<std::function<void()>> writes = {
        [&] { last.SetString(1, "renamed"); },
        [&] { last.SetString(3, "a memo"); },
        [&] { last.SetInt(2, 7); },
        [&] { last.Delete(); },
    };
    for (size_t i = 0; i < writes.size(); ++i) {
        try {
            writes[i]();
            ADD_FAILURE() << "write " << i << " accepted";
        } catch (const CVekException& e) {
            EXPECT_NE(e.GetMessage().find("Invalid arguments have been passed to the function."), std::string::npos)
                << e.GetMessage();
        }
    }
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(ReadFileBytes(path), records);
    EXPECT_EQ(ReadFileBytes(path + ".dat1"), memos);

    // Another object empties the file: a cursor that wrote before may not write again.
    CRuleRow first = table.GetAt(0);
    first.SetString(1, "written");
    CRuleTable other(path, false);
    other.RemoveAll();
    EXPECT_THROW(first.SetString(1, "again"), CVekException);
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_TRUE(ReadFileBytes(path).empty());
}

TEST(TypedTable, AnotherObjectWorksOnThePackedFileAfterAPack)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    CRuleTable packer(path, false);
    CRuleTable other(path, false);
    for (const char* name : {"a", "b", "c"}) {
        const int record = packer.Add();
        packer.GetAt(record).SetString(1, name);
        packer.GetAt(record).SetString(3, std::string("memo ") + name);
    }
    EXPECT_EQ(other.GetAt(2).GetName(), "c");
    packer.GetAt(0).Delete();
    EXPECT_EQ(packer.Pack(), 1);
    ASSERT_EQ(other.GetCount(), 2);
    EXPECT_EQ(other.GetAt(0).GetName(), "b");
    EXPECT_EQ(other.GetAt(1).GetString(3), "memo c");
    other.GetAt(other.Add()).SetString(1, "d");
    ASSERT_EQ(packer.GetCount(), 3);
    EXPECT_EQ(packer.GetAt(2).GetName(), "d");
}

TEST(TypedTable, EmptiedFileIsNotDeletedUnderAnotherHolder)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    auto a = std::make_unique<CRuleTable>(path, false);
    CRuleTable b(path, false);
    a->Add();
    a->GetAt(0).SetString(3, "memo of a");
    a->RemoveAll();
    a.reset();  // A closes its emptied table while B still has it open
    const int record = b.Add();
    b.GetAt(record).SetString(1, "kept");
    b.GetAt(record).SetString(3, "memo of b");
    CRuleTable reader(path, false);
    ASSERT_EQ(reader.GetCount(), 1);
    EXPECT_EQ(reader.GetAt(0).GetName(), "kept");
    EXPECT_EQ(reader.GetAt(0).GetString(3), "memo of b");
    EXPECT_TRUE(FileExists(path + ".ver"));
}

TEST(TypedTable, RemoveAllLeavesEmptyFilesThatTheLastHolderDeletes)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    {
        CRuleTable table(path, false);
        table.Add();
        table.GetAt(0).SetString(3, "memo");
        table.RemoveAll();
        EXPECT_EQ(table.GetCount(), 0);
        for (const char* name : {"", ".ver", ".dat1"})
            EXPECT_TRUE(FileExists(path + name)) << name;
        EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 20 00 00");
    }
    for (const char* name : {"", ".ver", ".dat1", ".dat2"})
        EXPECT_FALSE(FileExists(path + name)) << name;
}

TEST(TypedTable, OpenFailureNamesThePathAndEmptyTableIsAnInternalError)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    std::filesystem::create_directory(path);  // exists, but is no file
    try {
        CRuleTable table(path, false);
        FAIL() << "opened";
    } catch (const CVekException& e) {
        EXPECT_EQ(e.GetMessage(), "Error opening file \"" + path + "\"");
        EXPECT_NE(e.GetCode(), 0u);
    }
    CSSArrayBase empty(CSharedPointer<CSTable>(), kRuleColumns);
    try {
        empty.GetTable();
        FAIL();
    } catch (const CVekException& e) {
        EXPECT_NE(e.GetMessage().find("SSArray(260)"), std::string::npos);
    }
    EXPECT_THROW(empty.GetCount(), CVekException);
}

// Inside a keep, opening a file again on the same thread gives the table already open; it
// still sees what another object writes to the file, and after another thread's
// InvalidateAll it stops a worker at its next use, as the tables of a pass must. After the
// keep a new open is a new object again.
TEST(TypedTable, TablesKeptOpenAreSharedYetSeeOtherWritersAndChanges)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL";
    CRuleTable outside(path, false);
    outside.Add();
    std::thread([&] {
        RegisterWorkerThread();
        Platform::NamedMutex tableMutex(kTableMutexName);
        {
            CKeepTablesOpen keep;
            auto first = std::make_unique<CRuleTable>(path, false);
            CSTable* kept = &first->GetTable();
            first.reset();
            CRuleTable again(path, false);
            EXPECT_EQ(&again.GetTable(), kept);
            CRuleTable otherFile(folder / "2.RUL", false);
            EXPECT_NE(&otherFile.GetTable(), kept);

            outside.GetAt(0).SetString(1, "renamed");
            outside.Add();
            EXPECT_EQ(again.GetCount(), 2);
            EXPECT_EQ(again.GetAt(0).GetName(), "renamed");

            std::thread([] { InvalidateAll(); }).join();
            EXPECT_THROW(CRuleTable(path, false).GetCount(), CVekException);
            ValidateAll(tableMutex);
            EXPECT_EQ(again.GetCount(), 2);
        }
        CRuleTable fresh(path, false);
        std::thread([] { InvalidateAll(); }).join();
        CRuleTable afterKeep(path, false);
        EXPECT_NE(&afterKeep.GetTable(), &fresh.GetTable());
        EXPECT_EQ(afterKeep.GetCount(), 2);
    }).join();
}

}  // namespace
