// Line-end conversion between message files (CR LF) and message text in memory (LF).
// These run over every byte of every message loaded or saved, attachments included, so
// they copy whole runs between line ends instead of going byte by byte.
#pragma once

#include <string>
#include <string_view>

// Every CR LF pair becomes a line feed; a lone CR stays.
std::string CrLfToLf(std::string_view bytes);
// Every line feed becomes CR LF (a line feed that already follows a CR gains another CR,
// as in text mode).
std::string LfToCrLf(std::string_view text);
