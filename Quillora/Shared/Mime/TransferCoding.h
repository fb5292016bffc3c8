// Whole-text quoted-printable and base64 coding of MIME bodies, built on the streaming
// coders of MimeCoder.h. Each call uses a fresh coder; the result is byte for byte the
// one of feeding the coder the whole input at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Quoted-printable text. A last line that is not empty ends in a soft break ("=\n").
std::string QpEncodeText(std::string_view text);

// Same, escaping also every byte whose flag is set in `escapeExtra` (256 flags).
std::string QpEncodeTextEscaping(std::string_view text, const bool *escapeExtra);

// Decoded bytes. An escape left unfinished at the end yields nothing; a decoded NUL is kept.
std::string QpDecodeText(std::string_view text);

// Appends the base64 form of the bytes to `appendTo`, in lines of 72 characters that end
// in CR LF, the last group padded with "=".
void Base64EncodeBytes(const void *data, size_t size, std::string &appendTo);

// The decoded bytes; characters outside the alphabet are skipped and an incomplete last
// group yields nothing.
std::string Base64DecodeText(std::string_view text);
