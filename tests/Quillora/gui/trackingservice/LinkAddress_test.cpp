// The link dialog's address box and the stored address.
#include "Quillora/gui/trackingservice/LinkAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkAddress, TheSchemeIsAddedOnlyWhereNoneIsTyped) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"shop.example.com", "http://shop.example.com"},
      {"http://shop.example.com", "http://shop.example.com"},
      {"HTTP://SHOP.example.com", "HTTP://SHOP.example.com"},
      {"Http://x", "Http://x"},
      // A secure address stays secure.
      {"https://shop.example.com", "https://shop.example.com"},
      {"HTTPS://x", "HTTPS://x"},
      {"", "http://"},
      {"http:/x", "http://http:/x"},
      {"ftp://files.example", "http://ftp://files.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressFromField(c.typed), c.stored) << c.typed;
}

TEST(LinkAddress, TheBoxShowsTheAddressWithoutItsPlainScheme) {
  struct Case {
    const char* address;
    const char* shown;
  };
  const Case cases[] = {{"http://shop.example.com", "shop.example.com"}, {"HTTP://x", "x"},
                        {"https://x", "https://x"},                        {"shop.example.com", "shop.example.com"},
                        {"http://", ""},                                   {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(FieldFromAddress(c.address), c.shown) << c.address;
    // What the box shows comes back as the same address (the plain scheme in its case aside).
    if (std::string(c.address).starts_with("http://") || std::string(c.address).starts_with("https://")) {
      EXPECT_EQ(AddressFromField(FieldFromAddress(c.address)), c.address);
    }
  }
}

}  // namespace
