// Request addresses and the reading of the service's answers.
#include "Quillora/gui/trackingservice/TrackingProtocol.h"

#include <limits>

#include "Platform/HttpGet.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

namespace ClickTracking {

namespace {

constexpr std::string_view kGood = "OK";

std::string Encoded(std::string_view text) { return Platform::PercentEncode(std::string(text)); }

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string CreateRequestUrl(std::string_view script, std::string_view url) {
  return std::string(script) + "?u=" + Encoded(url);
}

std::string UpdateRequestUrl(std::string_view script, std::string_view url, std::string_view remoteId) {
  return std::string(script) + "?u=" + Encoded(url) + "&i=" + Encoded(remoteId);
}

std::string StatisticsRequestUrl(std::string_view script, std::string_view remoteId) {
  return std::string(script) + "?s=on&i=" + Encoded(remoteId);
}

bool IsGoodReply(std::string_view reply) { return reply.starts_with(kGood); }

std::string ReadCreatedId(std::string_view reply) { return TrimText(reply.substr(kGood.size())); }

int32_t ReadClickCount(std::string_view reply) {
  std::string_view rest = reply.substr(kGood.size());
  size_t at = 0;
  while (at < rest.size() && IsCSpace(rest[at])) ++at;
  bool negative = false;
  if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) negative = rest[at++] == '-';
  // Summed in 64 bits and held at the limits: a long run of digits from the server must
  // not overflow (atoi itself would be undefined there).
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; ++at) {
    value = value * 10 + (rest[at] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : value);
}

}  // namespace ClickTracking
