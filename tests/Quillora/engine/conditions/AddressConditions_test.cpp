// From and To addresses: list entries plain and as patterns, several addresses in one
// header, and the prospect flags, where the first address that is a prospect decides.
#include "Quillora/engine/conditions/AddressConditions.h"

#include <gtest/gtest.h>

#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/DataFieldEngineSource.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/store/StoreTestSupport.h"

namespace {

// Bits, so that a row can ask for two tests at once: kActive | kInactive is 3, which the loop
// splits again with one mask per flag.
enum Mode { kPlain = 0, kActive = 1, kInactive = 2, kRegex = 4 };

TEST(AddressConditions, Cases) {
  CTestFolder folder;
  CMembers prospects(folder / "1.MBR", false);
  // Stored with capitals while the rows' headers write it in lower case, so the row "an active
  // prospect" also requires that letter case makes no difference.
  prospects.Add("Active@Example.org", "Ann Active");
  // Add's result serves as the index for GetAt, which puts the flag on the record just added.
  prospects.GetAt(prospects.Add("inactive@example.org", "Ian Inactive")).SetInactive(true);
  int opened = 0;
  // The table is passed as a callable, which leaves it to MatchAddressList whether to ask for it;
  // the counter shows that it did.
  const ProspectTableSource table = [&]() -> CMembers& {
    ++opened;
    return prospects;
  };
  InstallDataFieldValueSource();
  // Clearing must come before SetDataField, or "Boss" would be gone when the row with "$(Boss)"
  // needs it.
  ClearDataFields();
  SetDataField("Boss", "boss@example.com", false);

  struct Case {
    const char* name;
    const char* header;
    CStringArray entries;
    int mode;
    bool met;
  } cases[] = {
      {"an empty list, no prospect test", "", {}, kPlain, true},
      {"an entry in other letter case", "Jane <JANE@example.org>", {"jane@Example.ORG"}, kPlain, true},
      {"no entry matches", "jane@example.org", {"joe@example.org"}, kPlain, false},
      {"a comma inside quotes is no separator", "\"Roe, Jane\" <jane@example.org>", {"(none)"}, kPlain, false},
      {"the quoted name's address", "\"Roe, Jane\" <jane@example.org>", {"jane@example.org"}, kPlain, true},
      {"the second of two addresses", "a@example.org; Bob <b@example.net>", {"b@example.net"}, kPlain, true},
      {"an entry with a data field", "Boss@Example.com", {"$(Boss)"}, kPlain, true},
      {"a pattern covers the whole address", "a@example.org", {"example\\.org"}, kRegex, false},
      {"a pattern for the domain", "a@example.org", {".*@example\\.org"}, kRegex, true},
      {"a pattern with regard to case", "a@example.org", {".*@EXAMPLE\\.org"}, kRegex, false},
      {"an active prospect", "active@example.org", {}, kActive, true},
      {"an inactive prospect, active flag", "inactive@example.org", {}, kActive, false},
      {"an inactive prospect, inactive flag", "Ian <inactive@example.org>", {}, kInactive, true},
      {"no prospect", "stranger@example.org", {}, kActive | kInactive, false},
      {"the first prospect decides", "inactive@example.org, active@example.org", {}, kActive, false},
      {"addresses that are no prospect are passed over", "stranger@example.org, active@example.org", {}, kActive,
       true},
      {"an entry matches before the prospects", "inactive@example.org", {"inactive@example.org"}, kActive, true},
      {"an empty header with a prospect test", "", {}, kActive, false},
  };
  for (const Case& c : cases) {
    CAddressesInMem entries;
    // Only the string list is assigned, through the base type; a new object for each row keeps
    // entries from carrying over.
    static_cast<CStringArray&>(entries) = c.entries;
    // The flags go in the order active, inactive, pattern. For "the first prospect decides", mode
    // 1 gives {true, false, false}: the first address is an inactive prospect, so the active one
    // after it no longer counts.
    EXPECT_EQ(MatchAddressList(c.header, entries, {(c.mode & kActive) != 0, (c.mode & kInactive) != 0,
                                                   (c.mode & kRegex) != 0},
                               table),
              c.met)
        << c.name;
  }
  // Without this, the rows expecting false could pass with the table never consulted.
  EXPECT_GT(opened, 0);
}

TEST(AddressConditions, TheProspectTableIsOpenedOnlyForAProspectTest) {
  bool opened = false;
  const ProspectTableSource table = [&]() -> CMembers& {
    opened = true;
    // There is no table to return, so a call would end the test here, with the flag already set.
    throw std::runtime_error("opened");
  };
  CAddressesInMem entries;
  entries.push_back("a@example.org");
  // Both prospect flags are on, but the matching entry settles the answer first.
  EXPECT_TRUE(MatchAddressList("a@example.org", entries, {true, true, false}, table));
  // No entry matches and no flag is set, so the answer is false without a lookup.
  EXPECT_FALSE(MatchAddressList("b@example.org", entries, {false, false, false}, table));
  EXPECT_FALSE(opened);
}

}  // namespace
