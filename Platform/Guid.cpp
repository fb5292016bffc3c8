// Version-4 GUIDs from getrandom.
#include "Platform/Guid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "Platform/PlatformError.h"

namespace Platform {

// Fills a GUID with 16 random bytes and then fixes its version and variant bits, so one that
// NewGuid made is never null.
bool Guid::IsNull() const {
  if (data1 != 0 || data2 != 0 || data3 != 0) return false;
  for (uint8_t b : data4)
    if (b != 0) return false;
  return true;
}

bool NewGuid(Guid& guid) {
  guid = Guid{};
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      PlatformErrorFromErrno(errno);
      return false;
    }
    // getrandom may hand over fewer bytes than asked, so the loop goes on behind those already
    // there.
    got += static_cast<size_t>(n);
  }
  std::memcpy(&guid.data1, bytes, 4);
  std::memcpy(&guid.data2, bytes + 4, 2);
  std::memcpy(&guid.data3, bytes + 6, 2);
  std::memcpy(guid.data4, bytes + 8, 8);
  // Only the top four bits are replaced: 0xABCD becomes 0x4BCD.
  guid.data3 = static_cast<uint16_t>((guid.data3 & 0x0FFF) | 0x4000);  // version 4
  // The top two bits become 10, so 0xFF turns into 0xBF.
  guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return true;
}

}  // namespace Platform
