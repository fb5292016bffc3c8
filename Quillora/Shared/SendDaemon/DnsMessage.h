// DNS messages (RFC 1035) for the mail-exchange lookup: the query for one name and type,
// and the parser of an answer. The parser takes outside input: every read is bounds
// checked, compressed names are followed with a bound on the number of jumps (a loop of
// pointers ends as malformed), and an answer whose id or question does not match the
// query is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

constexpr uint16_t kDnsTypeA = 1;
constexpr uint16_t kDnsTypeMx = 15;
constexpr uint8_t kDnsRcodeNoError = 0;
constexpr uint8_t kDnsRcodeNameError = 3;  // NXDOMAIN

struct DnsMxRecord {
  uint16_t preference = 0;
  std::string exchange;  // without the final dot; "" for the root (a null MX, RFC 7505)
  uint32_t ttl = 0;      // seconds the record may be kept
};

struct DnsAnswer {
  uint16_t id = 0;
  uint8_t rcode = 0;
  bool truncated = false;
  std::vector<DnsMxRecord> mx;       // in the order of the answer section
  std::vector<std::string> addresses;  // A records as dotted quads
};

// A recursive query for name (dots between labels, a final dot allowed); false for a name
// that cannot be encoded (an empty label, a label over 63 octets, over 255 in all).
bool BuildDnsQuery(uint16_t id, std::string_view name, uint16_t type, std::string& query);

enum class DnsParseResult { Ok, Malformed, Mismatch };
// Parses a reply to the query made by BuildDnsQuery(id, name, type). Answer records of
// other types are skipped.
DnsParseResult ParseDnsAnswer(std::string_view message, uint16_t id, std::string_view name, uint16_t type,
                              DnsAnswer& answer);

}  // namespace SendDaemon
