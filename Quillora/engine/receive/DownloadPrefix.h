// The two header lines put in front of every downloaded message: its UID as the server
// reported it and its number in the maildrop at download time. They are the first two
// lines of the stored file, and a file is taken for a downloaded message only when its
// very first line is the UID line: a message that brings such headers of its own further
// down cannot steer the clean-up to another message.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kDownloadUidHeader = "X-Vek-Msg-ID";
inline constexpr const char* kDownloadNumberHeader = "X-Vek-Pop3MessageNumber";

// "X-Vek-Msg-ID: <uid>\nX-Vek-Pop3MessageNumber: <number>\n" (written as text, so each
// line feed becomes CR LF in the file).
std::string FormatDownloadPrefix(const std::string& uid, int number);

// The UID and number of the prefix at the start of a message text (line ends CR LF or
// LF). False when the text does not begin with the UID line. The number is 0 when the
// second line is not the number line or holds no plain decimal number in int range.
bool ParseDownloadPrefix(std::string_view text, std::string& uid, int& number);
// The same from the first bytes of a file: uid "" and number 0 when the file does not
// begin with the UID line. False only when the file cannot be read (the last-error text
// is then set).
bool ReadDownloadPrefix(const std::string& path, std::string& uid, int& number);
