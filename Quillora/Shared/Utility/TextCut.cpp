// Cutting a UTF-8 text at a character's end (see TextCut.h).
#include "Quillora/Shared/Utility/TextCut.h"

namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes the sequence that this byte begins has; 1 for an ASCII byte and for a
// byte that begins no sequence (a stray continuation byte, 0xF8-0xFF).
size_t SequenceLength(unsigned char byte) {
  if (byte >= 0xC0 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF7) return 4;
  return 1;
}

}  // namespace

std::string_view CutToWholeCharacters(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // The first byte left out begins a character of its own: the cut splits nothing.
  if (!IsContinuationByte(static_cast<unsigned char>(text[maxBytes]))) return text.substr(0, maxBytes);
  // Otherwise the character it continues began at most three bytes before the cut. When
  // that lead byte's sequence reaches past the cut, the character goes whole.
  for (size_t back = 1; back <= 3 && back <= maxBytes; ++back) {
    const auto byte = static_cast<unsigned char>(text[maxBytes - back]);
    if (IsContinuationByte(byte)) continue;
    return text.substr(0, SequenceLength(byte) > back ? maxBytes - back : maxBytes);
  }
  // A run of continuation bytes that no lead byte begins: nothing well-formed to keep whole.
  return text.substr(0, maxBytes);
}
