// Offering the computer's DNS servers to the user, one after another, for the DNS field of
// direct delivery.
//
// The adapters come from the network-adapter layer of the send daemon. Each adapter's
// first DNS server is offered in a Yes/No box; an address offered once is not offered
// again (the resolver's servers are system-wide, so every adapter lists the same ones).
// Yes ends the search with that address. Declining everything, or adapters without any
// DNS server, ends it quietly; an adapter list that cannot be had at all is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Quillora/Shared/SendDaemon/NetworkAdapters.h"

inline constexpr const char* kDnsDetectedFormat =
    "The following DNS has been detected on your system: \"%s\".\nWould you like to use this address?";
inline constexpr const char* kDnsNotDetected = "Unable to automatically detect DNS server.";

// The shape of EnumerateNetworkAdapters, so a test can give adapters of its own.
using AdapterEnumerator = std::function<uint32_t(CNetworkAdapterInfo* adapters, size_t capacity, size_t& needed)>;

// True with the accepted address in address; false leaves address as it was.
bool DetectDnsServer(std::string& address, const AdapterEnumerator& enumerate = EnumerateNetworkAdapters);
