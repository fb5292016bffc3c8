// The click-tracking service's requests and answers, as text.
//
// Three GET requests go to the service's script: create (a link the service does not
// know yet: "?u=" and the target address), update ("?u=", the address, "&i=" and the
// link's identifier at the service) and statistics ("?s=on&i=" and the identifier). The
// address and the identifier are percent-encoded, so whatever they hold ("&", "#", "?",
// blanks) arrives as one value.
//
// An answer counts as good only when its first two characters are "OK" (upper case).
// After it, a create answer carries the new identifier (white space around it dropped),
// and a statistics answer the click count, parsed the way atoi parses: blanks first are
// passed over, then a sign may come, then the number ends where the digits end; no
// digits read as 0. A count beyond the 32-bit range is held at its limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ClickTracking {

inline constexpr const char* kUserAgent = "BrandvikClickTracking";
// The text that stands for an answer that never came whole.
inline constexpr const char* kNoAnswerText = "Error communicating with remote server.";

std::string CreateRequestUrl(std::string_view script, std::string_view url);
std::string UpdateRequestUrl(std::string_view script, std::string_view url, std::string_view remoteId);
std::string StatisticsRequestUrl(std::string_view script, std::string_view remoteId);

bool IsGoodReply(std::string_view reply);
// What a good create answer gives as the link's identifier.
std::string ReadCreatedId(std::string_view reply);
// What a good statistics answer gives as the link's clicks.
int32_t ReadClickCount(std::string_view reply);

}  // namespace ClickTracking
