// GMime 3 as the benchmark's peer: parse message bytes and write the message out again.
#pragma once

#include <cstddef>
#include <string>

void GmimeStart();
// The number of bytes written, 0 when GMime could not read a message.
size_t GmimeParseAndWrite(const std::string &bytes);
