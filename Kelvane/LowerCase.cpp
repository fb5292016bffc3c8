// The lower-casing map and its two users' helpers.
#include "Kelvane/LowerCase.h"

namespace kelvane {

namespace {
// Builds the 256-entry case map at compile time and applies it to a copy, to a string in place or
// to a NUL-terminated buffer. One byte always maps to one byte, so lengths and offsets found in
// lowered text also hold for the original.
constexpr std::array<unsigned char, 256> BuildMap()
{
    std::array<unsigned char, 256> map{};
    // Identity comes first, so a byte without a rule below maps to itself.
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<unsigned char>(i);
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        map[c] = static_cast<unsigned char>(c - 'A' + 'a');
    // Cp437 capitals and their small letters: C-cedilla, A-umlaut, A-ring, E-acute,
    // O-umlaut, U-umlaut, N-tilde.
    map[0x80] = 0x87;
    map[0x8E] = 0x84;
    map[0x8F] = 0x86;
    map[0x90] = 0x82;
    map[0x99] = 0x94;
    map[0x9A] = 0x81;
    map[0xA5] = 0xA4;
    return map;
}
}  // namespace

constinit const std::array<unsigned char, 256> LowerCaseMap = BuildMap();

std::string LowerCopy(std::string_view text)
{
    std::string lowered(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        lowered[i] = LowerByte(text[i]);
    return lowered;
}

void LowerInPlace(std::string &text)
{
    for (char &c : text)
        c = LowerByte(c);
}

size_t LowerInPlace(char *text)
{
    // A null pointer counts as empty text.
    if (text == nullptr)
        return 0;
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        const char lowered = LowerByte(text[i]);
        if (lowered != text[i])
            text[i] = lowered;
    }
    // The index stopped at the NUL, so it equals the length.
    return i;
}

}  // namespace kelvane
