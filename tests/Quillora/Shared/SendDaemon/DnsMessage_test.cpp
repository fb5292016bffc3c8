// The DNS answer parser against answers changed one field at a time from a good one:
// answers to another query are mismatches, answers that cannot be read are malformed.
#include "Quillora/Shared/SendDaemon/DnsMessage.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace SendDaemon;

constexpr uint16_t kId = 0x1234;

void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

void Append16(std::string& bytes, uint16_t value) {
  bytes += static_cast<char>(value >> 8);
  bytes += static_cast<char>(value & 0xFF);
}

// The answer to BuildDnsQuery(kId, "example.com", MX): one MX record, preference 10,
// exchange "mx.example.com" (a label and a pointer to the question's name), TTL as given.
std::string GoodAnswer(uint32_t ttl = 300) {
  std::string bytes;
  EXPECT_TRUE(BuildDnsQuery(kId, "example.com", kDnsTypeMx, bytes));
  Put16(bytes, 2, 0x8180);  // a reply, recursion desired and available, no error
  Put16(bytes, 6, 1);       // one answer
  bytes += "\xC0\x0C";      // owner: the question's name
  Append16(bytes, kDnsTypeMx);
  Append16(bytes, 1);
  Append16(bytes, static_cast<uint16_t>(ttl >> 16));
  Append16(bytes, static_cast<uint16_t>(ttl & 0xFFFF));
  Append16(bytes, 2 + 3 + 2);
  Append16(bytes, 10);
  bytes += std::string("\x02mx\xC0\x0C", 5);
  return bytes;
}

// Offset of the exchange name in GoodAnswer: header 12, question 17, record fields 12,
// preference 2.
constexpr size_t kExchangeAt = 12 + 17 + 12 + 2;

TEST(DnsMessageTest, TheGoodAnswerGivesItsExchangeAndTtl) {
  DnsAnswer answer;
  ASSERT_EQ(ParseDnsAnswer(GoodAnswer(), kId, "Example.COM.", kDnsTypeMx, answer), DnsParseResult::Ok);
  ASSERT_EQ(answer.mx.size(), 1u);
  EXPECT_EQ(answer.mx[0].exchange, "mx.example.com");
  EXPECT_EQ(answer.mx[0].preference, 10);
  EXPECT_EQ(answer.mx[0].ttl, 300u);
  // A TTL with its top bit set counts as zero.
  ASSERT_EQ(ParseDnsAnswer(GoodAnswer(0x80000001u), kId, "example.com", kDnsTypeMx, answer), DnsParseResult::Ok);
  EXPECT_EQ(answer.mx[0].ttl, 0u);
}

TEST(DnsMessageTest, AnswersToAnotherQueryAreMismatchesAndUnreadableOnesMalformed) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    DnsParseResult result;
  };
  const std::vector<Case> cases = {
      {"another id", [](std::string& b) { Put16(b, 0, kId + 1); }, DnsParseResult::Mismatch},
      {"QR clear (a query)", [](std::string& b) { Put16(b, 2, 0x0180); }, DnsParseResult::Mismatch},
      {"no question", [](std::string& b) { Put16(b, 4, 0); }, DnsParseResult::Mismatch},
      {"two questions", [](std::string& b) { Put16(b, 4, 2); }, DnsParseResult::Mismatch},
      {"another name", [](std::string& b) { b[13] = 'E' + 1; }, DnsParseResult::Mismatch},
      {"another type", [](std::string& b) { Put16(b, 12 + 13, kDnsTypeA); }, DnsParseResult::Mismatch},
      {"another class", [](std::string& b) { Put16(b, 12 + 15, 3); }, DnsParseResult::Mismatch},
      {"a header cut short", [](std::string& b) { b.resize(11); }, DnsParseResult::Malformed},
      {"a record cut short", [](std::string& b) { b.resize(b.size() - 3); }, DnsParseResult::Malformed},
      {"a pointer to itself", [](std::string& b) { Put16(b, kExchangeAt, 0xC000 | kExchangeAt); },
       DnsParseResult::Malformed},
      {"a pointer past the end", [](std::string& b) { Put16(b, kExchangeAt, 0xFFFF); }, DnsParseResult::Malformed},
      {"two pointers to each other",
       [](std::string& b) {
         b.resize(kExchangeAt + 4);
         Put16(b, kExchangeAt, 0xC000 | (kExchangeAt + 2));
         Put16(b, kExchangeAt + 2, 0xC000 | kExchangeAt);
         Put16(b, 12 + 17 + 10, 2 + 4);  // the record's length covers both
       },
       DnsParseResult::Malformed},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::string bytes = GoodAnswer();
    test.change(bytes);
    DnsAnswer answer;
    EXPECT_EQ(ParseDnsAnswer(bytes, kId, "example.com", kDnsTypeMx, answer), test.result);
  }
}

}  // namespace
