// Valid UTF-8 out of any bytes (see ValidUtf8.h).
#include "Quillora/Shared/Utility/ValidUtf8.h"

#include <cstdint>

namespace {

// The length of the well-formed sequence at the start of bytes (size of them left), or 0
// when none starts there. The lead byte decides the length and the range of the second
// byte: that range is what shuts out the overlong forms (after E0 and F0), the surrogates
// (after ED) and the code points past U+10FFFF (after F4). C0, C1 and F5 to FF begin
// nothing.
size_t WellFormedLength(const unsigned char* bytes, size_t size) {
  const unsigned char lead = bytes[0];
  size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;
  }
  if (size < length || bytes[1] < secondLow || bytes[1] > secondHigh) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The characters of Windows-1252 for 0x80 to 0x9F; 0xFFFD where it assigns none. From
// 0xA0 on, its bytes are the code points of the same number.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  // 88-8F
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,  // 98-9F
};

// Appends the UTF-8 form of the Windows-1252 character of a byte of 0x80 or more.
void AppendWindows1252(std::string& out, unsigned char byte) {
  const uint32_t code = byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

void AppendValidUtf8(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  // Bytes from kept on go out as they are, in one append per run.
  size_t kept = 0;
  size_t at = 0;
  while (at < size) {
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    const size_t length = WellFormedLength(bytes + at, size - at);
    if (length != 0) {
      at += length;
      continue;
    }
    out.append(text.data() + kept, at - kept);
    AppendWindows1252(out, bytes[at]);
    kept = ++at;
  }
  out.append(text.data() + kept, size - kept);
}
