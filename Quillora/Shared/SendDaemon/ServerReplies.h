// Readers of what SMTP and POP3 servers answer: reply lines, multi-line replies and
// announced extensions. Pure functions over received lines (the fuzz targets drive them
// directly); the connection that reads the lines bounds each line's length, these bound
// how many lines one reply may have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

// More lines than this in one SMTP reply end it with an error; a POP3 listing keeps no
// more entries than this and drops the rest (CPopClient::ListingBound).
constexpr size_t kMaxReplyLines = 100000;
// More octets than this in the entries a POP3 listing keeps end it with an error (a UIDL
// line holds a number and an identifier of at most 70 characters; this leaves room to
// spare).
constexpr size_t kMaxListingBytes = size_t{16} << 20;
// More octets than this in one SMTP reply end it with an error. The longest honest
// replies (an EHLO with its extensions) are a few hundred octets; the line bound alone
// would let one reply grow to the line count times the line length.
constexpr size_t kMaxSmtpReplyBytes = 65536;
// The longest reply, status or listing line accepted from a server (RFC 5321 allows 512
// for replies; servers send longer ones). POP3 header blocks and messages are read in
// pieces of this length: their lines, bounded only by the message, may be of any length.
constexpr size_t kMaxServerLine = 8192;

// SMTP: "250-text" (more follow) or "250 text" (the last); a bare "250" is a last line.
struct SmtpReplyLine {
  int code = 0;
  bool last = true;
  std::string_view text;
};
bool ParseSmtpReplyLine(std::string_view line, SmtpReplyLine& parsed);

// Collects the lines of one SMTP reply.
class SmtpReply {
 public:
  enum class State { NeedMore, Complete, Malformed, TooLarge };
  // Every line of a reply must carry the same code; a reply beyond kMaxReplyLines lines
  // or kMaxSmtpReplyBytes octets is TooLarge.
  State Add(std::string_view line);
  void Clear();
  int GetCode() const { return m_code; }
  const std::vector<std::string>& GetLines() const { return m_lines; }
  // The whole reply as the server sent it, lines joined by " ".
  std::string GetText() const;

 private:
  int m_code = 0;
  size_t m_bytes = 0;
  std::vector<std::string> m_lines;
};

// Extensions of an EHLO reply, as option bits.
constexpr uint32_t kSmtpOptionDsn = 0x4;
constexpr uint32_t kSmtpOptionAuthLogin = 0x40;
constexpr uint32_t kSmtpOptionPipelining = 0x100;
constexpr uint32_t kSmtpOptionSize = 0x200;
uint32_t ParseEhloExtensions(const std::vector<std::string>& replyLines);

// POP3: "+OK text" or "-ERR text"; false for anything else.
bool ParsePopStatus(std::string_view line, bool& ok, std::string_view& text);

// The time stamp "<...@...>" of a POP3 greeting used by APOP; empty when there is none.
std::string FindApopTimestamp(std::string_view greeting);

// One line of a POP3 multi-line answer: false for the terminating ".", otherwise the line
// with a stuffed leading dot removed.
bool UnstuffPopLine(std::string_view line, std::string_view& content);

// "n uid" of a UIDL listing (also "n size" of LIST); false when malformed.
bool ParsePopNumberedLine(std::string_view line, int& number, std::string& value);

}  // namespace SendDaemon
