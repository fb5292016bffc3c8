// The byte-counted string type of the library's string exports: a length prefix
// of 32 bits, the bytes, and a zero byte after them; the handle points at the
// first byte. Allocated and released with the C library's allocator, so the
// library and its callers can each allocate what the other releases. A null
// handle is an empty string.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

using BYTESTR = char *;

inline BYTESTR AllocByteString(const char *bytes, uint32_t length)
{
    auto *block = static_cast<char *>(std::malloc(sizeof(uint32_t) + static_cast<size_t>(length) + 1));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &length, sizeof length);
    char *text = block + sizeof(uint32_t);
    if (bytes != nullptr && length != 0)
        std::memcpy(text, bytes, length);
    else
        std::memset(text, 0, length);
    text[length] = '\0';
    return text;
}

inline void FreeByteString(BYTESTR text)
{
    if (text != nullptr)
        std::free(text - sizeof(uint32_t));
}

inline uint32_t ByteStringLength(const char *text)
{
    if (text == nullptr)
        return 0;
    uint32_t length = 0;
    std::memcpy(&length, text - sizeof(uint32_t), sizeof length);
    return length;
}
