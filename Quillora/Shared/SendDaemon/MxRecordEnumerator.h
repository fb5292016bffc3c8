// The mail-exchange lookup of the direct sender: the exchangers of an address's domain
// from the process-wide cache, else from the DNS server given. Each domain is asked once
// per process: answers (also "no exchangers") are cached for good, failures never.
#pragma once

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
  bool Lookup(const std::string& domain, std::vector<std::string>& hosts);
  void Store(const std::string& domain, const std::vector<std::string>& hosts);

 private:
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return Platform::CompareNoCase(a, b) < 0; }
  };
  std::mutex m_lock;
  std::map<std::string, std::vector<std::string>, NoCase> m_entries;
};

CMxCache& GetMxCache();
