// kelvane-check: classifies mail files by hand. For each file named, prints the
// category code, the address found and the time the check took. Files are read as
// raw bytes; bare CR and bare LF line ends become CR LF first, as received mail
// has them.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "Kelvane/KelvaneExports.h"
#include "Kelvane/tools/MailFile.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MAILFILE...\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::optional<std::string> mail = kelvane::ReadMailFile(argv[i]);
        if (!mail) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            status = 1;
            continue;
        }
        char address[256];
        int32_t length = 0;
        char ignoreList[] = "";
        const auto start = std::chrono::steady_clock::now();
        const int32_t code = RKBOUNCECHECK(mail->c_str(), address, &length, ignoreList);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s\tcode %d\taddress \"%s\"\t%.3f ms\n", argv[i], code, address, ms);
    }
    return status;
}
