// Offering the detected DNS servers; see DnsDetection.h.
#include "Quillora/gui/setup/DnsDetection.h"

#include <algorithm>
#include <set>
#include <vector>

#include <boost/format.hpp>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

// Enumerates the adapters twice, first for their number and then for their data, and offers their
// first DNS servers one by one until the user accepts. The address changes only on a Yes.
bool DetectDnsServer(std::string& address, const AdapterEnumerator& enumerate) {
  size_t needed = 0;
  if (enumerate(nullptr, 0, needed) != kErrorInsufficientBuffer || needed == 0) {
    (void)AppMessageBox(kDnsNotDetected, Platform::MB_OK | Platform::MB_ICONERROR);
    return false;
  }
  std::vector<CNetworkAdapterInfo> adapters(needed);
  size_t filled = 0;
  if (enumerate(adapters.data(), adapters.size(), filled) != 0) return false;
  // The number of adapters may differ between the two calls, so only entries that were filled and
  // fit are kept.
  adapters.resize(std::min(filled, adapters.size()));
  std::set<std::string> offered;
  for (const CNetworkAdapterInfo& adapter : adapters) {
    const std::string server = adapter.GetDnsServer(0);
    // Two adapters with the same server lead to one question.
    if (server.empty() || !offered.insert(server).second) continue;
    const std::string question = (boost::format(kDnsDetectedFormat) % server).str();
    if (AppMessageBox(question, Platform::MB_YESNO | Platform::MB_ICONQUESTION) == Platform::IDYES) {
      address = server;
      return true;
    }
  }
  return false;
}
