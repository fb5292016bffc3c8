// Fuzz target: address lists and single addresses as received headers hold them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/MailboxSyntax.h"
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
    const std::string address = GetEmailAddress(item);
    if (address.empty()) std::abort();
    // A mailbox the engine would write to reads back as itself in the bracketed form the
    // program writes it in, and holds nothing that the program's address readers split,
    // quote or bracket. (Bare, a local part that opens with two apostrophes reads as a
    // quoted name before the address.)
    if (IsMailboxAddress(address) && (GetEmailAddress("<" + address + ">") != address ||
                                      address.find_first_of(" \t\r\n,;<>\"()") != std::string::npos))
      std::abort();
    IsHostNameOrAddress(item);
    GetDisplayName(item);
    at = next;
  }
  IsValidAddressList(list);
  GetFirstAddress(list);

  std::string address;
  std::string name;
  // The scanners are tried from each of the first positions on a window of the text
  // after it: they read forward from where they start, so a window finds what the whole
  // text would near that position, and a long input costs each position no more than
  // the window instead of a scan of everything after it.
  constexpr size_t kPositions = 32;
  constexpr size_t kWindow = 128;
  for (size_t start = 0; start < size && start < kPositions; ++start) {
    const std::string_view window = list.substr(0, start + kWindow < size ? start + kWindow : size);
    const int position = static_cast<int>(start);
    int end = position;
    if (ParseAngleAddress(window, position, &end, &address, &name)) CheckEnd(end, position, window.size());
    end = position;
    if (ParseBareAddress(window, position, &end, &address, &name)) CheckEnd(end, position, window.size());
    end = position;
    if (ParseDisplayPart(window, position, &end, &name)) CheckEnd(end, position, window.size());
    end = position;
    ParseQuotedOrComment(window, position, &end, &name);
    CheckEnd(end, position, window.size());
  }
  return 0;
}
