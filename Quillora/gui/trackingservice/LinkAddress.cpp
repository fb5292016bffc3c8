// The link dialog's address box and the stored address.
#include "Quillora/gui/trackingservice/LinkAddress.h"

#include "Quillora/Shared/Utility/TextFunctions.h"

namespace {

// Converts between a link's full address and the box's text by testing only the leading scheme;
// the rest is copied unchanged.
constexpr std::string_view kPlain = "http://";
constexpr std::string_view kSecure = "https://";

}  // namespace

std::string AddressFromField(std::string_view typed) {
  if (StartsWithNoCase(typed, kPlain) || StartsWithNoCase(typed, kSecure)) return std::string(typed);
  return std::string(kPlain) + std::string(typed);
}

std::string FieldFromAddress(std::string_view address) {
  return std::string(StartsWithNoCase(address, kPlain) ? address.substr(kPlain.size()) : address);
}
