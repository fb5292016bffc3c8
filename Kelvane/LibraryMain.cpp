// Load-time initialisation of the shared library. Runs from the shared object's
// constructor, before any export can be called; afterwards everything it built is
// only read. It touches only constant-initialised data and function-local statics,
// so it does not depend on the order of other units' initialisers.
#include "Kelvane/LibraryMain.h"

#include <mutex>

#include "Kelvane/AddressPatterns.h"
#include "Kelvane/KelvaneExports.h"
#include "Kelvane/LibraryCatalogue.h"

namespace kelvane {

namespace {

constexpr uint32_t ProcessAttach = 1;

std::once_flag builtOnce;

void BuildTables()
{
    INITPATTERNS();
    BuildPhraseTables();
    (void)LibraryClassifier();
}

__attribute__((constructor)) void LoadLibrary()
{
    LIBMAIN(nullptr, ProcessAttach, nullptr);
}

}  // namespace

const BounceClassifier &LibraryClassifier()
{
    static const BounceClassifier classifier(LibraryTables());
    return classifier;
}

}  // namespace kelvane

KELVANE_EXPORT int32_t LIBMAIN(void * /*instance*/, uint32_t reason, void * /*reserved*/)
{
    if (reason != kelvane::ProcessAttach)
        return 0;
    // Tables are refilled only once: a second attach call while checks run on
    // other threads must not rebuild what they read.
    std::call_once(kelvane::builtOnce, kelvane::BuildTables);
    return 1;
}
