// Pending changes: seen by this connection only, merged into the file in one step, and
// kept intact when the merge fails.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/Components/vaultry/VaultryFixture.h"

namespace vaultry_test {
namespace {

class JournalTest : public VaultryFixture {};

TEST_F(JournalTest, PendingChangesAreSeenByThisConnectionOnlyUntilCommit) {
  OpenWithItems({"a", "b", "c"});
  {
    auto rows = Select();
    AddNamed(*rows, "d");
    Owned<vaultry::Row>(rows->GetRow(1))->Set("NAME", "B");
    rows->DeleteRow(2);  // committed row "c"
  }

  // This connection sees the change and the new row; a deleted committed row stays listed
  // until the commit, read from the file.
  auto mine = Select();
  EXPECT_EQ(Column(*mine, "NAME"), (std::vector<std::string>{"a", "B", "c", "d"}));
  EXPECT_EQ(mine->Find("NAME='B'"), 1);
  EXPECT_EQ(mine->Find("NAME='b'"), vaultry::RowSet::NotFound);
  EXPECT_EQ(mine->Find("NAME='d'"), 3);

  // Neither another process nor another connection of this library sees any of it.
  const std::string before = "1|a\n2|b\n3|c\n";
  EXPECT_EQ(Shell("SELECT ID, NAME FROM Items ORDER BY ID;"), before);
  Owned<vaultry::Connection> other(CreateConnection());
  other->Open(database_.string());
  EXPECT_EQ(Column(*Select("", "", true, other.get()), "NAME"), (std::vector<std::string>{"a", "b", "c"}));

  connection_->Commit();
  EXPECT_EQ(Shell("SELECT ID, NAME FROM Items ORDER BY ID;"), "1|a\n2|B\n4|d\n");
  EXPECT_EQ(Column(*Select("", "", true, other.get()), "NAME"), (std::vector<std::string>{"a", "B", "d"}));
}

TEST_F(JournalTest, NewRowsGetProvisionalIdsAfterTheJournalsHighest) {
  connection_->Open(database_.string());
  connection_->Execute("CREATE TABLE Items (ID INTEGER PRIMARY KEY, NAME TEXT, SCORE INTEGER);"
                       "INSERT INTO Items (ID, NAME) VALUES (57, 'old');");
  auto rows = Select();
  const vaultry::RowId first = AddNamed(*rows, "x");
  const vaultry::RowId second = AddNamed(*rows, "y");
  EXPECT_EQ(first, (vaultry::RowId{1, true}));
  EXPECT_EQ(second, (vaultry::RowId{2, true}));
  // The provisional id 1 and the committed id 57 are different rows.
  EXPECT_EQ(Ids(*rows), (std::vector<vaultry::RowId>{{57, false}, {1, true}, {2, true}}));

  Owned<vaultry::Row>(rows->GetRow(0))->Set("NAME", "changed");
  EXPECT_EQ(AddNamed(*rows, "z"), (vaultry::RowId{58, true}));
}

TEST_F(JournalTest, CommitGivesNewRowsFreshIdsAndEndsTheirProvisionalOnes) {
  OpenWithItems({"a", "b"});
  auto rows = Select();
  Owned<vaultry::Row> added(rows->AddRow());
  const std::string tricky = "O'Brien \"quoted\" '); DROP TABLE Items; --";
  added->Set("NAME", tricky);
  EXPECT_EQ(added->Get("NAME"), tricky);
  EXPECT_EQ(added->GetId(), (vaultry::RowId{1, true}));

  connection_->Commit();

  auto fresh = Select();
  EXPECT_EQ(Ids(*fresh), (std::vector<vaultry::RowId>{{1, false}, {2, false}, {3, false}}));
  EXPECT_EQ(Owned<vaultry::Row>(fresh->GetRow(2))->Get("NAME"), tricky);
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM Items WHERE NAME='O''Brien \"quoted\" ''); DROP TABLE Items; --';"), "1\n");

  // The identity from before the commit named a row of the old journal.
  EXPECT_THROW(added->Get("NAME"), vaultry::RowNotFoundError);
  EXPECT_THROW(added->Set("NAME", "x"), vaultry::RowNotFoundError);
  EXPECT_EQ(rows->Find("NAME='O''Brien \"quoted\" ''); DROP TABLE Items; --'"), vaultry::RowSet::NotFound);

  // A commit with nothing pending changes nothing, nor does one whose journal holds only
  // the empty tables that a query made.
  const std::string bytes = ReadBytes(database_);
  connection_->Commit();
  EXPECT_EQ(ReadBytes(database_), bytes);
  Select();
  connection_->Commit();
  EXPECT_EQ(ReadBytes(database_), bytes);
}

// A provisional id is given once: a row object of a deleted new row, or of a new row from
// before a commit, never reaches a row added later.
TEST_F(JournalTest, ProvisionalIdsAreNotGivenAgain) {
  OpenWithItems({"a"});
  auto rows = Select();
  Owned<vaultry::Row> deleted(rows->AddRow());
  rows->DeleteRow(1);
  const vaultry::RowId next = AddNamed(*rows, "b");
  EXPECT_NE(next, deleted->GetId());
  EXPECT_THROW(deleted->Get("NAME"), vaultry::RowNotFoundError);

  Owned<vaultry::Row> committed(rows->AddRow());
  committed->Set("NAME", "c");
  connection_->Commit();
  AddNamed(*Select(), "d");
  EXPECT_THROW(committed->Set("NAME", "overwritten"), vaultry::RowNotFoundError);
  EXPECT_THROW(deleted->Get("NAME"), vaultry::RowNotFoundError);
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT NAME FROM Items ORDER BY ID;"), "a\nb\nc\nd\n");
}

// A committed row copied into the journal by its first change keeps the storage class of
// every other value: NULL stays NULL, numbers stay numbers, blobs stay blobs.
TEST_F(JournalTest, ChangedCommittedRowKeepsItsOtherValuesAsTheyWere) {
  connection_->Open(database_.string());
  connection_->Execute(
      "CREATE TABLE Mixed (ID INTEGER PRIMARY KEY, EMPTY, WHOLE, REALNUM, BYTES, NOBYTES, TEXTUAL, NOTE);"
      "INSERT INTO Mixed VALUES (5, NULL, 42, 1.5, x'00ff', x'', '007', 'old');");
  Owned<vaultry::RowSet> rows(QueryOf("Mixed", "ID")->Execute());
  Owned<vaultry::Row> row(rows->GetRow(0));
  EXPECT_EQ(row->Get("EMPTY"), "");
  EXPECT_EQ(row->Get("WHOLE"), "42");
  row->Set("NOTE", "first");
  row->Set("note", "second");  // the copy is updated, not copied again
  EXPECT_EQ(row->Get("NOTE"), "second");
  EXPECT_EQ(row->Get("EMPTY"), "");
  EXPECT_EQ(row->Get("REALNUM"), "1.5");
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT typeof(EMPTY), typeof(WHOLE), WHOLE, typeof(REALNUM), REALNUM, hex(BYTES), "
                  "typeof(NOBYTES), length(NOBYTES), typeof(TEXTUAL), TEXTUAL, NOTE FROM Mixed;"),
            "null|integer|42|real|1.5|00FF|blob|0|text|007|second\n");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM Mixed;"), "1\n");
}

