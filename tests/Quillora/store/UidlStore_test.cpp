// The received-message identifier store: a new account, exact identifiers, identifiers
// longer than the column, pruning and packing.
#include "Quillora/store/UidlStore.h"

#include "Quillora/store/FileMapping.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

void Record(CUidlStore& store, const std::string& uid)
{
    if (!store.Contains(uid))
        store.GetAt(store.AddRecord()).SetUidl(uid);
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

TEST(UidlStore, NewAccountRecordsExactIdentifiersOnce)
{
    CTestFolder folder;
    const std::string path = folder / "UIDL.DAT";
    CUidlStore store(path, false);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 20 00 00");
    EXPECT_FALSE(store.Contains("abc"));

    Record(store, "abc");
    EXPECT_EQ(ReadFileBytes(path).size(), 147u);
    EXPECT_EQ(Hex(ReadFileBytes(path + ".IDX")), "00 00 00 00");
    Record(store, "abc");
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_TRUE(store.Contains("abc"));
    EXPECT_FALSE(store.Contains("ABC"));
    Record(store, "ABC");
    EXPECT_EQ(store.GetCount(), 2);
    EXPECT_EQ(Hex(ReadFileBytes(path + ".IDX")), "01 00 00 00 00 00 00 00");
}

TEST(UidlStore, LongIdentifiersAreStoredInOneDigestFormAndFoundAgain)
{
    CTestFolder folder;
    CUidlStore store(folder / "UIDL.DAT", false);
    const std::string eighty(80, 'u');
    const std::string longOne = std::string(80, 'u') + "-tail-1";
    const std::string longTwo = std::string(80, 'u') + "-tail-2";
    EXPECT_EQ(StoredUidlForm(eighty), eighty);
    const std::string stored = StoredUidlForm(longOne);
    EXPECT_EQ(stored.size(), 80u);
    EXPECT_EQ(stored.substr(0, 48), std::string(47, 'u') + "#");
    EXPECT_NE(stored, StoredUidlForm(longTwo));

    Record(store, longOne);
    Record(store, eighty);
    EXPECT_TRUE(store.Contains(longOne));
    EXPECT_FALSE(store.Contains(longTwo));
    EXPECT_TRUE(store.Contains(eighty));
    EXPECT_EQ(store.GetAt(0).GetUidl(), stored);
    EXPECT_EQ(store.GetAt(1).GetUidl(), eighty);
}

TEST(UidlStore, PruningDeletesAndPacksButRebuildsOnlyAfterARemoval)
{
    CTestFolder folder;
    const std::string path = folder / "UIDL.DAT";
    {
        CUidlStore store(path, false);
        for (const char* uid : {"u1", "u2", "u3"})
            Record(store, uid);
        const ino_t before = InodeOf(path + ".IDX");
        EXPECT_EQ(store.Pack(), 0);
        EXPECT_EQ(InodeOf(path + ".IDX"), before);  // the index file was not rewritten

        // A deleted record whose entry is still listed is not reported.
        store.GetAt(1).CSSRecord::Delete();
        EXPECT_FALSE(store.Contains("u2"));

        store.GetAt(0).Delete();
        EXPECT_EQ(store.Pack(), 2);
        EXPECT_EQ(store.GetCount(), 1);
        EXPECT_TRUE(store.Contains("u3"));
        EXPECT_EQ(Hex(ReadFileBytes(path + ".IDX")), "00 00 00 00");

        store.GetAt(0).Delete();
        store.Pack();
        EXPECT_EQ(store.GetCount(), 0);
        EXPECT_TRUE(ReadFileBytes(path + ".IDX").empty());
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".ver"));
}

// A folder of stores renamed away whole (an inbox folder that follows its mailbox), and a
// new store made at the old path in the same process: the new store must not be read
// through what the process kept of the old file, which still has a name elsewhere.
TEST(UidlStore, ANewStoreWhereAMovedOneWasIsReadAsItself)
{
    CTestFolder folder;
    const std::string first = folder / "first";
    const std::string moved = folder / "moved";
    ASSERT_EQ(::mkdir(first.c_str(), 0700), 0);
    {
        CUidlStore store(first + "/UIDL.DAT", false);
        for (const char* uid : {"u1", "u2", "u3", "u4"})
            Record(store, uid);
    }
    CFileMapping::ForgetFilesUnder(first);
    ASSERT_EQ(::rename(first.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkdir(first.c_str(), 0700), 0);
    CUidlStore fresh(first + "/UIDL.DAT", false);
    EXPECT_FALSE(fresh.Contains("u1"));
    Record(fresh, "v1");
    EXPECT_TRUE(fresh.Contains("v1"));
    EXPECT_EQ(fresh.GetCount(), 1);
    CUidlStore old(moved + "/UIDL.DAT", true);
    EXPECT_TRUE(old.Contains("u4"));
    EXPECT_FALSE(old.Contains("v1"));
}

}  // namespace
