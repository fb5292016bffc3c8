// The mail-exchange lookup and its cache.
#include "Quillora/Shared/SendDaemon/MxRecordEnumerator.h"

#include <algorithm>

#include "Quillora/Shared/SendDaemon/DnsClient.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/LastError.h"

// Finds the hosts that take mail for an address by reducing the address to its domain and asking
// the shared cache before the DNS server. A successful answer goes into the cache and a failed one
// leaves only an error text. Cache entries are read and written under one mutex, so several
// threads can use the same cache, but the DNS query runs outside that lock.
bool GetDomainOfAddress(const std::string& addressText, std::string& domain) {
  const std::string address = GetEmailAddress(addressText);
  const size_t at = address.find('@');
  if (address.empty() || address == "(none)" || at == std::string::npos) {
    SetLastErrorText("Invalid email address: " + addressText);
    return false;
  }
  std::string after = address.substr(at + 1);
  const size_t first = after.find_first_not_of(" \t");
  const size_t last = after.find_last_not_of(" \t");
  if (first == std::string::npos) {
    SetLastErrorText("Invalid email address: " + addressText);
    return false;
  }
  // Both ends are inclusive, hence the + 1: for " example.com " first is 1 and last is 11, which
  // keeps 11 characters.
  domain = after.substr(first, last - first + 1);
  return true;
}

bool CMxCache::Lookup(const std::string& domain, std::vector<std::string>& hosts) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = m_entries.find(domain);
  if (found == m_entries.end()) return false;
  if (std::chrono::steady_clock::now() >= found->second.expires) {
    // Expired entries are removed only when their domain is looked up again.
    m_entries.erase(found);
    return false;
  }
  hosts = found->second.hosts;
  return true;
}

void CMxCache::Store(const std::string& domain, const std::vector<std::string>& hosts, uint32_t ttlSeconds) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (ttlSeconds == 0) {
    // An older answer for the domain must go too, or Lookup would keep returning it.
    m_entries.erase(domain);
    return;
  }
  // A TTL of 604800 is cut to 86400 seconds, while 300 stays 300.
  const auto kept = std::chrono::seconds(std::min(ttlSeconds, kMaxTtlSeconds));
  m_entries[domain] = Entry{hosts, std::chrono::steady_clock::now() + kept};
}

CMxCache& GetMxCache() {
  static CMxCache* cache = new CMxCache;  // never freed: sender threads may ask until the end
  return *cache;
}

bool CMxRecordEnumerator::Enumerate(const std::string& addressText, const std::string& dnsServer, unsigned port,
                                    unsigned timeout, unsigned retries, bool addDomain,
                                    std::vector<std::string>& hosts) {
  std::string domain;
  if (!GetDomainOfAddress(addressText, domain)) return false;
  if (!GetMxCache().Lookup(domain, hosts)) {
    CDnsClient client;
    uint32_t ttl = 0;
    if (!CDnsClient::PrepareDns(dnsServer, port, timeout, retries, client) ||
        !CDnsClient::EnumMailExchanges(domain, client, hosts, &ttl)) {
      SetLastErrorText("Error while connecting to DNS server: " + GetLastErrorText());
      return false;
    }
    // Stored before the domain is appended, because addDomain belongs to this call and a later
    // caller may not want it.
    GetMxCache().Store(domain, hosts, ttl);
  }
  if (addDomain) hosts.push_back(domain);
  return true;
}
