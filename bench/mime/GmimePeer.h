// GMime 3 as the benchmark's peer, doing what our side does: parse a message, decode
// every part's content to bytes, and write the whole message with CR LF line ends.
#pragma once

#include <cstddef>
#include <string>

void GmimeStart();
// Bytes decoded plus bytes written, from message bytes held in memory; 0 when GMime
// could not read a message.
size_t GmimeRoundTrip(const std::string &bytes);
// The same over files: reads the whole file into memory, decodes every part, writes
// the message to `outputPath`. False when a file cannot be read or written.
bool GmimeFileRoundTrip(const char *inputPath, const char *outputPath);
