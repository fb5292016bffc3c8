// The adapters of this computer and the resolver's name servers.
#include "Quillora/Shared/SendDaemon/NetworkAdapters.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

// Checks adapter enumeration as two calls, one for the count and one to fill a buffer of that
// size, and name server parsing on a file written for the test.
TEST(NetworkAdaptersTest, TheCountIsAskedFirstAndLoopbackIsListedWithItsAddress) {
  size_t needed = 0;
  EXPECT_EQ(EnumerateNetworkAdapters(nullptr, 0, needed), kErrorInsufficientBuffer);
  ASSERT_GE(needed, 1u);
  std::vector<CNetworkAdapterInfo> adapters(needed);
  size_t again = 0;
  ASSERT_EQ(EnumerateNetworkAdapters(adapters.data(), adapters.size(), again), 0u);
  // Holds only while no adapter appears or goes between the two calls.
  EXPECT_EQ(again, needed);
  const auto loopback = std::find_if(adapters.begin(), adapters.end(), [](const auto& a) { return a.name == "lo"; });
  ASSERT_NE(loopback, adapters.end());
  EXPECT_EQ(loopback->currentAddress, "127.0.0.1");
  EXPECT_EQ(loopback->currentMask, "255.0.0.0");
  EXPECT_TRUE(loopback->dnsServers.empty());
  // An index past the end of the list yields an empty string.
  EXPECT_EQ(loopback->GetDnsServer(0), "");
}

TEST(NetworkAdaptersTest, NameServersAreReadInOrderAndOtherLinesIgnored) {
  const auto file = test_home::Root() / "resolv.conf";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read. Three spaces before ::1 must not end up in the address.
  std::ofstream(file) << "# comment\nsearch example.com\nnameserver 10.0.0.53\nnameserver   ::1\noptions ndots:1\n";
  EXPECT_EQ(ReadDnsServers(file.string()), (std::vector<std::string>{"10.0.0.53", "::1"}));
  // A file that cannot be opened gives an empty list.
  EXPECT_TRUE(ReadDnsServers((test_home::Root() / "missing").string()).empty());
}

}  // namespace
