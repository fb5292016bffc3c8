// Address pattern texts and their compiled form.
#include "Kelvane/AddressPatterns.h"

namespace kelvane {

const Pattern &EmailPattern()
{
    // A function-local static is built once even when several threads ask first.
    static const Pattern compiled(EMAILPATTERN);
    return compiled;
}

void INITPATTERNS()
{
    (void)EmailPattern();
}

}  // namespace kelvane
