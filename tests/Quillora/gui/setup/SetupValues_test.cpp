// The set-up values without windows: DNS servers offered in turn (each address once), the
// wizard's period and substitute, and the dial-up choices read against the peers entries.
#include <gtest/gtest.h>

#include "Quillora/gui/setup/DialUpSettings.h"
#include "Quillora/gui/setup/DnsDetection.h"
#include "Quillora/gui/setup/ScheduleSettings.h"
#include "tests/Quillora/gui/setup/SetupTestSupport.h"

namespace {

using setup_test::ScriptedBoxes;

// Adapters of a test, handed out as the adapter layer does (size first, then the records).
AdapterEnumerator Adapters(std::vector<std::vector<std::string>> dnsLists) {
  // The lists are copied into the lambda, so it can be called after the argument is gone. A null
  // or too small buffer gets the size and an error, and the next call the records: three lists
  // give needed = 3 first, then three filled adapters. No lists at all give an error with size 0.
  return [dnsLists](CNetworkAdapterInfo* adapters, size_t capacity, size_t& needed) -> uint32_t {
    needed = dnsLists.size();
    if (adapters == nullptr || capacity < needed) return kErrorInsufficientBuffer;
    for (size_t i = 0; i < needed; ++i) adapters[i].dnsServers = dnsLists[i];
    return 0;
  };
}

// Must match the box text to the letter, quotes and line break included.
std::string Offer(const std::string& address) {
  return "The following DNS has been detected on your system: \"" + address + "\".\nWould you like to use this address?";
}

TEST(DnsDetection, AddressesAreOfferedInTurnAndEachOnlyOnce) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> adapters;
    std::deque<int> answers;
    bool found;
    // Stays at "before" when nothing was accepted: the caller's address may be changed only by a
    // Yes.
    std::string address;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"No to the first, Yes to the second", {{"192.0.2.1", "192.0.2.9"}, {"198.51.100.7"}},
       {Platform::IDNO, Platform::IDYES}, true, "198.51.100.7", {Offer("192.0.2.1"), Offer("198.51.100.7")}},
      {"Yes at once ends the search", {{"192.0.2.1"}, {"198.51.100.7"}}, {Platform::IDYES}, true, "192.0.2.1",
       {Offer("192.0.2.1")}},
      {"the same servers on every adapter are offered once", {{"192.0.2.1"}, {"192.0.2.1"}, {}, {"192.0.2.1"}},
       {Platform::IDNO}, false, "before", {Offer("192.0.2.1")}},
      {"no adapter has a DNS server: quietly nothing", {{}, {}}, {}, false, "before", {}},
      {"no adapter at all", {}, {}, false, "before", {"Unable to automatically detect DNS server."}},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so the answers and the recorded boxes of one row don't mix with
    // another's.
    ScriptedBoxes boxes(c.answers);
    std::string address = "before";
    EXPECT_EQ(DetectDnsServer(address, Adapters(c.adapters)), c.found) << c.name;
    EXPECT_EQ(address, c.address) << c.name;
    EXPECT_EQ(boxes.Texts(), c.boxes) << c.name;
    for (const auto& box : boxes.Boxes()) {
      const uint32_t expected = box.text == "Unable to automatically detect DNS server."
                                    ? Platform::MB_OK | Platform::MB_ICONERROR
                                    : Platform::MB_YESNO | Platform::MB_ICONQUESTION;
      EXPECT_EQ(box.style, expected) << c.name;
    }
  }
}

TEST(DnsDetection, AFailingLayerIsReportedOnlyWhenItGivesNoSize) {
  ScriptedBoxes boxes;
  std::string address;
  // Fails without giving a size, which brings the error box.
  const AdapterEnumerator refusing = [](CNetworkAdapterInfo*, size_t, size_t& needed) -> uint32_t {
    needed = 0;
    return 5;
  };
  EXPECT_FALSE(DetectDnsServer(address, refusing));
  // Gives a size of 2 and then fails when asked for the records. That ends without a box.
  const AdapterEnumerator failingSecondCall = [](CNetworkAdapterInfo* adapters, size_t, size_t& needed) -> uint32_t {
    needed = 2;
    return adapters == nullptr ? kErrorInsufficientBuffer : 5;
  };
  EXPECT_FALSE(DetectDnsServer(address, failingSecondCall));
  // A single text for both calls shows that the second failure was silent.
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to automatically detect DNS server."});
}

