// The DNS resolver of the direct sender.
#include "Quillora/Shared/SendDaemon/DnsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "Platform/TcpConnection.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

using SendDaemon::DnsAnswer;
using SendDaemon::DnsParseResult;

// Each thread has its own generator, seeded once at its first call, so no lock is needed. The cast
// keeps the low 16 bits, which is the size of the id field in a DNS header.
uint16_t NewQueryId() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<uint16_t>(generator());
}

// The server address as a socket address; false when it is not a numeric address.
bool MakeAddress(const std::string& server, unsigned port, sockaddr_storage& address, socklen_t& length) {
  // Clearing the whole storage first leaves the fields not set below, such as the IPv6 scope id
  // and flow label, at zero. The family written on success is what QueryUdp opens its socket with.
  address = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (::inet_pton(AF_INET, server.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (::inet_pton(AF_INET6, server.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

const char* TypeName(uint16_t type) { return type == SendDaemon::kDnsTypeMx ? "MX" : "A"; }

// The answer as one trace line: its id, code and records.
std::string DescribeAnswer(const DnsAnswer& answer) {
  std::string text = "id " + std::to_string(answer.id) + ", rcode " + std::to_string(answer.rcode);
  if (answer.truncated) text += ", truncated";
  for (const auto& mx : answer.mx)
    text += ", MX " + std::to_string(mx.preference) + " " + (mx.exchange.empty() ? "." : mx.exchange);
  for (const auto& address : answer.addresses) text += ", A " + address;
  return text;
}

}  // namespace

bool CDnsClient::PrepareDns(const std::string& server, unsigned port, unsigned timeoutSeconds, unsigned retries,
                            CDnsClient& client) {
  WriteEventLog(LOG_DEBUG, "PrepareDns\n");
  client.m_retries = retries;
  // This is the limit of one wait, not of a whole lookup. Each UDP attempt gets it in full, and so
  // does each connect, send and read over TCP. With 5 seconds and one retry, a silent server costs
  // about 10 seconds before Query gives up.
  client.m_timeout = std::chrono::seconds(timeoutSeconds == 0 ? 5 : timeoutSeconds);
  client.m_server = server;
  client.m_port = port == 0 ? 53 : port;
  sockaddr_storage address;
  socklen_t length = 0;
  // The address is parsed here only to check it; QueryUdp parses m_server again for itself.
  // Nothing is sent, so true means a well-formed address, not a server that answers. The client's
  // fields are already set when this returns false.
  if (!MakeAddress(server, client.m_port, address, length)) {
    WriteEventLog(LOG_DEBUG, "Failure\n");
    WriteEventLog(LOG_DEBUG, "Error: Invalid DNS server address\n");
    SetLastErrorText(std::string("Invalid DNS server address"));
    return false;
  }
  WriteEventLog(LOG_DEBUG, "Success\n");
  return true;
}

// Makes one attempt: one datagram out, then a wait until an answer is accepted, one is found
// malformed, or the time is up. None covers local failures (no socket, no route) as well as
// silence, and Query answers it with the next attempt.
CDnsClient::Reply CDnsClient::QueryUdp(const std::string& query, uint16_t id, const std::string& name, uint16_t type,
                                       DnsAnswer& answer) {
  sockaddr_storage address;
  socklen_t length = 0;
  if (!MakeAddress(m_server, m_port, address, length)) return Reply::None;
  const int fd = ::socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Reply::None;
  // connect() makes the kernel drop datagrams from any other source.
  Reply got = Reply::None;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
    // The deadline is fixed once, so dropped replies cannot prolong the wait. With a 5000 ms
    // limit, a mismatched reply after 1200 ms leaves about 3800 ms for the next poll.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    // Larger than any UDP payload, so recv never cuts a datagram short.
    char buffer[65536];
    while (got == Reply::None) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A remainder under one millisecond is cut to 0 and ends the wait. A negative value must not
      // reach poll, which would take it as "wait without limit".
      if (left.count() <= 0) break;
      pollfd entry{fd, POLLIN, 0};
      // Both a time-out and an interrupted poll go back to the top of the loop, where the deadline
      // decides whether to wait again.
      if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
      if (received <= 0) break;  // refused: nothing listens there
      // A reply to another query (a stale or forged one) is dropped and the wait goes on;
      // one to this query that cannot be read ends it, as no better one will come.
      switch (SendDaemon::ParseDnsAnswer(std::string_view(buffer, static_cast<size_t>(received)), id, name, type,
                                         answer)) {
        // These breaks leave only the switch. The loop ends because got is no longer None; a
        // mismatch leaves it None and so waits on.
        case DnsParseResult::Ok: got = Reply::Answer; break;
        case DnsParseResult::Malformed: got = Reply::Malformed; break;
        case DnsParseResult::Mismatch: m_trace.Note("a reply that does not match the query was dropped"); break;
      }
    }
  }
  ::close(fd);
  return got;
}

CDnsClient::Reply CDnsClient::QueryTcp(const std::string& query, uint16_t id, const std::string& name, uint16_t type,
                                       DnsAnswer& answer) {
  Platform::TcpConnection connection;
  if (!connection.Connect(m_server, m_port, m_timeout)) return Reply::None;
  // Over TCP a DNS message is preceded by its length in two bytes, high byte first. An MX query
  // for "example.com" is 29 bytes long (12 header, 13 name, 4 type and class), so the prefix is
  // 0x00 0x1D.
  std::string framed{static_cast<char>(query.size() >> 8), static_cast<char>(query.size() & 0xFF)};
  framed += query;
  std::string prefix, reply;
  if (!connection.SendAll(framed, m_timeout) || !connection.ReadExactly(prefix, 2, m_timeout)) return Reply::None;
  // The casts to uint8_t keep bytes of 0x80 and above from turning negative where char is signed.
  // The prefix 0x01 0x90 gives 400.
  const size_t length = static_cast<uint8_t>(prefix[0]) << 8 | static_cast<uint8_t>(prefix[1]);
  if (!connection.ReadExactly(reply, length, m_timeout)) return Reply::None;
  switch (SendDaemon::ParseDnsAnswer(reply, id, name, type, answer)) {
    case DnsParseResult::Ok: return Reply::Answer;
    case DnsParseResult::Malformed: return Reply::Malformed;
    // Unlike over UDP, a mismatch is final here: one reply is read from the connection, and it
    // counts as no answer.
    case DnsParseResult::Mismatch: return Reply::None;
  }
  return Reply::None;
}

// True means that a matching reply was parsed, not that the name exists: the callers must look at
// answer.rcode themselves. All attempts, and the TCP one, send the same bytes with the same id.
bool CDnsClient::Query(const std::string& name, uint16_t type, DnsAnswer& answer) {
  const uint16_t id = NewQueryId();
  std::string query;
  if (!SendDaemon::BuildDnsQuery(id, name, type, query)) {
    SetLastErrorText("Invalid domain name: " + name);
    return false;
  }
  const std::string asked = std::string(TypeName(type)) + " " + name + " (id " + std::to_string(id) + ") to " +
                            m_server + ":" + std::to_string(m_port);
  const auto malformed = [this] {
    m_trace.Note("a malformed answer");
    SetLastErrorText("The DNS server " + m_server + " sent a malformed answer");
    return false;
  };
  // m_retries counts the attempts after the first, hence "<=": 0 sends once, 1 sends up to twice.
  for (unsigned attempt = 0; attempt <= m_retries; ++attempt) {
    m_trace.Sent(asked + " over UDP");
    const Reply reply = QueryUdp(query, id, name, type, answer);
    if (reply == Reply::Malformed) return malformed();
    if (reply == Reply::None) {
      m_trace.Note("no answer");
      continue;
    }
    m_trace.Received(DescribeAnswer(answer));
    if (answer.truncated) {
      m_trace.Sent(asked + " over TCP");
      // The parser resets answer before filling it, so the TCP reply replaces the partial records
      // instead of adding to them. A failure here ends the query without going back to the
      // remaining UDP attempts.
      const Reply whole = QueryTcp(query, id, name, type, answer);
      if (whole == Reply::Malformed) return malformed();
      if (whole == Reply::None) {
        m_trace.Note("no answer");
        SetLastErrorText("The DNS server's answer was truncated and it did not answer over TCP");
        return false;
      }
      m_trace.Received(DescribeAnswer(answer));
    }
    return true;
  }
  SetLastErrorText("The DNS server " + m_server + " did not answer");
  return false;
}

// hosts is emptied first and filled only on success, and *ttlSeconds is written only on success,
// so a caller must not read the TTL after false.
bool CDnsClient::EnumMailExchanges(const std::string& domain, CDnsClient& client, std::vector<std::string>& hosts,
                                   uint32_t* ttlSeconds) {
  hosts.clear();
  // The setting is read at each lookup. The result of EnableTrace is ignored, so a trace file that
  // cannot be opened does not stop the lookup.
  if (ReadIntSetting("Execution", "DebugMode", 0) != 0)
    client.EnableTrace(JoinPath(GetAppDataFolder(), "DnsTrace.txt"));
  WriteEventLog(LOG_DEBUG, "Before EnumMailExchanges\n");
  DnsAnswer answer;
  bool ok = client.Query(domain, SendDaemon::kDnsTypeMx, answer);
  if (ok && answer.rcode == SendDaemon::kDnsRcodeNameError) {
    SetLastErrorText("The domain " + domain + " does not exist");
    ok = false;
  } else if (ok && answer.rcode != SendDaemon::kDnsRcodeNoError) {
    SetLastErrorText("The DNS server failed to answer for " + domain + " (code " + std::to_string(answer.rcode) + ")");
    // One empty exchange is enough to fail the domain, even when other exchangers stand beside it.
    ok = false;
  } else if (ok && std::any_of(answer.mx.begin(), answer.mx.end(), [](const auto& mx) { return mx.exchange.empty(); })) {
    // RFC 7505: the domain accepts no mail at all.
    SetLastErrorText("The domain " + domain + " accepts no mail (null MX)");
    ok = false;
  }
  if (!ok) {
    WriteEventLog(LOG_DEBUG, "EnumMailExchanges failed.\n");
    WriteEventLog(LOG_DEBUG, "EnumMailExchanges error " + GetLastErrorText() + "\n");
    return false;
  }
  WriteEventLog(LOG_DEBUG, "Allocating memory (" + std::to_string(answer.mx.size()) + ")\n");
  // The stable sort keeps exchangers of equal preference in the order the server gave them: 20 a,
  // 10 b, 10 c becomes b, c, a.
  std::stable_sort(answer.mx.begin(), answer.mx.end(),
                   [](const auto& a, const auto& b) { return a.preference < b.preference; });
  WriteEventLog(LOG_DEBUG, "After EnumMailExchanges\n");
  // UINT32_MAX is only a start value that the first record's TTL replaces. Records with 3600 and
  // 600 give 600, and a single TTL of 0 makes the whole result 0.
  uint32_t ttl = answer.mx.empty() ? kNoExchangersTtl : UINT32_MAX;
  for (const auto& mx : answer.mx) {
    WriteEventLog(LOG_DEBUG, "MX: " + mx.exchange + "\n");
    hosts.push_back(mx.exchange);
    ttl = std::min(ttl, mx.ttl);
  }
  if (ttlSeconds != nullptr) *ttlSeconds = ttl;
  return true;
}

bool CDnsClient::ResolveAddresses(const std::string& host, std::vector<std::string>& addresses) {
  DnsAnswer answer;
  if (!Query(host, SendDaemon::kDnsTypeA, answer)) return false;
  // A missing name, a server error and a host without A records all end in the same error text.
  // addresses is assigned only after this check, so a failure leaves the caller's list as it was.
  if (answer.rcode != SendDaemon::kDnsRcodeNoError || answer.addresses.empty()) {
    SetLastErrorText("No address found for " + host);
    return false;
  }
  addresses = answer.addresses;
  return true;
}
