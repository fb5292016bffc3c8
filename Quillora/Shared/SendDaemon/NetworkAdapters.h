// The computer's network adapters with their addresses, gateways and DNS servers, for the
// mail servers page to suggest a DNS server for direct delivery. Read from the system
// (getifaddrs, the kernel's routing table, the resolver configuration); nothing changes.
// The resolver's name servers are system-wide here, so every adapter other than loopback
// lists them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t kErrorInsufficientBuffer = 122;

struct CNetworkAdapterInfo {
  std::string name;
  std::string description;
  std::string primaryWinsServer;
  std::string secondaryWinsServer;
  std::string dhcpServer;
  std::string currentAddress = "0.0.0.0";
  std::string currentMask = "0.0.0.0";
  uint32_t index = 0;
  uint32_t type = 0;
  bool dhcpEnabled = false;
  bool hasWins = false;
  int32_t leaseObtained = 0;
  int32_t leaseExpires = 0;
  std::vector<std::pair<std::string, std::string>> addresses;  // (address, mask)
  std::vector<std::string> gateways;
  std::vector<std::string> dnsServers;

  // The DNS server at that position; "" outside the list.
  std::string GetDnsServer(size_t position) const {
    return position < dnsServers.size() ? dnsServers[position] : std::string();
  }
};

// Fills up to capacity records (none when adapters is null) and gives the number of
// adapters in needed. 0, or kErrorInsufficientBuffer when the capacity is too small.
uint32_t EnumerateNetworkAdapters(CNetworkAdapterInfo* adapters, size_t capacity, size_t& needed);

// The "nameserver" entries of a resolver configuration file, in order.
std::vector<std::string> ReadDnsServers(const std::string& resolverFile);
