// The mail-exchange lookup of the direct sender: the exchangers of an address's domain
// from the process-wide cache, else from the DNS server given. Answers (also "no
// exchangers") are cached for as long as their TTL allows, at most a day; a TTL of 0 is
// not cached, and failures never are.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/AsciiCase.h"

class IMxRecordEnumerator {
 public:
  virtual ~IMxRecordEnumerator() = default;
  // The exchangers in order of preference, then the domain itself when addDomain is set.
  // False with the reason as the last error.
  virtual bool Enumerate(const std::string& addressText, const std::string& dnsServer, unsigned port,
                         unsigned timeout, unsigned retries, bool addDomain, std::vector<std::string>& hosts) = 0;
};

class CMxRecordEnumerator : public IMxRecordEnumerator {
 public:
  bool Enumerate(const std::string& addressText, const std::string& dnsServer, unsigned port, unsigned timeout,
                 unsigned retries, bool addDomain, std::vector<std::string>& hosts) override;
};

// False with "Invalid email address: <text>" when the address has no domain.
bool GetDomainOfAddress(const std::string& addressText, std::string& domain);

class CMxCache {
 public:
  // The longest an answer is kept, whatever its TTL.
  static constexpr uint32_t kMaxTtlSeconds = 86400;
  // False for a domain not cached or whose entry has expired.
  bool Lookup(const std::string& domain, std::vector<std::string>& hosts);
  void Store(const std::string& domain, const std::vector<std::string>& hosts, uint32_t ttlSeconds);

 private:
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return Platform::CompareNoCase(a, b) < 0; }
  };
  struct Entry {
    std::vector<std::string> hosts;
    std::chrono::steady_clock::time_point expires;
  };
  std::mutex m_lock;
  std::map<std::string, Entry, NoCase> m_entries;
};

CMxCache& GetMxCache();
