// Conversion of received text from its declared charset to UTF-8, the program's code
// page. Text that already is UTF-8 or US-ASCII, and text in a charset the C library does
// not know, is returned unchanged: nothing is ever lost by converting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when text declared in this charset needs no conversion (empty, UTF-8, US-ASCII).
bool IsUtf8CompatibleCharset(std::string_view charset);

// The text converted to UTF-8. Bytes that are invalid in the charset are kept as they are.
std::string ConvertCharsetToUtf8(std::string_view text, std::string_view charset);

// The text converted as one, as ConvertCharsetToUtf8 does, but given back in pieces: the
// converted bytes of text up to pieceEnds[0], then up to pieceEnds[1], and so on (the ends
// ascending, the last one text.size()). A character split between two pieces comes out
// whole, in the piece that completes it.
std::vector<std::string> ConvertCharsetToUtf8Pieces(std::string_view text, const std::vector<size_t> &pieceEnds,
                                                    std::string_view charset);
