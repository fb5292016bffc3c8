// Encoded header words (RFC 2047): the test whether a header value must be encoded,
// the encoders that turn a value into one encoded word labelled "utf-8", and the
// decoder that replaces every encoded word of a value by its text in UTF-8.
#pragma once

#include <string>
#include <string_view>

// False when the value already holds "=?"; otherwise true when it holds a byte other
// than TAB, LF, CR or printable ASCII, or an "=".
bool HeaderValueNeedsEncoding(std::string_view value);

// The value itself when it needs no encoding, else one "=?utf-8?Q?...?=" word of the
// whole value (blanks as "_"). Used for the subject. A value whose word would be longer
// than a header line leaves room for (900 characters) is written instead as several
// words of at most 75 characters, each of whole characters, separated by blanks, so that
// its line can be folded.
std::string EncodeHeaderValue(std::string_view value);

// Like EncodeHeaderValue, but escapes every byte that may not stand in a display name
// of an address (RFC 2047 section 5, rule 3), so the word cannot be mistaken for a
// separator, a quote or an address by a mail server.
std::string EncodeHeaderPhrase(std::string_view value);

// For a value whose header line cannot be folded short enough: the whole value, whatever
// it holds, as encoded words of whole characters, each on a line of its own (joined by a
// line feed and a blank), so that no line passes 76 characters (RFC 2047 2). The first
// word is made short enough to follow the firstLineUsed characters of "name: ".
std::string EncodeHeaderValueOnFoldedLines(std::string_view value, size_t firstLineUsed);
// The same for the display name of an address, escaped as EncodeHeaderPhrase escapes.
std::string EncodeHeaderPhraseOnFoldedLines(std::string_view value);

// True when an encoded word starts exactly at `start`; then `end` is the position after
// its closing "?=" and the three parts are given out.
bool ParseEncodedWord(std::string_view text, size_t start, size_t &end, std::string &charset,
                      char &encoding, std::string &encodedText);

// The unfolded value with every encoded word decoded and converted to UTF-8; white space
// between two adjacent words is dropped. A base64 word ends at its first NUL character
// (looked for in the converted text, never in the raw bytes).
std::string DecodeHeaderValue(std::string_view value);
