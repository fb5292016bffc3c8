// Fuzz target: address lists and single addresses as received headers hold them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/TextScanners.h"

namespace {

void CheckEnd(int end, int position, size_t size) {
  if (end < position || static_cast<size_t>(end) > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);

  std::string item;
  for (int at = 0; at >= 0 && static_cast<size_t>(at) < size;) {
    const int next = NextAddressListItem(list, at, &item);
    if (next <= at) std::abort();  // the scan must always move on
    if (GetEmailAddress(item).empty()) std::abort();
    GetDisplayName(item);
    at = next;
  }
  IsValidAddressList(list);
  GetFirstAddress(list);

  std::string address;
  std::string name;
  // Positions are capped so that a long input stays quick to run; the scanners do not
  // care where in the text they start.
  const int positions = static_cast<int>(size < 512 ? size : 512);
  for (int position = 0; position < positions; ++position) {
    int end = position;
    if (ParseAngleAddress(list, position, &end, &address, &name)) CheckEnd(end, position, size);
    end = position;
    if (ParseBareAddress(list, position, &end, &address, &name)) CheckEnd(end, position, size);
    end = position;
    if (ParseDisplayPart(list, position, &end, &name)) CheckEnd(end, position, size);
    end = position;
    ParseQuotedOrComment(list, position, &end, &name);
    CheckEnd(end, position, size);
  }
  return 0;
}
