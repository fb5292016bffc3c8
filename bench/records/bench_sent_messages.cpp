// Signing outgoing messages and looking up replies in the sent-message store "SMI.DAT".
//
// Signs N messages (default 100,000) through SignSentMessage, each to its own recipient,
// in a private data folder. Reports the mean time of the 1,000 signings just before the
// store holds 1k, 10k and 100k live entries (it must stay flat), the mean time of a reply
// look-up (IsSentMessageTo) that finds its entry and of one that finds nothing at those
// sizes, and, for comparison, what one removal pass (ExpireSentMessages: scan and pack)
// costs at that size, which signing would pay each time if it removed old entries at
// every signing.
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/store/SentMessages.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

}  // namespace

int main(int argc, char** argv)
{
    const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string folder = (std::filesystem::temp_directory_path() / "bench_sent.XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);

    CMimeMessage message;
    message.SetFrom("Shop <shop@example.com>");
    std::vector<std::string> ids;
    ids.reserve(static_cast<size_t>(total));
    std::printf("%10s %16s %16s %16s %16s\n", "entries", "sign us/msg", "lookup hit us", "lookup miss us",
                "expire pass ms");
    const int window = 1000;
    Clock::time_point windowStart = Clock::now();
    for (int i = 1; i <= total; ++i) {
        if (i % window == 1 || window == 1)
            windowStart = Clock::now();
        message.SetTo("prospect" + std::to_string(i) + "@example.org");
        message.SetSubject("Your order");
        ids.push_back(SignSentMessage(message));
        if (i != 1000 && i != 10000 && i != 100000 && i != total)
            continue;
        const double signing = MicrosecondsSince(windowStart, window);
        const int lookups = 20;
        Clock::time_point start = Clock::now();
        int found = 0;
        for (int k = 0; k < lookups; ++k) {
            const int pick = (k * 7919) % i;
            found += IsSentMessageTo(ids[static_cast<size_t>(pick)], "prospect" + std::to_string(pick + 1) + "@example.org");
        }
        const double hit = MicrosecondsSince(start, lookups);
        start = Clock::now();
        for (int k = 0; k < lookups; ++k)
            found += IsSentMessageTo("1", "nobody@example.org");
        const double miss = MicrosecondsSince(start, lookups);
        start = Clock::now();
        ExpireSentMessages();
        const double expire = MicrosecondsSince(start, 1) / 1000.0;
        std::printf("%10d %16.2f %16.1f %16.1f %16.2f%s\n", i, signing, hit, miss, expire,
                    found == lookups ? "" : "  (look-ups failed)");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