TEST(ScheduleSettings, ThePeriodIsTheLeadingNumberAndMustBePositive) {
  // Reading stops at the first character that is no digit, so "15x" gives 15. A number too large
  // for an int gives 0, and -5 is read as it stands; the check turns both away, as it wants more
  // than zero.
  const std::pair<const char*, int> periods[] = {
      {"15", 15}, {" 15", 15}, {"\t7", 7}, {"15x", 15}, {"abc", 0}, {"", 0}, {"0", 0}, {"-5", -5}, {"99999999999", 0},
  };
  for (const auto& [text, expected] : periods) EXPECT_EQ(ParsePeriod(text), expected) << '"' << text << '"';

  struct Case {
    ScheduleValues values;
    std::optional<ScheduleField> field;
  };
  // With both fields bad, as in {"0", ""}, the period is named first.
  const Case cases[] = {
      {{" 15", "Friend"}, std::nullopt},
      {{"0", ""}, ScheduleField::kPeriod},
      {{"abc", "Friend"}, ScheduleField::kPeriod},
      {{"30", ""}, ScheduleField::kSubstitute},
      {{"30", " "}, std::nullopt},  // the substitute is taken as typed
  };
  for (const Case& c : cases) {
    const auto problem = CheckScheduleValues(c.values);
    ASSERT_EQ(problem.has_value(), c.field.has_value()) << c.values.periodText << "/" << c.values.substitute;
    if (problem) {
      EXPECT_EQ(problem->field, *c.field);
    }
  }
  EXPECT_EQ(CheckScheduleValues({"0", "x"})->message, "The period must be an integer greater than zero.");
  EXPECT_EQ(CheckScheduleValues({"1", ""})->message,
            "Please enter a substitute for an empty name field.\n\nThis substitute is used in all outgoing messages "
            "to resolve a name field whenever the prospect has no name.");

  // Cleared first, so the 1 read below must come from saving, which also switches the period on.
  WriteIntSetting(0, "Service", "UsePeriod");
  SaveScheduleValues({" 15", "Dear reader"});
  EXPECT_EQ(ReadIntSetting("Service", "UsePeriod", 0), 1);
  EXPECT_EQ(ReadIntSetting("Service", "Period", 0), 15);
  EXPECT_EQ(ReadStringSetting("Service", "SubstituteName", ""), "Dear reader");
  const ScheduleValues read = ReadScheduleValues();
  // The period is stored as a number, so the blank typed before 15 is gone when it is read back.
  EXPECT_EQ(read.periodText, "15");
  EXPECT_EQ(read.substitute, "Dear reader");
}

// Case is ignored in the search but kept in the result: "Provider" matches the entry "provider"
// and comes back as "Provider". A name that is not listed comes back empty.
TEST(DialUpSettings, TheDefaultCountsOnlyForAListedEntryWhateverItsCase) {
  struct Case {
    const char* stored;
    std::vector<std::string> entries;
    std::string expected;
  };
  const Case cases[] = {
      {"Provider", {"other", "provider"}, "Provider"},  // kept as stored
      {"gone", {"other"}, ""},
      {"any", {}, ""},
      {"", {"other"}, ""},
  };
  for (const Case& c : cases) {
    WriteStringSetting(c.stored, "Connection", "Default");
    EXPECT_EQ(ReadDialUpValues(c.entries).defaultEntry, c.expected) << c.stored;
  }
  // A mode outside 0..2 comes back as it was read.
  WriteIntSetting(7, "Connection", "Dial");
  WriteIntSetting(1, "Connection", "HangUp");
  DialUpValues values = ReadDialUpValues({});
  EXPECT_EQ(values.dialMode, 7);
  EXPECT_TRUE(values.hangUp);
  // Saved without a look at the entries: "isp" is stored although the list given above was empty.
  values.defaultEntry = "isp";
  SaveDialUpValues(values);
  EXPECT_EQ(ReadIntSetting("Connection", "Dial", 0), 7);
  // The fallback "x" would show up here if nothing had been stored.
  EXPECT_EQ(ReadStringSetting("Connection", "Default", "x"), "isp");
}

}  // namespace