// A merge that the file refuses (here a NOT NULL column left empty on a new row) writes
// none of the journal; the journal is kept as it was, so the caller can mend and retry.
TEST_F(JournalTest, FailedMergeLeavesTheFileUnchangedAndCanBeRetried) {
  connection_->Open(database_.string());
  connection_->Execute("CREATE TABLE People (ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, NOTE TEXT);"
                       "INSERT INTO People (NAME) VALUES ('ann'), ('cat');");
  Owned<vaultry::Query> query = QueryOf("People", "ID");
  Owned<vaultry::RowSet> rows(query->Execute());
  Owned<vaultry::Row>(rows->GetRow(0))->Set("NOTE", "changed");
  rows->DeleteRow(1);
  Owned<vaultry::Row> incomplete(rows->AddRow());
  incomplete->Set("NOTE", "no name yet");

  const std::string bytes = ReadBytes(database_);
  try {
    connection_->Commit();
    ADD_FAILURE() << "the merge should fail";
  } catch (const vaultry::AccessError& e) {
    EXPECT_EQ(std::string(e.what()), "SQLITE_CONSTRAINT[19]: NOT NULL constraint failed: People.NAME");
  }
  EXPECT_EQ(ReadBytes(database_), bytes);
  EXPECT_EQ(Shell("SELECT ID, NAME, quote(NOTE) FROM People;"), "1|ann|NULL\n2|cat|NULL\n");

  // Everything pending is still there, under the same identities.
  EXPECT_EQ(incomplete->GetId(), (vaultry::RowId{2, true}));
  EXPECT_EQ(incomplete->Get("NOTE"), "no name yet");
  Owned<vaultry::RowSet> again(query->Execute());
  EXPECT_EQ(Ids(*again), (std::vector<vaultry::RowId>{{1, false}, {2, false}, {2, true}}));
  EXPECT_EQ(Owned<vaultry::Row>(again->GetRow(0))->Get("NOTE"), "changed");

  incomplete->Set("NAME", "bob");
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT ID, NAME, NOTE FROM People ORDER BY ID;"), "1|ann|changed\n3|bob|no name yet\n");
}

