// Fuzz target for DNS answers: any bytes are parsed as the reply to an MX and to an A
// query (the id and question taken from the input where it has them), without a crash,
// undefined behaviour or an endless loop of compressed names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Quillora/Shared/SendDaemon/DnsMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint16_t id = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
  size_t sink = 0;
  for (const uint16_t type : {SendDaemon::kDnsTypeMx, SendDaemon::kDnsTypeA}) {
    SendDaemon::DnsAnswer answer;
    SendDaemon::ParseDnsAnswer(input, id, "example.com", type, answer);
    for (const auto& mx : answer.mx) sink += mx.exchange.size() + mx.preference + mx.ttl;
    sink += answer.addresses.size();
  }
  return sink == SIZE_MAX ? 1 : 0;
}
