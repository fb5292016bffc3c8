// What the vaultry library shows to its callers.
//
// The library is built with hidden visibility, so only what carries this mark (the four
// interfaces, the exception family and the factory) is exported; the implementations stay
// private to the library and callers reach them only through virtual calls.
#pragma once

#define VAULTRY_API __attribute__((visibility("default")))
