// Bounded writes into the caller's address buffer.
#include "Kelvane/AddressBuffer.h"

#include <cstring>

namespace kelvane {

std::string_view FittingAddress(std::string_view address)
{
    // One byte stays free for the terminator: a 300-byte address is cut to 255, a shorter one
    // comes back whole.
    return address.substr(0, AddressBufferSize - 1);
}

size_t StoreAddress(char *buffer, std::string_view address)
{
    const std::string_view fitting = FittingAddress(address);
    if (buffer != nullptr) {
        std::memcpy(buffer, fitting.data(), fitting.size());
        // A view need not end in a zero byte; after 255 bytes this fills index 255, the last.
        buffer[fitting.size()] = '\0';
    }
    return fitting.size();
}

}  // namespace kelvane
