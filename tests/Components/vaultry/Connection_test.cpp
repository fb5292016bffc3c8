// The connection as the program uses it: opening, failures by type, the busy wait on
// another process's lock, and the private journal files.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/Components/vaultry/VaultryFixture.h"

namespace vaultry_test {
namespace {

using Clock = std::chrono::steady_clock;

// Results are read back in two ways: Select gives the connection's own view with its pending rows,
// while Shell asks the file itself and sees only what Commit or Execute has written there.
class ConnectionTest : public VaultryFixture {};

enum class Kind { NotOpen, Access, RowNotFound };

struct FailureCase {
  const char* name;
  bool open;
  std::function<void(ConnectionTest&)> action;
  Kind kind;
  std::string message;  // what() in full, or its start when it ends in "*"
};

TEST_F(ConnectionTest, FailuresAreCaughtByTypeAcrossTheLibrary) {
  const FailureCase cases[] = {
      {"Execute before Open", false, [](ConnectionTest& t) { t.connection_->Execute("SELECT 1;"); },
       Kind::NotOpen, "Connection not open."},
      {"TableExists before Open", false, [](ConnectionTest& t) { t.connection_->TableExists("Items"); },
       Kind::NotOpen, "Connection not open."},
      {"Commit before Open", false, [](ConnectionTest& t) { t.connection_->Commit(); },
       Kind::NotOpen, "Connection not open."},
      {"query before Open", false, [](ConnectionTest& t) { t.Select(); }, Kind::NotOpen,
       "Connection not open."},
      {"statement that is not SQL", true,
       [](ConnectionTest& t) { t.connection_->Execute("CREATE TABLE;"); }, Kind::Access,
       "SQLITE_ERROR[1]: *"},
      {"condition that is not SQL", true, [](ConnectionTest& t) { t.Select("NAME ="); },
       Kind::Access, "SQLITE_ERROR[1]: *"},
      {"missing table", true,
       [](ConnectionTest& t) { Owned<vaultry::RowSet>(t.QueryOf("Nowhere", "ID")->Execute()); },
       Kind::Access, "SQLITE_ERROR[1]: no such table: Nowhere"},
      {"second id column for a table", true,
       [](ConnectionTest& t) {
         // The first query ties Items to ID for this connection, although its row set is dropped
         // at once; naming SCORE afterwards must then fail.
         t.Select();
         Owned<vaultry::RowSet>(t.QueryOf("Items", "SCORE")->Execute());
       },
       Kind::Access, "Cannot use two different ID fields for the same table through the same connection."},
      {"deleted new row", true,
       [](ConnectionTest& t) {
         auto rows = t.Select();
         Owned<vaultry::Row> row(rows->AddRow());
         // With "a" committed, the new row is at index 1, the last of 2. The row object outlives
         // the deletion and must fail on its next use.
         rows->DeleteRow(rows->GetCount() - 1);
         row->Get("NAME");
       },
       Kind::RowNotFound, "Invalid row ID or row deleted."},
      {"committed row that is gone", true,
       [](ConnectionTest& t) {
         auto rows = t.Select();
         // Execute changes the file behind the row set, which still lists the row at index 0, so
         // the loss shows only when the row is used.
         t.connection_->Execute("DELETE FROM Items;");
         Owned<vaultry::Row>(rows->GetRow(0))->Set("NAME", "x");
       },
       Kind::RowNotFound, "Invalid row ID or row deleted."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    connection_.reset(CreateConnection());
    if (c.open) {
      // The previous case's file must go, or CREATE TABLE Items would fail from the second open
      // case on. The reset above has already ended the connection that used it.
      std::filesystem::remove(database_);
      OpenWithItems({"a"});
    }
    try {
      c.action(*this);
      ADD_FAILURE() << "no exception";
    } catch (const vaultry::Exception& e) {
      const bool typed = (c.kind == Kind::NotOpen &&
                          dynamic_cast<const vaultry::OperationNotSupportedException*>(&e)) ||
                         (c.kind == Kind::Access && dynamic_cast<const vaultry::AccessError*>(&e)) ||
                         (c.kind == Kind::RowNotFound && dynamic_cast<const vaultry::RowNotFoundError*>(&e));
      EXPECT_TRUE(typed) << e.what();
      const std::string what = e.what();
      if (c.message.back() == '*') {
        // Both sides are cut to the text before the star: for "SQLITE_ERROR[1]: *" that is 17
        // characters, so SQLite's own wording after them is left open.
        EXPECT_EQ(what.substr(0, c.message.size() - 1), c.message.substr(0, c.message.size() - 1));
      } else {
        EXPECT_EQ(what, c.message);
      }
    }
  }
  // EXPECT_EQ takes its arguments by reference, so the constant must exist as an object the test
  // can link to, not just as a value.
  EXPECT_EQ(vaultry::RowSet::NotFound, -1);
}

TEST_F(ConnectionTest, ExecuteCountsTheLastChangeAndTableExistsMatchesExactly) {
  OpenWithItems({"a", "b", "c"});
  // The update changes 3 rows and the delete 1; the result is 1, not the sum 4. Two rows are left
  // for the next update.
  EXPECT_EQ(connection_->Execute("UPDATE Items SET SCORE=1; DELETE FROM Items WHERE ID=3;"), 1);
  EXPECT_EQ(connection_->Execute("UPDATE Items SET SCORE=2;"), 2);
  EXPECT_TRUE(connection_->TableExists("Items"));
  EXPECT_FALSE(connection_->TableExists("items"));
  EXPECT_FALSE(connection_->TableExists("Item"));
}

// Another process holds the file's write lock; the library waits for it instead of
// failing, and goes on once the lock is released.
TEST_F(ConnectionTest, BusyWaitOutlastsAnotherProcessesWriteLock) {
  OpenWithItems({"a"});
  const std::function<void()> writes[] = {
      [this] {
        auto rows = Select();
        AddNamed(*rows, "journal");
        connection_->Commit();
      },
      [this] { connection_->Execute("INSERT INTO Items (NAME) VALUES ('direct');"); },
  };
  for (const auto& write : writes) {
    InteractiveShell shell(database_);
    // BEGIN IMMEDIATE takes the write lock at once, not at the first write; the printed line tells
    // the test that the lock is held before its own write starts.
    shell.Send("BEGIN IMMEDIATE;\n.print locked\n");
    ASSERT_TRUE(shell.WaitForLine("locked"));
    const auto held = std::chrono::milliseconds(1500);
    std::thread release([&] {
      std::this_thread::sleep_for(held);
      shell.Send("INSERT INTO Items (NAME) VALUES ('shell');\nCOMMIT;\n.print released\n");
    });
    const auto start = Clock::now();
    // A failure here must not leave the test early: the thread has to be joined, since destroying
    // a joinable std::thread ends the program.
    EXPECT_NO_THROW(write());
    const auto waited = Clock::now() - start;
    release.join();
    EXPECT_TRUE(shell.WaitForLine("released"));
    // The thread may begin its 1500 ms before start is read, so a slightly shorter wait, down to
    // 1400 ms, still counts as waiting for the lock.
    EXPECT_GE(waited, held - std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::seconds(30));
  }
  // In each round the shell commits first and gets the lower id; the journal's row receives its
  // final id only at the merge.
  EXPECT_EQ(Shell("SELECT NAME FROM Items ORDER BY ID;"), "a\nshell\njournal\nshell\ndirect\n");
}

TEST_F(ConnectionTest, FailedOpenLeavesTheConnectionAsItWas) {
  OpenWithItems({"a"});
  auto rows = Select();
  AddNamed(*rows, "pending");

  EXPECT_THROW(connection_->Open(folder_.Path("no-such-folder/x.db3").string()), vaultry::AccessError);

  // No temporary folder: the new journal cannot begin, so the old one must survive.
  const std::string temp = folder_.Temp().string();
  setenv("TMPDIR", folder_.Path("missing").c_str(), 1);
  EXPECT_THROW(connection_->Open(folder_.Path("other.db3").string()), std::filesystem::filesystem_error);
  // Put back before the checks, because Commit begins another journal and needs the folder.
  setenv("TMPDIR", temp.c_str(), 1);

  EXPECT_EQ(Column(*Select(), "NAME"), (std::vector<std::string>{"a", "pending"}));
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT NAME FROM Items ORDER BY ID;"), "a\npending\n");
}

TEST_F(ConnectionTest, SecondOpenDropsPendingChanges) {
  OpenWithItems({"a"});
  AddNamed(*Select(), "dropped");
  connection_->Open(database_.string());
  EXPECT_EQ(Column(*Select(), "NAME"), std::vector<std::string>{"a"});
  // Before this commit the shell would count 1 even if the row were still pending; only afterwards
  // does the count prove that it is gone.
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM Items;"), "1\n");
}

// A row object of a new row dropped by a second Open must fail, never reach a row that a
// later journal adds, whether the connection reopens the same file or another one.
TEST_F(ConnectionTest, RowsDroppedByASecondOpenStayGone) {
  OpenWithItems({"a"});
  auto before = Select();
  Owned<vaultry::Row> dropped(before->AddRow());
  dropped->Set("NAME", "dropped");

  connection_->Open(database_.string());
  const vaultry::RowId added = AddNamed(*Select(), "b");
  // Provisional ids run on across journals; if the new one began again at 1, dropped would now
  // name "b" and Set would overwrite it.
  EXPECT_NE(added, dropped->GetId());
  EXPECT_THROW(dropped->Get("NAME"), vaultry::RowNotFoundError);
  EXPECT_THROW(dropped->Set("NAME", "overwritten"), vaultry::RowNotFoundError);
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT NAME FROM Items ORDER BY ID;"), "a\nb\n");

  // Another file with the same table: its journal's new rows are out of reach too.
  Owned<vaultry::Row> droppedAgain(Select()->AddRow());
  const std::filesystem::path other = folder_.Path("other.db3");
  connection_->Open(other.string());
  connection_->Execute("CREATE TABLE Items (ID INTEGER PRIMARY KEY, NAME TEXT, SCORE INTEGER);");
  AddNamed(*Select(), "elsewhere");
  EXPECT_THROW(droppedAgain->Get("NAME"), vaultry::RowNotFoundError);
  EXPECT_THROW(dropped->Set("NAME", "overwritten"), vaultry::RowNotFoundError);
  connection_->Commit();
  EXPECT_EQ(ShellQuery(other, "SELECT NAME FROM Items ORDER BY ID;"), "elsewhere\n");
}

TEST_F(ConnectionTest, JournalIsAPrivateFileThatGoesWithTheConnection) {
  OpenWithItems({"a"});
  AddNamed(*Select(), "b");
  auto files = folder_.TempFiles();
  ASSERT_EQ(files.size(), 1u);
  struct stat info {};
  // lstat does not follow a symbolic link, so a link in the journal's place would fail the next
  // check.
  ASSERT_EQ(lstat(files[0].c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The mask drops the file type and keeps the permission, set-id and sticky bits; 0600 lets the
  // owner alone read and write.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // An ordered query's scratch file is gone when the query returns.
  Select("", "NAME");
  EXPECT_EQ(folder_.TempFiles().size(), 1u);

  connection_->Commit();
  files = folder_.TempFiles();
  ASSERT_EQ(files.size(), 1u) << "the committed journal is deleted, the next one begun";
  connection_.reset();
  EXPECT_TRUE(folder_.TempFiles().empty());
}

}  // namespace
}  // namespace vaultry_test
