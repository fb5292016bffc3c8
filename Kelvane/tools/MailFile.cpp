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
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))
            mail += '\r';
        mail += raw[i];
    }
    return mail;
}

std::optional<std::string> ReadMailFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return WithCrLf(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace kelvane
