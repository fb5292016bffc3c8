// The blocked-senders store against its real file: the schema as the sqlite3 shell sees it,
// addresses that look like SQL kept as data, letter case folded by the look-up only, the
// journal's all-or-nothing commit, and a damaged file reported with the library's text.
#include "Quillora/engine/blocked/BlockedAddresses.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Components/vaultry/Connection.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Components/vaultry/VaultryTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using Engine::CBlockedAddresses;
using vaultry_test::ShellQuery;

class BlockedAddressesTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::remove(Path()); }
  static std::filesystem::path Path() { return Engine::GetBlockedDatabasePath(); }

  static void Block(std::initializer_list<std::string> addresses) {
    CBlockedAddresses store;
    store.Open();
    for (const std::string& address : addresses) store.Add(address);
    store.Commit();
  }
  static bool IsBlocked(const std::string& address) { return CBlockedAddresses().Open().IsBlocked(address); }
};

TEST_F(BlockedAddressesTest, NewStoreHasTheTableAndBothIndexesAndBlocksNothing) {
  EXPECT_FALSE(IsBlocked("anyone@example.com"));
  ASSERT_TRUE(std::filesystem::exists(Path()));
  EXPECT_EQ(ShellQuery(Path(), "SELECT type, name, sql FROM sqlite_master ORDER BY name;"),
            "table|Blocked|CREATE TABLE Blocked (ID INTEGER PRIMARY KEY, ADDRESS TEXT)\n"
            "index|BlockedByAddress|CREATE INDEX BlockedByAddress ON Blocked (ADDRESS)\n"
            "index|BlockedByAddressNoCase|CREATE INDEX BlockedByAddressNoCase ON Blocked "
            "(ADDRESS COLLATE NOCASE)\n");
}

TEST_F(BlockedAddressesTest, AddressesAreDataStoredUnchangedAndFoundWithoutRegardToCase) {
  Block({"O'Brien@Example.com", "x' OR '1'='1", "'; DROP TABLE Blocked; --@example.com",
         "\"Quoted Name\"@example.com", "twice@example.com", "twice@example.com"});
  EXPECT_EQ(ShellQuery(Path(), "SELECT ID, ADDRESS FROM Blocked ORDER BY ID;"),
            "1|O'Brien@Example.com\n2|x' OR '1'='1\n3|'; DROP TABLE Blocked; --@example.com\n"
            "4|\"Quoted Name\"@example.com\n5|twice@example.com\n6|twice@example.com\n");

  const struct {
    const char* address;
    bool blocked;
  } cases[] = {
      {"O'Brien@Example.com", true},
      {"o'brien@example.com", true},
      {"O'BRIEN@EXAMPLE.COM", true},
      {"obrien@example.com", false},
      {"x' OR '1'='1", true},
      {"' OR '1'='1", false},
      {"nobody@example.com' OR '1'='1", false},
      {"'; DROP TABLE Blocked; --@example.com", true},
      {"\"quoted name\"@example.com", true},
      {"Quoted Name@example.com", false},
      {"twice@example.com", true},
      {"", false},
  };
  CBlockedAddresses store;
  store.Open();
  for (const auto& c : cases) EXPECT_EQ(store.IsBlocked(c.address), c.blocked) << c.address;
  EXPECT_EQ(ShellQuery(Path(), "SELECT COUNT(*) FROM Blocked;"), "6\n");
}

TEST_F(BlockedAddressesTest, LookUpUsesTheCaseFoldingIndexAddedToAnOlderStore) {
  // A store as an older version left it: the table and the case-sensitive index only.
  ShellQuery(Path(), "CREATE TABLE Blocked (ID INTEGER PRIMARY KEY, ADDRESS TEXT);"
                     "CREATE INDEX BlockedByAddress ON Blocked (ADDRESS);"
                     "INSERT INTO Blocked (ADDRESS) VALUES ('Old@Example.com');");
  EXPECT_TRUE(IsBlocked("old@example.com"));
  EXPECT_EQ(ShellQuery(Path(), "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name;"),
            "BlockedByAddress\nBlockedByAddressNoCase\n");
  const std::string plan =
      ShellQuery(Path(), "EXPLAIN QUERY PLAN SELECT ID FROM Blocked WHERE ADDRESS = 'a' COLLATE NOCASE "
                         "ORDER BY ID ASC;");
  EXPECT_NE(plan.find("INDEX BlockedByAddressNoCase (ADDRESS=?)"), std::string::npos) << plan;
}

TEST_F(BlockedAddressesTest, AdditionsReachTheFileOnlyOnCommit) {
  {
    CBlockedAddresses store;
    store.Open();
    store.Add("pending@example.com");
    EXPECT_TRUE(store.IsBlocked("PENDING@example.com"));  // this object sees its own additions
  }
  EXPECT_EQ(ShellQuery(Path(), "SELECT COUNT(*) FROM Blocked;"), "0\n");
  EXPECT_FALSE(IsBlocked("pending@example.com"));
}

// Look-ups share one connection kept for the process: each sees what was committed before
// it, and a store removed or replaced under its name is the new file's, prepared again.
TEST_F(BlockedAddressesTest, KeptLookUpsSeeEveryCommitAndAStoreReplacedOrRemoved) {
  EXPECT_FALSE(IsBlocked("later@example.com"));
  Block({"Later@Example.com"});
  EXPECT_TRUE(IsBlocked("later@example.com"));

  // Replaced through a rename by a store that holds another address.
  const std::filesystem::path other = Path().string() + ".other";
  std::filesystem::remove(other);
  ShellQuery(other, "CREATE TABLE Blocked (ID INTEGER PRIMARY KEY, ADDRESS TEXT);"
                    "INSERT INTO Blocked (ADDRESS) VALUES ('Restored@Example.com');");
  std::filesystem::rename(other, Path());
  EXPECT_TRUE(IsBlocked("restored@example.com"));
  EXPECT_FALSE(IsBlocked("later@example.com"));
  // Prepared again: the case-folding index is added.
  EXPECT_EQ(ShellQuery(Path(), "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name;"),
            "BlockedByAddressNoCase\n");

  // Removed: made anew, empty, with its table and indexes.
  std::filesystem::remove(Path());
  EXPECT_FALSE(IsBlocked("restored@example.com"));
  EXPECT_EQ(ShellQuery(Path(), "SELECT COUNT(*) FROM Blocked;"), "0\n");
  Block({"again@example.com"});
  EXPECT_TRUE(IsBlocked("AGAIN@example.com"));
}

// A look-up while another connection holds the store's write lock waits for its commit,
// as the library's own connections do, and then sees what it committed.
TEST_F(BlockedAddressesTest, LookUpWaitsForACommitInProgress) {
  EXPECT_FALSE(IsBlocked("held@example.com"));
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO Blocked (ADDRESS) VALUES ('held@example.com');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::thread commit([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
  });
  bool blocked = false;
  std::string error;
  try {
    blocked = IsBlocked("held@example.com");
  } catch (const std::exception& e) {
    error = e.what();
  }
  commit.join();
  sqlite3_close(writer);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(blocked);
}

TEST_F(BlockedAddressesTest, FileThatIsNoDatabaseRaisesTheLibraryText) {
  std::ofstream(Path()) << "This is not a database, but it is long enough to look like a header of one.";
  try {
    CBlockedAddresses().Open().IsBlocked("a@example.com");
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    EXPECT_EQ(e.GetCode(), 0u);
  }
}

}  // namespace
