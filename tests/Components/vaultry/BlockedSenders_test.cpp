// The program's store of blocked senders, as it uses the library: the table Blocked with
// its index, addresses added through the journal and found with conditions in which the
// address is quoted with doubled quotes.
#include "tests/Components/vaultry/VaultryFixture.h"

namespace vaultry_test {
namespace {

class BlockedSendersTest : public VaultryFixture {
 protected:
  void OpenStore() {
    connection_->Open(folder_.Path("blocked.db3").string());
    if (!connection_->TableExists("Blocked")) {
      connection_->Execute("CREATE TABLE Blocked (ID INTEGER PRIMARY KEY, ADDRESS TEXT);"
                           "CREATE INDEX BlockedByAddress ON Blocked (ADDRESS);");
    }
  }

  Owned<vaultry::RowSet> AllBlocked() { return Owned<vaultry::RowSet>(QueryOf("Blocked", "ID")->Execute()); }

  static std::string Quoted(const std::string& address) {
    std::string text = "'";
    for (char c : address) {
      text += c;
      if (c == '\'') text += '\'';
    }
    return text + "'";
  }

  bool IsBlocked(const std::string& address) {
    return AllBlocked()->Find("ADDRESS=" + Quoted(address)) != vaultry::RowSet::NotFound;
  }

  void Block(const std::string& address) {
    if (IsBlocked(address)) return;
    auto rows = AllBlocked();
    Owned<vaultry::Row>(rows->AddRow())->Set("ADDRESS", address);
    connection_->Commit();
  }
};

TEST_F(BlockedSendersTest, AddressesWithQuotesAreStoredAndFound) {
  const std::string addresses[] = {"o'brien@example.com", "plain@example.com",
                                   "'; DELETE FROM Blocked; --@example.com"};
  try {
    OpenStore();
    for (const std::string& address : addresses) Block(address);
    Block(addresses[0]);  // already there: not stored twice
    for (const std::string& address : addresses) EXPECT_TRUE(IsBlocked(address)) << address;
    EXPECT_FALSE(IsBlocked("obrien@example.com"));
    EXPECT_FALSE(IsBlocked("O'Brien@example.com"));

    // A new start of the program finds the same store.
    connection_.reset(CreateConnection());
    OpenStore();
    EXPECT_TRUE(IsBlocked(addresses[0]));
    EXPECT_EQ(AllBlocked()->GetCount(), 3);
  } catch (const vaultry::Exception& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(ShellQuery(folder_.Path("blocked.db3"), "SELECT ID, ADDRESS FROM Blocked ORDER BY ID;"),
            "1|o'brien@example.com\n2|plain@example.com\n3|'; DELETE FROM Blocked; --@example.com\n");
  EXPECT_EQ(ShellQuery(folder_.Path("blocked.db3"),
                       "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='Blocked';"),
            "BlockedByAddress\n");
}

}  // namespace
}  // namespace vaultry_test
