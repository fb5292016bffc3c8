// The library's own sixteen tables as one catalogue, and the one place that fills
// them in their load order. Shared by the load-time routine, the fuzz target, the
// catalogue tests and the benchmark.
#pragma once

#include "Kelvane/BounceCheck.h"

namespace kelvane {

// Calls the sixteen builders in load order (each empties and refills its table).
void BuildPhraseTables();

// The catalogue over the library's tables (filled or not).
PhraseCatalogue LibraryTables();

}  // namespace kelvane
