// Which texts are mailboxes mail can go to, and which name a server: the shapes people
// type and real mail carries, and the hostile ones that only mention an address.
#include "Quillora/Shared/Utility/MailboxSyntax.h"

#include <gtest/gtest.h>

#include <string>

#include "Quillora/Shared/Utility/AddressList.h"

namespace {

struct Shape {
  std::string text;
  bool accepted;
};

const Shape kMailboxes[] = {
    {"bob@example.com", true},
    {"Bob.Smith+news@mail.example.co.uk", true},
    {"o'brien@example.ie", true},
    {"a!#$%&'*+-/=?^_`{|}~z@example.com", true},
    {"root@localhost", true},
    {"x@a-b.example", true},
    {"x@123.example", true},
    {"user@[192.0.2.1]", true},
    {"user@[IPv6:2001:db8::1]", true},
    {"user@[ipv6:::1]", true},
    {std::string(64, 'l') + "@example.com", true},
    {std::string(60, 'l') + "@" + std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') +
         "." + std::string(10, 'd'),
     true},
    {"l@" + std::string(63, 'd') + ".example", true},
    // What the issue saw: group syntax, and a quoted local part the reader cut away.
    {"undisclosed: victim@example.org", false},
    {"undisclosed: victim@example.org;", false},
    {"@example.test", false},
    {"\"victim@example.org\"@example.test", false},
    {"\"john doe\"@example.com", false},
    // A route, brackets, separators, more than one address.
    {"@relay.example:bob@example.com", false},
    {"<bob@example.com>", false},
    {"bob@example.com, eve@example.net", false},
    {"bob@example.com;", false},
    {"bob@example.com eve@example.net", false},
    // No blanks or control characters anywhere.
    {"bob @example.com", false},
    {" bob@example.com", false},
    {"bob@example.com ", false},
    {"bob@exa mple.com", false},
    {"bob\t@example.com", false},
    {"bob@example.com\r\nBcc: eve@example.net", false},
    {std::string("bob\0@example.com", 16), false},
    // Dots and labels.
    {".bob@example.com", false},
    {"bob.@example.com", false},
    {"bo..b@example.com", false},
    {"bob@example..com", false},
    {"bob@.example.com", false},
    {"bob@example.com.", false},
    {"bob@-example.com", false},
    {"bob@example-.com", false},
    {"bob@exa_mple.com", false},
    {"bob@ex!ample.com", false},
    // Missing parts, and the texts the program uses for none.
    {"", false},
    {"(none)", false},
    {"bob", false},
    {"bob@", false},
    {"@", false},
    {"carol.example.com", false},
    {"not-an-address", false},
    {"Enter an email here", false},
    {"Enter an email herebob@example.com", false},
    {"bob@@example.com", false},
    {"bob@exa@mple.com", false},
    // Address literals that are not addresses.
    {"user@[192.0.2.256]", false},
    {"user@[2001:db8::1]", false},
    {"user@[IPv6:192.0.2.1]", false},
    {"user@[]", false},
    {"user@192.0.2.1]", false},
    // What follows a NUL in a literal is judged too.
    {std::string("user@[IPv6:2001:db8::\0 1]", 25), false},
    {std::string("user@[192.0.2.1\0x]", 18), false},
    // 8-bit text is outside RFC 5321's mailbox.
    {"j\xC3\xBCrgen@example.de", false},
    {"bob@b\xC3\xBC" "cher.example", false},
    // Lengths: 65 octets before the "@", a 64-octet label, 255 octets in all.
    {std::string(65, 'l') + "@example.com", false},
    {"l@" + std::string(64, 'd') + ".example", false},
    {std::string(60, 'l') + "@" + std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') +
         "." + std::string(11, 'd'),
     false},
};

TEST(MailboxSyntax, AcceptsMailboxesOnly) {
  for (const Shape& shape : kMailboxes) {
    EXPECT_EQ(IsMailboxAddress(shape.text), shape.accepted) << "\"" << shape.text << "\"";
    // What passes is safe for the program's own address readers as well.
    if (IsMailboxAddress(shape.text)) {
      EXPECT_EQ(GetEmailAddress(shape.text), shape.text) << shape.text;
      std::string item;
      EXPECT_EQ(NextAddressListItem(shape.text, 0, &item), static_cast<int>(shape.text.size())) << shape.text;
      EXPECT_EQ(item, shape.text);
    }
  }
}

// The address the engine takes from a hostile From header is never a mailbox.
TEST(MailboxSyntax, AddressesReadFromHostileFromHeadersAreRefused) {
  const char* const headers[] = {
      "undisclosed: victim@example.org;",
      "\"victim@example.org\"@example.test",
      "Eve <@relay.example:victim@example.org>",
      "Eve <victim@example.org",
      "<>",
  };
  for (const char* header : headers)
    EXPECT_FALSE(IsMailboxAddress(GetEmailAddress(header))) << header << " gives " << GetEmailAddress(header);
  EXPECT_TRUE(IsMailboxAddress(GetEmailAddress("\"Joe Public\" <joe@example.org>")));
  EXPECT_TRUE(IsMailboxAddress(GetEmailAddress("joe@example.org (Joe)")));
}

const Shape kServers[] = {
    {"pop.example.org", true},
    {"mail", true},
    {"mail-1.example.org", true},
    {"smtp.example.org.", true},
    {"127.0.0.1", true},
    {"192.0.2.10", true},
    {"::1", true},
    {"2001:db8::25", true},
    {"my mail server!!", false},
    {"", false},
    {" ", false},
    {"pop.example.org ", false},
    {"pop..example.org", false},
    {"-pop.example.org", false},
    {"pop_3.example.org", false},
    {"pop.example.org:110", false},
    {"[::1]", false},
    {"user@pop.example.org", false},
    {"pop.example.org..", false},
    {std::string(64, 'a') + ".example.org", false},
};

TEST(MailboxSyntax, ServerNamesAreHostNamesOrAddresses) {
  for (const Shape& shape : kServers)
    EXPECT_EQ(IsHostNameOrAddress(shape.text), shape.accepted) << "\"" << shape.text << "\"";
}

}  // namespace
