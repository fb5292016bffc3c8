// Fuzz target of the reading of the tracking service's answers. Any bytes must be read
// without a fault; a good answer's identifier has no white space at either end, and a
// count that the answer spells in plain digits after "OK" and blanks is read exactly.
#include "Quillora/gui/trackingservice/TrackingProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  if (!ClickTracking::IsGoodReply(reply)) return 0;
  const std::string id = ClickTracking::ReadCreatedId(reply);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  if (!id.empty() && (blank(id.front()) || blank(id.back()))) std::abort();
  const int32_t clicks = ClickTracking::ReadClickCount(reply);
  // Up to nine digits after blanks fit in 32 bits: they must come back as written.
  std::string_view rest = reply.substr(2);
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9) return 0;
  // Only the short runs are added up: twenty digits would overflow any integer here.
  int32_t expected = 0;
  for (size_t i = 0; i < digits; ++i) expected = expected * 10 + (rest[i] - '0');
  if (clicks != expected) std::abort();
  return 0;
}
