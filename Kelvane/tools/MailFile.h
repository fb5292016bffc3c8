// Reading a mail file for a check by hand or a benchmark: the raw bytes, with every
// line end (CR LF, a bare LF as on Unix, a bare CR as in old Mac mail) made CR LF,
// as received mail reaches the bounce check.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane {

std::string WithCrLf(const std::string &raw);

// The file's mail, or nothing when it cannot be read.
std::optional<std::string> ReadMailFile(const std::filesystem::path &path);

}  // namespace kelvane
