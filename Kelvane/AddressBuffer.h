// The caller's 256-byte address buffer. Every write to it goes through StoreAddress,
// which copies at most 255 bytes and the terminating zero byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

inline constexpr size_t AddressBufferSize = 256;

// The part of an address that fits the buffer.
std::string_view FittingAddress(std::string_view address);

// Copies the fitting part and a zero byte into `buffer` (ignored when null) and
// returns the number of address bytes stored.
size_t StoreAddress(char *buffer, std::string_view address);

}  // namespace kelvane
