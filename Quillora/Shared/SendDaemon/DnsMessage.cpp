// DNS queries and answers.
#include "Quillora/Shared/SendDaemon/DnsMessage.h"

#include "Platform/AsciiCase.h"

namespace SendDaemon {
namespace {

// More pointer jumps than this in one name is a loop (a name has at most 127 labels).
constexpr int kMaxNameJumps = 64;
// Six 16-bit fields: id, flags and four section counts.
constexpr size_t kHeaderSize = 12;

// Reads from a view without owning the bytes, so the message must outlive it. The position belongs
// to the caller; U8 and U16 advance it only when they succeed.
class Reader {
 public:
  explicit Reader(std::string_view message) : m_message(message) {}
  bool U8(size_t& at, uint8_t& value) const {
    if (at + 1 > m_message.size()) return false;
    value = static_cast<uint8_t>(m_message[at++]);
    return true;
  }
  bool U16(size_t& at, uint16_t& value) const {
    if (at + 2 > m_message.size()) return false;
    value = static_cast<uint16_t>(static_cast<uint8_t>(m_message[at]) << 8 | static_cast<uint8_t>(m_message[at + 1]));
    at += 2;
    return true;
  }
  // A possibly compressed name at `at`; `at` moves past its encoding in place.
  bool Name(size_t& at, std::string& name) const {
    name.clear();
    // position follows the pointers while at stays behind. At the first pointer at is set just
    // past its two bytes and then left alone. For the bytes C0 0C at offset 29, at becomes 31 and
    // reading goes on at offset 12.
    size_t position = at;
    bool jumped = false;
    for (int jumps = 0;;) {
      uint8_t length = 0;
      if (!U8(position, length)) return false;
      if ((length & 0xC0) == 0xC0) {
        uint8_t low = 0;
        if (!U8(position, low)) return false;
        if (!jumped) at = position;
        jumped = true;
        if (++jumps > kMaxNameJumps) return false;
        // The low 14 bits are an offset from the start of the message. One beyond its end is
        // caught by the next U8.
        position = static_cast<size_t>(length & 0x3F) << 8 | low;
        continue;
      }
      if ((length & 0xC0) != 0) return false;  // the reserved label types
      if (length == 0) break;
      // The second test keeps the joined text within 255 characters, however often pointers lead
      // back to the same labels.
      if (position + length > m_message.size() || name.size() + length + 1 > 255) return false;
      if (!name.empty()) name += '.';
      name.append(m_message.substr(position, length));
      position += length;
    }
    if (!jumped) at = position;
    return true;
  }

 private:
  std::string_view m_message;
};

std::string TrimFinalDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return std::string(name);
}

}  // namespace

