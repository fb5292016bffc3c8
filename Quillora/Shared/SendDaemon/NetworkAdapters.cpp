// Network adapters from the system.
#include "Quillora/Shared/SendDaemon/NetworkAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// Builds one record per network interface by merging three sources: the system's address list, the
// default gateways of the kernel's routing table and the name servers of the resolver file. The
// address list repeats an interface for each of its addresses, so the first entry creates the
// record and later ones only add to it. The result is gathered completely before its size is
// compared with the caller's capacity.
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  // An entry may come without an address or netmask, which gives an empty text.
  if (address == nullptr) return {};
  if (address->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

// Default gateways by interface name, from the kernel's IPv4 routing table.
std::map<std::string, std::vector<std::string>> ReadGateways() {
  std::map<std::string, std::vector<std::string>> gateways;
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the column titles
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    // An all-zero destination marks a default route; other routes and lines with too few fields
    // are skipped.
    if (!(fields >> name >> destination >> gateway) || destination != "00000000") continue;
    in_addr address{};
    // The table prints the address as a hexadecimal number in the machine's own byte order, so the
    // parsed value already has the bytes s_addr needs. On a little-endian machine 0101A8C0 becomes
    // 192.168.1.1.
    address.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    gateways[name].push_back(text);
  }
  return gateways;
}

}  // namespace

std::vector<std::string> ReadDnsServers(const std::string& resolverFile) {
  std::vector<std::string> servers;
  std::ifstream file(resolverFile);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string keyword, server;
    if (fields >> keyword >> server && keyword == "nameserver") servers.push_back(server);
  }
  return servers;
}

uint32_t EnumerateNetworkAdapters(CNetworkAdapterInfo* adapters, size_t capacity, size_t& needed) {
  needed = 0;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  std::vector<CNetworkAdapterInfo> found;
  std::map<std::string, size_t> byName;
  const auto gateways = ReadGateways();
  const auto servers = ReadDnsServers("/etc/resolv.conf");
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // The map holds positions, not pointers, because found may move its records as it grows. For a
    // known name emplace changes nothing and where leads to the existing record.
    auto [where, added] = byName.emplace(entry->ifa_name, found.size());
    if (added) {
      CNetworkAdapterInfo adapter;
      adapter.name = adapter.description = entry->ifa_name;
      adapter.index = ::if_nametoindex(entry->ifa_name);
      const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
      adapter.type = loopback ? ARPHRD_LOOPBACK : ARPHRD_ETHER;
      if (!loopback) adapter.dnsServers = servers;
      const auto gateway = gateways.find(entry->ifa_name);
      if (gateway != gateways.end()) adapter.gateways = gateway->second;
      found.push_back(std::move(adapter));
    }
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    CNetworkAdapterInfo& adapter = found[where->second];
    adapter.addresses.emplace_back(AddressText(entry->ifa_addr), AddressText(entry->ifa_netmask));
    if (adapter.addresses.size() == 1) {
      adapter.currentAddress = adapter.addresses[0].first;
      adapter.currentMask = adapter.addresses[0].second;
    }
  }
  ::freeifaddrs(list);
  needed = found.size();
  // Nothing is written when the space is too small: with three adapters and a capacity of two,
  // needed is 3 and the caller's records stay untouched.
  if (capacity < needed) return kErrorInsufficientBuffer;
  for (size_t i = 0; i < found.size() && adapters != nullptr; ++i) adapters[i] = std::move(found[i]);
  return 0;
}
