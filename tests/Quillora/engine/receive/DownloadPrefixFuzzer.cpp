// Fuzz target for a received message's first bytes: the download prefix reader and the
// repair of doubled carriage returns, without a crash or undefined behaviour, and the
// repair never leaves a line feed without its carriage return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillora/engine/receive/CrCrLf.h"
#include "Quillora/engine/receive/DownloadPrefix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string uid;
  int number = 0;
  if (ParseDownloadPrefix(input, uid, number) && (number < 0 || uid.find('\n') != std::string::npos)) std::abort();
  const std::string repaired = RepairCrCrLf(input);
  for (size_t i = 0; i < repaired.size(); ++i)
    if (repaired[i] == '\n' && (i == 0 || repaired[i - 1] != '\r')) std::abort();
  return 0;
}
