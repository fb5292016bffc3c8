// What the look does with each waiting message (MessageFate.h), as one table: a used or
// unused folder, the message's kind and owners, and where its owners read mail now.
#include "Quillora/engine/pass/MessageFate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Autoresponders by letter: O and H share the inbox "r@s", E reads "r@s2" on its own, D is
// deleted.
constexpr std::string_view kFateLetters = "OHED";

std::string FateGuid(char letter) {
  return std::string("{") + std::string(8, static_cast<char>('a' + kFateLetters.find(letter))) +
         "-0000-0000-0000-000000000000}";
}

std::vector<CAccountInfo> FateAccounts(const std::string& sharers) {
  CAccountInfo shared;
  shared.HostAddress = "s";
  shared.LoginName = "r";
  shared.AccountFolder = "/data/Mail/Inbox/r@s";
  for (const char letter : sharers) shared.ListGuids.push_back(FateGuid(letter));
  CAccountInfo own;
  own.HostAddress = "s2";
  own.LoginName = "r";
  own.AccountFolder = "/data/Mail/Inbox/r@s2 - " + FateGuid('E');
  own.ListGuids = {FateGuid('E')};
  std::vector<CAccountInfo> accounts{shared, own};
  // H reads on its own when it does not share.
  if (sharers.find('H') == std::string::npos) {
    CAccountInfo hello;
    hello.HostAddress = "s";
    hello.LoginName = "r";
    hello.AccountFolder = "/data/Mail/Inbox/r@s - " + FateGuid('H');
    hello.ListGuids = {FateGuid('H')};
    accounts.push_back(hello);
  }
  return accounts;
}

struct FateCase {
  const char* name;
  std::string sharers;  // who reads the shared inbox "r@s" now
  bool used;            // the folder is that shared inbox (else one no account reads)
  std::string former;   // the GUIDs its record names
  bool downloaded;
  std::optional<std::string> owners;  // its line; nullopt for an older download
  std::string publishedTo;            // of a published message
  // Decided: each share as "<folder's first letter of GUID, or S for the shared inbox>:<owners>".
  std::vector<std::string> shares;
  std::optional<std::string> keptFor;  // nullopt: the file is not rewritten
  bool leaves;
  bool unowned;
};

void PrintTo(const FateCase& c, std::ostream* out) { *out << c.name; }

std::string Letters(const std::vector<std::string>& guids) {
  std::string letters;
  for (const std::string& guid : guids) letters += kFateLetters[static_cast<size_t>(guid[1] - 'a')];
  return letters;
}

class MessageFateTest : public ::testing::TestWithParam<FateCase> {};

TEST_P(MessageFateTest, EveryOwnerGetsItsShareWhereItReadsNow) {
  const FateCase& c = GetParam();
  const std::vector<CAccountInfo> accounts = FateAccounts(c.sharers);
  FolderInView view;
  view.own = c.used ? &accounts[0] : nullptr;
  view.server = "s";
  view.login = "r";
  for (const char letter : c.former) view.formerReaders.push_back(FateGuid(letter));
  WaitingMessage message;
  message.path = "/data/Mail/Inbox/r@s/1/1.eml";
  message.downloaded = c.downloaded;
  message.named = c.owners.has_value();
  if (c.owners)
    for (const char letter : *c.owners) message.owners.push_back(FateGuid(letter));
  if (!c.publishedTo.empty()) message.guid = FateGuid(c.publishedTo[0]);

  const MessageFate fate = DecideMessageFate(message, view, accounts);
  std::vector<std::string> shares;
  for (const MessageShare& share : fate.shares) {
    const char target = share.target == &accounts[0] ? 'S' : Letters(share.target->ListGuids)[0];
    shares.push_back(std::string(1, target) + ":" + Letters(share.owners));
  }
  EXPECT_EQ(shares, c.shares);
  EXPECT_EQ(fate.rewrite, c.keptFor.has_value());
  if (c.keptFor) {
    EXPECT_EQ(Letters(fate.keptFor), *c.keptFor);
  }
  EXPECT_EQ(fate.leaves, c.leaves);
  EXPECT_EQ(fate.unowned, c.unowned);
}

const FateCase kFateCases[] = {
    // Downloaded, naming its owners.
    {"OwnersStillHere", "OH", true, "OH", true, "OH", "", {}, std::nullopt, false, false},
    {"AJoinerIsNotGivenIt", "OHE", true, "OH", true, "O", "", {}, std::nullopt, false, false},
    {"ASharerWentToItsOwnInbox", "O", true, "OH", true, "OH", "", {"H:H"}, "O", false, false},
    {"TheOnlyOwnerWentAway", "O", true, "OH", true, "H", "", {"H:H"}, std::nullopt, true, false},
    {"AnOwnerReadsAnotherMailbox", "OH", true, "OH", true, "OE", "", {"E:E"}, "O", false, false},
    {"OnlyDeletedOwners", "OH", true, "OH", true, "D", "", {}, std::nullopt, true, true},
    {"ADeletedOwnerBesideOnesHere", "OH", true, "OH", true, "OD", "", {}, std::nullopt, false, false},
    {"AnUnusedFolderGivesEachOwnerItsShare", "O", false, "OH", true, "OHE", "", {"S:O", "H:H", "E:E"},
     std::nullopt, true, false},
    {"AnUnusedFolderOfDeletedOwners", "OH", false, "OH", true, "D", "", {}, std::nullopt, true, true},
    // Downloaded by an older version: owned by those the record names.
    {"OlderDownloadGetsItsLine", "OHE", true, "OH", true, std::nullopt, "", {}, "OH", false, false},
    {"OlderDownloadOfASharerThatWentAway", "O", true, "OH", true, std::nullopt, "", {"H:H"}, "O", false, false},
    {"OlderDownloadInAFolderThatNamesNobody", "OH", true, "", true, std::nullopt, "", {}, std::nullopt, false, false},
    {"OlderSharedFolderNoAccountReads", "OH", false, "", true, std::nullopt, "", {"S:OH"}, std::nullopt, true,
     false},
    // Published by the program to one autoresponder.
    {"PublishedToOneHere", "OH", true, "OH", false, std::nullopt, "H", {}, std::nullopt, false, false},
    {"PublishedToOneElsewhere", "OH", true, "OH", false, std::nullopt, "E", {"E:"}, std::nullopt, true, false},
    {"PublishedToADeletedOne", "OH", true, "OH", false, std::nullopt, "D", {}, std::nullopt, false, false},
    {"PublishedToADeletedOneInAnUnusedFolder", "OH", false, "OH", false, std::nullopt, "D", {}, std::nullopt, true,
     true},
};

INSTANTIATE_TEST_SUITE_P(Rows, MessageFateTest, ::testing::ValuesIn(kFateCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
