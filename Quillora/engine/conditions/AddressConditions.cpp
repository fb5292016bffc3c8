// Address conditions; see AddressConditions.h.
#include "Quillora/engine/conditions/AddressConditions.h"

#include <string>
#include <vector>

#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/Members.h"

namespace {

// Cuts the header item by item: NextAddressListItem gives the position to go on from, and a
// negative one ends the walk with the addresses gathered so far. Order and duplicates are kept, as
// the prospect test depends on the order.
std::vector<std::string> SplitAddresses(std::string_view header) {
  std::vector<std::string> addresses;
  const int length = static_cast<int>(header.size());
  std::string item;
  for (int start = 0; start < length;) {
    const int next = NextAddressListItem(header, start, &item);
    if (next < 0) break;
    addresses.push_back(TrimText(GetEmailAddress(item)));
    start = next;
  }
  return addresses;
}

}  // namespace

bool MatchAddressList(std::string_view header, const CAddressesInMem& entries, AddressMatchFlags flags,
                      const ProspectTableSource& prospects) {
  const bool prospectTest = flags.activeProspect || flags.inactiveProspect;
  // With a prospect flag on, an empty list goes on: the entry loops match nothing and the prospect
  // test alone decides.
  if (entries.empty() && !prospectTest) return true;
  const std::vector<std::string> addresses = SplitAddresses(header);
  const int entryCount = static_cast<int>(entries.size());
  for (const std::string& address : addresses)
    for (int i = 0; i < entryCount; ++i)
      if (entries.MatchAt(i, address, flags.regularExpressions)) return true;
  if (!prospectTest) return false;
  // With only activeProspect on, an inactive prospect followed by an active one gives false. A
  // header without addresses never opens the table.
  for (const std::string& address : addresses) {
    CMembers& table = prospects();
    const int record = table.FindByEmail(address);
    if (record < 0) continue;
    // The first prospect found decides, whatever the addresses after it are.
    return table.GetAt(record).IsInactive() ? flags.inactiveProspect : flags.activeProspect;
  }
  return false;
}
