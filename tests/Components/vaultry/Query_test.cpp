// Queries, row sets and rows: which rows a query lists and in what order, editing a set,
// and finding a row by condition.
#include "tests/Components/vaultry/VaultryFixture.h"

namespace vaultry_test {
namespace {

class QueryTest : public VaultryFixture {};

TEST_F(QueryTest, CommittedRowsComeFirstInIdOrderThenNewRows) {
  OpenWithItems({"a", "b", "c"});
  auto rows = Select();
  AddNamed(*rows, "d");
  AddNamed(*rows, "e");
  EXPECT_EQ(Column(*Select(), "NAME"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(Column(*Select("", "", false), "NAME"), (std::vector<std::string>{"c", "b", "a", "e", "d"}));
  EXPECT_EQ(Column(*Select("NAME > 'b'"), "NAME"), (std::vector<std::string>{"c", "d", "e"}));
}

TEST_F(QueryTest, RowSetGrowsAndShrinksOnlyThroughItsOwnCalls) {
  OpenWithItems({"a", "b", "c"});
  auto rows = Select();
  auto other = Select();

  Owned<vaultry::Row> added(rows->AddRow());
  EXPECT_EQ(rows->GetCount(), 4);
  Owned<vaultry::Row> opened(rows->GetRow(3));
  EXPECT_EQ(opened->GetId(), added->GetId());
  EXPECT_EQ(opened->Get("NAME"), "");

  rows->DeleteRow(0);
  EXPECT_EQ(Column(*rows, "NAME"), (std::vector<std::string>{"b", "c", ""}));
  // The other set keeps the identities it was given.
  EXPECT_EQ(other->GetCount(), 3);
  EXPECT_THROW(Owned<vaultry::Row>(other->GetRow(3)), std::out_of_range);
}

TEST_F(QueryTest, FindGivesTheIndexOfTheFirstMatchInThisSet) {
  OpenWithItems({"a", "b", "b"});
  auto rows = Select();
  AddNamed(*rows, "mine");
  AddNamed(*rows, "twin");
  auto elsewhere = Select();
  AddNamed(*elsewhere, "theirs");
  AddNamed(*rows, "a");

  struct Case {
    const char* condition;
    int index;
  } const cases[] = {
      {"NAME='nobody'", vaultry::RowSet::NotFound},
      {"NAME='mine'", 3},
      {"NAME='theirs'", vaultry::RowSet::NotFound},  // a row this set does not hold
      {"NAME='b'", 1},                                // the first of two matches
      {"NAME='a'", 0},                                // a committed match wins over a new one
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows->Find(c.condition), c.index) << c.condition;
  }
  EXPECT_THROW(rows->Find("NAME ="), vaultry::AccessError);
}

// An ordered query orders committed and pending rows together, each row once, and judges a
// changed committed row by its pending values.
TEST_F(QueryTest, OrderedQueryListsTheMergedRowsOnce) {
  OpenWithItems();
  connection_->Execute("INSERT INTO Items (NAME, SCORE) VALUES ('b', 20), ('d', 40), ('a', 10);");
  {
    auto rows = Select();
    Owned<vaultry::Row>(rows->GetRow(1))->Set("SCORE", "5");  // 'd' moves to the front
    Owned<vaultry::Row> added(rows->AddRow());
    added->Set("NAME", "c");
    added->Set("SCORE", "30");
    rows->DeleteRow(0);  // 'b' stays listed until the commit
  }
  EXPECT_EQ(Column(*Select("", "SCORE"), "NAME"), (std::vector<std::string>{"d", "a", "b", "c"}));
  EXPECT_EQ(Column(*Select("", "SCORE", false), "NAME"), (std::vector<std::string>{"c", "b", "a", "d"}));
  EXPECT_EQ(Column(*Select("SCORE >= 10", "SCORE"), "NAME"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Column(*Select("SCORE < 10", "NAME", false), "NAME"), std::vector<std::string>{"d"});

  // Numbers written as text compare as numbers before the commit, as they will after it.
  EXPECT_EQ(Select()->Find("SCORE = 30"), 3);

  connection_->Commit();
  EXPECT_EQ(Column(*Select("", "SCORE"), "NAME"), (std::vector<std::string>{"d", "a", "c"}));
}

TEST_F(QueryTest, WhereValuesAreBoundAsDataInCommittedAndPendingRows) {
  OpenWithItems({"o''brien", "b"});  // the fixture writes the text into its SQL
  auto rows = Select();
  AddNamed(*rows, "x' OR '1'='1");
  AddNamed(*rows, "O'BRIEN");
  for (bool ordered : {false, true}) {
    Owned<vaultry::Query> query(QueryOf("Items", "ID"));
    query->SetWhere("NAME = ? COLLATE NOCASE");
    query->SetWhereValues({"O'Brien"});
    if (ordered) query->SetOrder("NAME", true);
    Owned<vaultry::RowSet> found(query->Execute());
    EXPECT_EQ(found->GetCount(), 2) << ordered;

    query->SetWhereValues({"x' OR '1'='1"});
    found.reset(query->Execute());
    EXPECT_EQ(Column(*found, "NAME"), std::vector<std::string>{"x' OR '1'='1"}) << ordered;
  }
}

}  // namespace
}  // namespace vaultry_test