// The journal lives in the temporary folder, whose name is the user's (TMPDIR): quotes
// or SQL in it must reach SQLite as a file name only.
TEST_F(JournalTest, TemporaryFolderNamesAreNeverReadAsSql) {
  const std::filesystem::path temporary = folder_.Path("it's x\" AS c; DROP TABLE Items; --");
  std::filesystem::create_directories(temporary);
  setenv("TMPDIR", temporary.c_str(), 1);  // the fixture's folder puts the old one back
  OpenWithItems({"a", "b"});
  {
    auto rows = Select();
    AddNamed(*rows, "c");
    Owned<vaultry::Row>(rows->GetRow(0))->Set("NAME", "A");
  }
  EXPECT_FALSE(std::filesystem::is_empty(temporary));  // the journal is there
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT NAME FROM Items ORDER BY ID;"), "A\nb\nc\n");
}

// Only deletions of committed rows are listed for the merge: a deleted new row, whose
// provisional id equals a committed one here, takes nothing from the file. A listed
// deletion whose row is already gone from the file is no failure.
TEST_F(JournalTest, DeletionsReachTheFileOnlyForCommittedRows) {
  OpenWithItems({"a", "b"});
  auto rows = Select();
  rows->DeleteRow(0);
  AddNamed(*rows, "c");
  EXPECT_EQ(AddNamed(*rows, "gone"), (vaultry::RowId{2, true}));
  rows->DeleteRow(rows->GetCount() - 1);
  Shell("DELETE FROM Items WHERE ID=1;");
  connection_->Commit();
  EXPECT_EQ(Shell("SELECT ID, NAME FROM Items ORDER BY ID;"), "2|b\n3|c\n");
}

// The file gives a new row an id of its own choosing, which may be the id of a committed
// row that another process deleted while the journal held a change or a deletion of it.
// Neither the changed copy nor the listed deletion may then take the new row.
TEST_F(JournalTest, MergeNeverTakesANewRowForACommittedOne) {
  struct Case {
    const char* name;
    std::function<void(vaultry::RowSet&)> pending;  // on the set {a, b}
    bool otherDeletesB;
    const char* file;  // ID|NAME after the commit
  } const cases[] = {
      {"deleted here and there, then a new row",
       [](vaultry::RowSet& rows) {
         rows.DeleteRow(1);
         AddNamed(rows, "c");
       },
       true, "1|a\n2|c\n"},
      {"a new row, then a change of a row deleted there",
       [](vaultry::RowSet& rows) {
         AddNamed(rows, "c");
         Owned<vaultry::Row>(rows.GetRow(1))->Set("NAME", "B");
       },
       true, "1|a\n2|B\n3|c\n"},
      {"a row changed after its deletion stays deleted",
       [](vaultry::RowSet& rows) {
         Owned<vaultry::Row> b(rows.GetRow(1));
         rows.DeleteRow(1);
         b->Set("NAME", "B");
         AddNamed(rows, "c");
       },
       false, "1|a\n3|c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connection_.reset(CreateConnection());
    std::filesystem::remove(database_);
    OpenWithItems({"a", "b"});
    c.pending(*Select());
    if (c.otherDeletesB) Shell("DELETE FROM Items WHERE ID=2;");
    connection_->Commit();
    EXPECT_EQ(Shell("SELECT ID, NAME FROM Items ORDER BY ID;"), c.file);
  }
}

}  // namespace
}  // namespace vaultry_test
