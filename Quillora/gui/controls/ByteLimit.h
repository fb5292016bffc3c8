// Holding a text box to the bytes of the column its text is stored in.
//
// A column counts UTF-8 bytes ("ö" takes two, most Chinese characters three), while the
// toolkit's own length limit counts characters and holds one-line boxes only. A box held
// here keeps as much of a change as fits, cut at a character's end, as the toolkit's
// limit does with a paste: typing at the limit changes nothing, a paste keeps its first
// characters that fit. The cut takes the characters just before the caret, which are the
// ones the change put there; only when the text after the caret is too long by itself
// (the program put it there) is the end cut instead.
#pragma once

#include <cstddef>

class wxTextCtrl;

// Cuts the box's text to maxBytes now (before it is read, when a change may not have been
// checked yet); answers whether anything was cut.
bool CutBoxToBytes(wxTextCtrl& box, size_t maxBytes);

// From now on every change of the box's text is cut to maxBytes, once the toolkit has
// finished the change. A one-line box also gets the toolkit's limit of as many
// characters, which refuses a key at once when the text is ASCII.
void HoldBoxToBytes(wxTextCtrl& box, size_t maxBytes);
