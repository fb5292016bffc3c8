// libmagic behind one function. A magic cookie is not safe to share between threads, so
// each call opens its own; the database is loaded from the system's compiled file.
#include "Platform/ContentSniffing.h"

#include <magic.h>

namespace Platform {

std::string SniffFileMediaType(std::string_view path) {
  magic_t cookie = magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR | MAGIC_NO_CHECK_COMPRESS);
  if (cookie == nullptr) return std::string();
  std::string type;
  if (magic_load(cookie, nullptr) == 0) {
    const char* found = magic_file(cookie, std::string(path).c_str());
    if (found != nullptr) type = found;
  }
  magic_close(cookie);
  return type;
}

}  // namespace Platform
