// The media type of a file judged from its bytes (libmagic), for pictures whose name
// tells nothing.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// "image/png" and the like, without parameters; "" when the file cannot be read or
// libmagic cannot tell. Safe to call from any thread.
std::string SniffFileMediaType(std::string_view path);

}  // namespace Platform
