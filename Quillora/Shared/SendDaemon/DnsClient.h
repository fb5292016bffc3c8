// CDnsClient: our resolver of MX and A records against one configured DNS server. A
// query goes over UDP (retried as configured); a truncated answer is asked again over
// TCP. Replies whose id or question do not match are dropped and the wait goes on; a
// matching one that cannot be read fails the query at once.
//
// Outcomes of EnumMailExchanges: the exchangers in order of preference (true), with the
// smallest TTL of their records; no MX records (NODATA) gives an empty list (true) kept
// for kNoExchangersTtl, so that the domain is tried itself; NXDOMAIN, a null MX (RFC
// 7505), a server error, a malformed answer to the query (at once, without waiting for
// another) or no answer give false with the reason as the last error.
//
// With [Execution] DebugMode not 0, EnumMailExchanges traces each query and answer into
// "DnsTrace.txt" in the data folder, beside the SMTP and POP3 traces.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Quillora/Shared/SendDaemon/DnsMessage.h"
#include "Quillora/Shared/SendDaemon/MailServerTrace.h"

class CDnsClient {
 public:
  CDnsClient() = default;
  virtual ~CDnsClient() = default;
  CDnsClient(const CDnsClient&) = delete;
  CDnsClient& operator=(const CDnsClient&) = delete;

  // Sets the retry count, the time-out (seconds, 0: 5) and the server (port 0: 53);
  // false with "Invalid DNS server address" when the address is not an IPv4 or IPv6
  // address.
  static bool PrepareDns(const std::string& server, unsigned port, unsigned timeoutSeconds, unsigned retries,
                         CDnsClient& client);
  // How long "no exchangers" may be kept: the authority's negative TTL is not read.
  static constexpr uint32_t kNoExchangersTtl = 300;
  static bool EnumMailExchanges(const std::string& domain, CDnsClient& client, std::vector<std::string>& hosts,
                                uint32_t* ttlSeconds = nullptr);

  // The A records of a host.
  bool ResolveAddresses(const std::string& host, std::vector<std::string>& addresses);
  // One query with its retries and the TCP fall-back; false with the last error set.
  bool Query(const std::string& name, uint16_t type, SendDaemon::DnsAnswer& answer);
  // Starts the protocol trace of this client's queries into the file (appended).
  bool EnableTrace(const std::string& traceFile) { return m_trace.Open(traceFile); }

 private:
  enum class Reply { Answer, Malformed, None };
  Reply QueryUdp(const std::string& query, uint16_t id, const std::string& name, uint16_t type,
                 SendDaemon::DnsAnswer& answer);
  Reply QueryTcp(const std::string& query, uint16_t id, const std::string& name, uint16_t type,
                 SendDaemon::DnsAnswer& answer);

  std::string m_server;
  unsigned m_port = 53;
  std::chrono::milliseconds m_timeout{5000};
  unsigned m_retries = 1;
  SendDaemon::ProtocolTrace m_trace;
};
