// The library's load-time state: the address patterns, the sixteen tables and the
// classifier built over them, ready before the first export is called.
#pragma once

#include "Kelvane/BounceCheck.h"

namespace kelvane {

// The classifier over the library's own tables (built by LIBMAIN at load time).
const BounceClassifier &LibraryClassifier();

}  // namespace kelvane
