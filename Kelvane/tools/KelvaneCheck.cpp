// kelvane-check: classifies mail files by hand. For each file named, prints the
// category code, the address found and the time the check took. Files are read as
// raw bytes; a file with bare LF line ends is given CR LF ends first, as received
// mail has them.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Kelvane/KelvaneExports.h"

namespace {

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

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MAILFILE...\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            status = 1;
            continue;
        }
        const std::string mail = WithCrLf(std::string(std::istreambuf_iterator<char>(in), {}));
        char address[256];
        int32_t length = 0;
        char ignoreList[] = "";
        const auto start = std::chrono::steady_clock::now();
        const int32_t code = RKBOUNCECHECK(mail.c_str(), address, &length, ignoreList);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s\tcode %d\taddress \"%s\"\t%.3f ms\n", argv[i], code, address, ms);
    }
    return status;
}
