// Finding the address a bounce is about: the recipient line that follows the
// deciding phrase, else the first usable address in the body once message ids,
// envelope and reply addresses are blanked out; for replies and requests, the
// sender on the From: line. Every search is linear in the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Kelvane/Pattern.h"

namespace kelvane {

// Replaces every match of the pattern by one space, as if each search restarted
// at the text's start, but resumes just before the replaced position.
void REGREPLACEALL(std::string &text, const Pattern &pattern);

// `position` is the 1-based match position of the deciding phrase.
std::string GETADDRESSFROMTOLINE(std::string_view text, int32_t position);

// Candidate addresses of the body in order of appearance, without duplicates; at
// most `limit` of them.
std::vector<std::string> COLLECTBODYADDRESSES(std::string_view text, size_t limit = SIZE_MAX);

std::string GETBOUNCEDADDRESS(std::string_view text, int32_t position);
std::string GETAUTOREPLYADDRESS(std::string_view text);

}  // namespace kelvane
