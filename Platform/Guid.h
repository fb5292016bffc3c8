// GUIDs: random version-4 identifiers from the system's random source, in the field
// layout of the system's GUID structure (one 32-bit field, two 16-bit fields, 8 bytes).
#pragma once

#include <cstdint>

namespace Platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  bool IsNull() const;
};

// A new random GUID (version 4, RFC 4122 variant). False, with the last platform error
// set and the GUID all zeros, when the random source fails.
bool NewGuid(Guid& guid);

}  // namespace Platform
