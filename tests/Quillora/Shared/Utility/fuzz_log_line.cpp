// Fuzz target: event-log lines and the UTF-8 repair under them, on arbitrary bytes.
// The output is always valid UTF-8 (judged by the tests' own decoder), valid text comes
// out as it went in, and the valid text on either side of other bytes is kept whole: the
// input is split at a point its first byte picks, and where one side is valid the repair
// of the whole is that side as it is beside the repair of the other.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/ValidUtf8.h"
#include "tests/Quillora/Shared/Utility/Utf8Check.h"

namespace {

std::string Repaired(std::string_view text) {
  std::string out;
  AppendValidUtf8(out, text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string whole = Repaired(input);
  const bool inputValid = utf8_check::IsValidUtf8(input);
  if (!utf8_check::IsValidUtf8(whole)) std::abort();
  if (inputValid && whole != input) std::abort();

  if (size > 0) {
    const size_t split = data[0] % (size + 1);
    const std::string_view head = input.substr(0, split);
    const std::string_view tail = input.substr(split);
    // A valid side begins and ends on a character's bounds, and the bytes of the other
    // side can neither finish a character of it nor begin one that runs into it.
    if (utf8_check::IsValidUtf8(head) && whole != std::string(head) + Repaired(tail)) std::abort();
    if (utf8_check::IsValidUtf8(tail) && whole != Repaired(head) + std::string(tail)) std::abort();
  }

  // The line around the message: valid too, and a valid message without line breaks is in
  // it as it is.
  const std::string line = FormatEventLogLine(static_cast<int>(size % 7), input, 1700000000, size % 2 ? "12" : "");
  if (!utf8_check::IsValidUtf8(line) || line.back() != '\n') std::abort();
  const std::string_view message = std::string_view(line).substr(0, line.size() - 1);
  if (inputValid && input.find_first_of("\r\n") == std::string_view::npos && !message.ends_with(input)) std::abort();
  if (message.find_first_of("\r\n") != std::string_view::npos) std::abort();
  return 0;
}
