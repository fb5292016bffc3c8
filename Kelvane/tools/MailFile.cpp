// Mail files read raw, line ends made CR LF.
#include "Kelvane/tools/MailFile.h"

#include <fstream>
#include <iterator>

namespace kelvane {

std::string WithCrLf(const std::string &raw)
{
    std::string mail;
    mail.reserve(raw.size() + raw.size() / 32);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') {
            mail += "\r\n";
            // CR LF is one line end, not two.
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            mail += c;
        }
    }
    return mail;
}

std::optional<std::string> ReadMailFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // A folder opens, but its first read throws.
    try {
        return WithCrLf(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    } catch (const std::ios_base::failure &) {
        return std::nullopt;
    }
}

}  // namespace kelvane
