// The store step of the prospect dialog's OK over real prospect tables: which addresses
// are refused (empty, too long, taken in the work table or in the prospect table unless
// excluded, letter case aside), what a stored row holds, and that a refused row keeps
// every field it had, its index entry included.
#include "Quillora/gui/prospects/ProspectFields.h"

#include <gtest/gtest.h>

#include "Quillora/store/Members.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/store/StoreTestSupport.h"

namespace {

// The autoresponder's stored prospects and the page's work table, with one work row
// (the edited one) that holds a full set of earlier values.
struct Tables {
  CTestFolder folder;
  CMembers prospects{folder / "7.MBR", false};
  CMembers work{folder / "$NEW.MBR", false};
  int edited = -1;

  Tables() {
    prospects.Add("ann@example.com", "Ann Lee");
    prospects.Add("bob@example.com", "Bob Ray");
    prospects.Add("carl@example.com", "");
    work.Add("dora@example.com", "Dora");
    edited = work.Add("old@example.com", "Olga Q Old");
    CMember row = work.GetAt(edited);
    row.SetNotes("earlier notes");
    row.SetInactive(true);
  }
  CMember Row() { return work.GetAt(edited); }
};

const ProspectFields kEarlier{"old@example.com", "Olga", "Q", "Old", "earlier notes", false};

TEST(StoreProspectFields, RefusedAddressesLeaveTheRowAsItWas) {
  struct Case {
    std::string email;
    std::vector<int> excluded;
    ProspectStoreResult result;
  };
  const Case cases[] = {
      {"", {}, ProspectStoreResult::kEmptyEmail},
      {" \t ", {}, ProspectStoreResult::kEmptyEmail},
      {"ANN@Example.COM", {}, ProspectStoreResult::kDuplicate},       // letter case aside
      {"bob@example.com", {0, 2}, ProspectStoreResult::kDuplicate},   // another row is excluded
      {" dora@EXAMPLE.com ", {0, 1, 2}, ProspectStoreResult::kDuplicate},  // a new row of the page
      {std::string(123, 'x') + "@e.com", {}, ProspectStoreResult::kEmailTooLong},  // 129 characters
      // Addresses no mail can go to, typed or left over from the prompt.
      {"carol.example.com", {}, ProspectStoreResult::kEmailNotValid},
      {"Enter an email here", {}, ProspectStoreResult::kEmailNotValid},
      {"Enter an email herebob@example.com", {}, ProspectStoreResult::kEmailNotValid},
      {"undisclosed: victim@example.org;", {}, ProspectStoreResult::kEmailNotValid},
      {"\"victim@example.org\"@example.test", {}, ProspectStoreResult::kEmailNotValid},
      {"bob@example.com, eve@example.net", {}, ProspectStoreResult::kEmailNotValid},
  };
  for (const Case& c : cases) {
    Tables tables;
    CMember row = tables.Row();
    const ProspectFields typed{c.email, "New", "", "Name", "new notes", true};
    EXPECT_EQ(StoreProspectFields(row, tables.prospects, c.excluded, typed), c.result) << c.email;
    EXPECT_EQ(ReadProspectFields(row), kEarlier) << c.email;
    // The work table still finds the row under its old address, and only there.
    EXPECT_EQ(tables.work.FindByEmail("old@example.com"), tables.edited) << c.email;
    EXPECT_NE(tables.work.FindByEmail(TrimText(c.email)), tables.edited) << c.email;
    EXPECT_EQ(tables.prospects.GetCount(), 3);
  }
}

TEST(StoreProspectFields, AcceptedFieldsAreStoredTrimmedWithTheFlagInverted) {
  struct Case {
    std::string email;
    std::vector<int> excluded;
    bool active;
    const char* stored;
  };
  const Case cases[] = {
      {"  eve@example.com\t", {}, true, "eve@example.com"},
      {"Ann@example.com", {0}, false, "Ann@example.com"},  // the stored row it replaces
      {"old@example.com", {}, true, "old@example.com"},    // its own address again
      {std::string(64, 'x') + "@" + std::string(59, 'd') + ".com", {}, false, nullptr},  // 128: the column's width
  };
  for (const Case& c : cases) {
    Tables tables;
    CMember row = tables.Row();
    const ProspectFields typed{c.email, "Eve", "M", "Moss", "line 1\r\nline 2", c.active};
    ASSERT_EQ(StoreProspectFields(row, tables.prospects, c.excluded, typed), ProspectStoreResult::kStored) << c.email;
    const std::string stored = c.stored ? c.stored : c.email;
    EXPECT_EQ(ReadProspectFields(row), (ProspectFields{stored, "Eve", "M", "Moss", "line 1\r\nline 2", c.active}));
    EXPECT_EQ(row.GetString(kMemberInactiveColumn), c.active ? "0" : "1");
    EXPECT_EQ(tables.work.FindByEmail(stored), tables.edited);
    if (stored != "old@example.com") {
      EXPECT_EQ(tables.work.FindByEmail("old@example.com"), -1);
    }
    // The stored prospects are only read.
    EXPECT_EQ(tables.prospects.FindByEmail("ann@example.com"), 0);
  }
}

TEST(StoreProspectFields, ADeletedRowOfEitherTableNoLongerHoldsItsAddress) {
  Tables tables;
  tables.work.Delete(0);        // dora, a new row the page dropped
  tables.prospects.Delete(1);   // bob, removed from the table itself
  CMember row = tables.Row();
  for (const char* email : {"dora@example.com", "bob@example.com"}) {
    EXPECT_EQ(StoreProspectFields(row, tables.prospects, {}, {email, "", "", "", "", true}),
              ProspectStoreResult::kStored)
        << email;
  }
}

// The name parts that the dialog asks about before it stores them: each part longer
// than its 30 bytes, with what its column keeps, which ends on a whole character.
TEST(FindShortenedNameParts, ListsThePartsTooLongWithWhatTheirColumnsKeep) {
  const auto repeat = [](const std::string& character, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += character;
    return text;
  };
  const std::string oe = "\xC3\xB6", cjk = "\xE5\xB1\xB1", smile = "\xF0\x9F\x98\x80";
  const struct {
    ProspectFields fields;
    std::vector<ShortenedNamePart> shortened;
  } cases[] = {
      {{"a@x.org", "Ann", "", "Lee", "", true}, {}},
      {{"a@x.org", repeat(oe, 15), repeat(cjk, 10), repeat(smile, 7) + "ab", "", true}, {}},  // exactly full
      {{"a@x.org", "a" + repeat(oe, 21), "", "K\xC3\xBChn", "", true}, {{"first name", "a" + repeat(oe, 14)}}},
      {{"a@x.org", "Li", repeat(cjk, 11), "x" + repeat(smile, 8), "", true},
       {{"middle name", repeat(cjk, 10)}, {"last name", "x" + repeat(smile, 7)}}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindShortenedNameParts(c.fields), c.shortened) << c.fields.first;
}

}  // namespace
