// Making a text valid UTF-8 where nothing else may be written (the event log), whatever
// bytes it was given: a raw 8-bit header of a received message, say.
//
// Well-formed UTF-8 is kept byte for byte: the sequences that encode one character, never
// an overlong form, a surrogate or a code point past U+10FFFF. Every other byte stands for
// itself and is read as a character of Windows-1252, the charset of most unlabelled 8-bit
// mail, so "caf\xE9" comes out as "café" and a lone "\x80" as "€"; the five bytes that
// Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) come out as U+FFFD.
#pragma once

#include <string>
#include <string_view>

// Appends text to out as described above.
void AppendValidUtf8(std::string& out, std::string_view text);
