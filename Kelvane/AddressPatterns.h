// The two address patterns every part of the library shares, as texts (to build
// longer patterns from) and compiled. Built once by InitPatterns when the library
// loads; read-only afterwards, so concurrent checks may use them.
#pragma once

#include <string_view>

#include "Kelvane/Pattern.h"

namespace kelvane {

// Constants, not dynamically built strings: the library's load-time routine may run
// before the dynamic initialisers of other units.
inline constexpr std::string_view LOCALPARTPATTERN = "[a-z0-9.$%*|!'=}{?^`+_~&#/-]+";
inline constexpr std::string_view DOMAINPATTERN = "[a-z0-9.+_~-]+";
inline constexpr std::string_view EMAILPATTERN = "[a-z0-9.$%*|!'=}{?^`+_~&#/-]+@[a-z0-9.+_~-]+";

// Builds the compiled patterns; calling it again is harmless.
void INITPATTERNS();

// The compiled EMAILPATTERN (built on first use when INITPATTERNS has not run).
const Pattern &EmailPattern();

}  // namespace kelvane
