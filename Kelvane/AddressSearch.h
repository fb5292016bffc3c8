// Finding the address a bounce is about: an address on the line that holds the
// deciding phrase (or, when its parts lie on several lines, on the line of its first
// part), else the recipient line that follows the phrase, else the first usable
// address in the body once message ids, envelope and reply addresses are blanked
// out; for replies and requests, the sender on the From: line. Every search is
// linear in the text. Dots right after an address end a sentence or an ellipsis and
// are not part of it; the two fall-backs give a well-formed address or nothing, and
// never one that AddressRoles rules out (a sender, a list's mailbox).
//
// The phrase's own line comes first because reports about several recipients put
// each address beside its reason ("a@x: 550 5.2.2 mailbox full"); without it, the
// first address of the report would be charged with another recipient's failure,
// and the recipient line of the returned message may name a list, not the member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Kelvane/AddressRoles.h"
#include "Kelvane/Pattern.h"

namespace kelvane {

// Replaces every match of the pattern by one space, as if each search restarted
// at the text's start, but resumes just before the replaced position.
void REGREPLACEALL(std::string &text, const Pattern &pattern);

// `position` is the 1-based match position of the deciding phrase.
std::string GETADDRESSFROMTOLINE(std::string_view text, int32_t position);

// Candidate addresses of the body in order of appearance, without duplicates, MIME
// part delimiters or those that `passOver` rules out; at most `limit` of them. Only the
// body's lines (up to a CR LF) that hold an "@" are blanked and searched, gathered into
// pieces, the first about `firstPieceBytes` long and each next one twice as long, until
// the list is complete; the result is that of the whole body blanked and searched at
// once, which SIZE_MAX asks for.
std::vector<std::string> COLLECTBODYADDRESSES(std::string_view text, size_t limit = SIZE_MAX,
                                              const AddressRoles *passOver = nullptr, size_t firstPieceBytes = 1024);

// A whole address with a local part that holds a letter or digit and a domain of two
// or more labels of letters, digits and inner hyphens whose last label is not a
// number; no length limit.
bool IsUsableAddress(std::string_view address);

// The first line of the text that holds every part of `phrase` (an entry of a
// phrase table), and the one address on it that is not a system mailbox and does
// not lie in the phrase's own wording; when no line holds the whole phrase, the
// same on the line of the first part's first occurrence. "" when that line holds
// no such address or two different ones. Line ends are CR or LF.
std::string AddressOnPhraseLine(std::string_view text, std::string_view phrase);

// `phrase` is the deciding entry; without one, only the recipient line and the
// body are searched.
std::string GETBOUNCEDADDRESS(std::string_view text, int32_t position, std::string_view phrase = {});
std::string GETAUTOREPLYADDRESS(std::string_view text);

}  // namespace kelvane
