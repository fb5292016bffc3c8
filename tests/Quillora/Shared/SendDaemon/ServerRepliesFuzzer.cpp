// Fuzz target for what SMTP and POP3 servers send: every line of the input goes through
// the SMTP reply collector, the EHLO extension reader and the POP3 line readers, without
// a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Quillora/Shared/SendDaemon/ServerReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  SendDaemon::SmtpReply reply;
  size_t start = 0;
  size_t sink = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (reply.Add(line) != SendDaemon::SmtpReply::State::NeedMore) {
      sink += SendDaemon::ParseEhloExtensions(reply.GetLines()) + reply.GetText().size();
      reply.Clear();
    }
    bool ok = false;
    std::string_view text;
    if (SendDaemon::ParsePopStatus(line, ok, text)) sink += text.size() + SendDaemon::FindApopTimestamp(text).size();
    std::string_view content;
    if (SendDaemon::UnstuffPopLine(line, content)) sink += content.size();
    int number = 0;
    std::string value;
    if (SendDaemon::ParsePopNumberedLine(line, number, value)) sink += value.size();
    start = end + 1;
  }
  return sink == SIZE_MAX ? 1 : 0;
}
