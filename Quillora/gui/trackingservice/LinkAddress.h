// The target address of a link as the link dialog shows and takes it: the dialog prints
// "http://" in front of its address box, so the box holds the address without it.
//
// AddressFromField puts "http://" in front of what was typed unless it already begins
// with a web scheme, "http://" or "https://" (either compared without regard to case):
// a secure address stays as typed rather than becoming "http://https://...".
// FieldFromAddress drops a leading "http://" (any case) for the box.
#pragma once

#include <string>
#include <string_view>

std::string AddressFromField(std::string_view typed);
std::string FieldFromAddress(std::string_view address);
