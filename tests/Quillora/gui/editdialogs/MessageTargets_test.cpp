// The message target list: entries from the autoresponders, checks from GUIDs, GUIDs from
// checks, and the reading of the autoresponder table.
#include "Quillora/gui/editdialogs/MessageTargets.h"

#include <gtest/gtest.h>

#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/gui/editdialogs/TargetTestSupport.h"
#include "tests/Quillora/store/StoreTestSupport.h"

namespace {

using Guids = std::vector<std::string>;

// Rows 0..5 of a table (row 2 deleted, so absent). Beta and Delta share the mailbox
// "sales@pop"; "Zulu@pop" sorts before "sales@pop" only in ordinal order (upper case first).
const std::vector<CTargetAutoresponder> kAutoresponders = {
    {0, "Alpha", "{A}", "alpha@pop - {a}"},
    {1, "Beta", "{B}", "sales@pop"},
    {3, "Gamma", "{G}", "Zulu@pop"},
    {4, "Delta", "{D}", "sales@pop"},
    {5, "Echo", "{E}", "echo@pop - {e}"},
};

std::vector<std::string> Texts(const std::vector<CTargetEntry>& entries) {
  std::vector<std::string> texts;
  for (const CTargetEntry& entry : entries) texts.push_back(entry.text + "#" + std::to_string(entry.row));
  return texts;
}

TEST(MessageTargets, EntriesFollowTheTableOrGroupSharedMailboxes) {
  EXPECT_EQ(Texts(BuildTargetEntries(kAutoresponders, false)),
            (std::vector<std::string>{"Alpha#0", "Beta#1", "Gamma#3", "Delta#4", "Echo#5"}));
  EXPECT_EQ(Texts(BuildTargetEntries(kAutoresponders, true)),
            (std::vector<std::string>{"Gamma#3", "Alpha#0", "Echo#5", "Beta + Delta#1"}));
  EXPECT_TRUE(BuildTargetEntries({}, false).empty());
  EXPECT_TRUE(BuildTargetEntries({}, true).empty());
}

TEST(MessageTargets, GuidsCheckTheirEntriesAndComeBackInListOrder) {
  struct Case {
    const char* what;
    bool inbox;
    Guids guids;
    std::vector<bool> checked;
    Guids after;  // the GUIDs the same checks give back
  };
  const Case cases[] = {
      {"nothing chosen", false, {}, {false, false, false, false, false}, {}},
      {"list order, not the recipient's", false, {"{E}", "{A}"}, {true, false, false, false, true}, {"{A}", "{E}"}},
      {"a deleted autoresponder's GUID drops out", false, {"{X}", "{B}"}, {false, true, false, false, false}, {"{B}"}},
      {"GUIDs compare exactly", false, {"{a}", " {A}"}, {false, false, false, false, false}, {}},
      {"a GUID named twice checks once", false, {"{G}", "{G}"}, {false, false, true, false, false}, {"{G}"}},
      {"a shared mailbox stands for its first autoresponder", true, {"{B}"}, {false, false, false, true}, {"{B}"}},
      {"a later member of a shared mailbox checks nothing", true, {"{D}"}, {false, false, false, false}, {}},
      {"grouped order", true, {"{E}", "{B}", "{G}"}, {true, false, true, true}, {"{G}", "{E}", "{B}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CTargetEntry> entries = BuildTargetEntries(kAutoresponders, c.inbox);
    const std::vector<bool> checked = CheckedTargetEntries(entries, kAutoresponders, c.guids);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(GuidsOfCheckedEntries(entries, checked, kAutoresponders), c.after);
  }
}

TEST(MessageTargets, TheFirstLiveRowOfAGuidCounts) {
  // Two rows with one GUID (a restored copy): the first one is checked.
  const std::vector<CTargetAutoresponder> twins = {{0, "One", "{T}", "a"}, {1, "Two", "{T}", "b"}};
  const std::vector<CTargetEntry> entries = BuildTargetEntries(twins, false);
  EXPECT_EQ(CheckedTargetEntries(entries, twins, {"{T}"}), (std::vector<bool>{true, false}));
}

TEST(MessageTargets, ReadingTakesTheLiveRowsWithTheirMailboxNames) {
  CTestFolder folder;
  CMailingLists lists(folder / "LISTS.CST", false);
  auto add = [&](const std::string& name, const std::string& login, bool shared) {
    return AddTargetAutoresponder(lists, name, login, shared);
  };
  const std::string first = add("First", "Sales", true);
  add("Gone", "sales", true);
  const std::string third = add("Third", "SALES", true);
  const std::string own = add("Own", "sales", false);
  lists.GetAt(1).CSSRecord::Delete();

  const std::vector<CTargetAutoresponder> read = ReadTargetAutoresponders(lists);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].row, 0);
  EXPECT_EQ(read[0].name, "First");
  EXPECT_EQ(read[0].guid, first);
  EXPECT_EQ(read[1].row, 2);
  EXPECT_EQ(read[1].guid, third);
  EXPECT_EQ(read[2].row, 3);
  // Shared mailboxes meet whatever the letter case of the login; an unshared one stays apart.
  EXPECT_EQ(read[0].inboxAccount, read[1].inboxAccount);
  EXPECT_NE(read[2].inboxAccount, read[0].inboxAccount);
  EXPECT_EQ(Texts(BuildTargetEntries(read, true)).size(), 2u);
  EXPECT_NE(own, first);
}

}  // namespace