bool BuildDnsQuery(uint16_t id, std::string_view name, uint16_t type, std::string& query) {
  const std::string trimmed = TrimFinalDot(name);
  // 253 characters of text make 255 octets encoded: each dot becomes a length byte, and the first
  // length byte and the closing zero are added.
  if (trimmed.empty() || trimmed.size() > 253) return false;
  // The header asks for recursion (flags 0x0100) and announces one question; the other three
  // counts are zero.
  query.assign({static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0});
  size_t start = 0;
  for (;;) {
    const size_t dot = trimmed.find('.', start);
    const size_t end = dot == std::string::npos ? trimmed.size() : dot;
    // An empty label ("a..b" or a leading dot) would be encoded as the zero byte that ends a name.
    // A length over 63 would set the top bits that mark a pointer. On false, query may hold a
    // partial message.
    if (end == start || end - start > 63) return false;
    query += static_cast<char>(end - start);
    query.append(trimmed, start, end - start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  query += '\0';
  query += static_cast<char>(type >> 8);
  query += static_cast<char>(type & 0xFF);
  query += '\0';
  query += '\1';  // class IN
  return true;
}

DnsParseResult ParseDnsAnswer(std::string_view message, uint16_t id, std::string_view name, uint16_t type,
                              DnsAnswer& answer) {
  // Query passes the same object for the UDP and the TCP reply, so old records must go first.
  answer = DnsAnswer{};
  const Reader reader(message);
  size_t at = 0;
  uint16_t flags = 0, questions = 0, answers = 0;
  uint16_t ignored = 0;
  if (message.size() < kHeaderSize || !reader.U16(at, answer.id) || !reader.U16(at, flags) ||
      !reader.U16(at, questions) || !reader.U16(at, answers) || !reader.U16(at, ignored) || !reader.U16(at, ignored))
    return DnsParseResult::Malformed;
  // A reply (QR set) to our id with our one question; anything else may be spoofed or
  // stale and is never believed.
  if (answer.id != id || (flags & 0x8000) == 0 || questions != 1) return DnsParseResult::Mismatch;
  // Flags of 0x8183, for example, mean a reply that is not truncated, with code 3 (no such name).
  answer.truncated = (flags & 0x0200) != 0;
  answer.rcode = static_cast<uint8_t>(flags & 0x000F);
  std::string asked;
  uint16_t askedType = 0, askedClass = 0;
  // A truncated message may end anywhere. Ok with truncated set makes Query ask again over TCP,
  // where Malformed would end the lookup.
  if (!reader.Name(at, asked) || !reader.U16(at, askedType) || !reader.U16(at, askedClass))
    return answer.truncated ? DnsParseResult::Ok : DnsParseResult::Malformed;
  if (askedType != type || askedClass != 1 || !Platform::EqualsNoCase(asked, TrimFinalDot(name)))
    return DnsParseResult::Mismatch;
  for (uint16_t i = 0; i < answers; ++i) {
    std::string owner;
    uint16_t recordType = 0, recordClass = 0, length = 0, ttlHigh = 0, ttlLow = 0;
    // The owner is read only to get past it and is not compared with the name asked for, so A
    // records listed under an alias's target are collected too.
    if (!reader.Name(at, owner) || !reader.U16(at, recordType) || !reader.U16(at, recordClass) ||
        !reader.U16(at, ttlHigh) || !reader.U16(at, ttlLow) || !reader.U16(at, length) || at + length > message.size())
      return answer.truncated ? DnsParseResult::Ok : DnsParseResult::Malformed;
    // The next record is found from the stated length, not from what was read of the data, so
    // records of other types are stepped over whole.
    const size_t next = at + length;
    if (recordClass == 1 && recordType == kDnsTypeMx && type == kDnsTypeMx) {
      DnsMxRecord record;
      size_t field = at;
      // The shortest MX data is two bytes of preference and a one-byte root name. The name's
      // encoding in place must end within the record, though a pointer in it may lead elsewhere in
      // the message.
      if (length < 3 || !reader.U16(field, record.preference) || !reader.Name(field, record.exchange) || field > next)
        return DnsParseResult::Malformed;
      // RFC 2181 8: a TTL with the top bit set counts as zero.
      const uint32_t ttl = static_cast<uint32_t>(ttlHigh) << 16 | ttlLow;
      record.ttl = ttl > 0x7FFFFFFF ? 0 : ttl;
      answer.mx.push_back(std::move(record));
    } else if (recordClass == 1 && recordType == kDnsTypeA && length == 4) {
      // Without the casts, a byte such as 0xC0 could print as -64 instead of 192 where char is
      // signed.
      answer.addresses.push_back(std::to_string(static_cast<uint8_t>(message[at])) + "." +
                                 std::to_string(static_cast<uint8_t>(message[at + 1])) + "." +
                                 std::to_string(static_cast<uint8_t>(message[at + 2])) + "." +
                                 std::to_string(static_cast<uint8_t>(message[at + 3])));
    }
    at = next;
  }
  return DnsParseResult::Ok;
}

}  // namespace SendDaemon
