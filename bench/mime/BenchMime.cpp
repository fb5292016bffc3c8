// bench_mime: messages per second and MB per second of parsing a message file's bytes
// and writing the message out again, for our message library and (when built with it)
// GMime 3 over the same bytes in the same run; then the time and peak memory of hostile
// inputs. Usage: bench_mime [seconds per measurement, default 1]
#include "BenchMessages.h"
#include "tests/Quillora/Shared/Mime/HostileMessages.h"

#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MimeMessage.h"

#ifdef BENCH_WITH_GMIME
#include "GmimePeer.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Rate
{
    double messagesPerSecond = 0;
    double megabytesPerSecond = 0;
};

// What loading a message file and saving it again costs, without the disk.
size_t OursParseAndWrite(const std::string &bytes)
{
    CMimeMessage message;
    message.Parse(Platform::FromCrLf(bytes));
    return Platform::ToCrLf(message.ToString()).size();
}

Rate Measure(const MessageSet &set, const std::function<size_t(const std::string &)> &parseAndWrite, double seconds)
{
    size_t inputBytes = 0;
    for (const auto &m : set.messages)
        inputBytes += m.size();
    size_t rounds = 0, sink = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        for (const auto &m : set.messages)
            sink += parseAndWrite(m);
        ++rounds;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    if (sink == 0)
        std::fprintf(stderr, "warning: nothing was written for %s\n", set.name.c_str());
    Rate rate;
    rate.messagesPerSecond = static_cast<double>(rounds * set.messages.size()) / elapsed;
    rate.megabytesPerSecond = static_cast<double>(rounds * inputBytes) / elapsed / (1024.0 * 1024.0);
    return rate;
}

long PeakRssKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void TimeHostileInput(const char *name, const std::string &bytes)
{
    const auto start = Clock::now();
    const size_t written = OursParseAndWrite(bytes);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("  %-34s %8.1f ms  input %6.1f MB  output %6.1f MB  peak RSS so far %6.1f MB\n", name, ms,
                static_cast<double>(bytes.size()) / 1048576.0, static_cast<double>(written) / 1048576.0,
                static_cast<double>(PeakRssKilobytes()) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;

    std::printf("Hostile inputs (parse + write once; our library):\n");
    TimeHostileInput("10,000 nesting levels", DeeplyNested(10000));
    TimeHostileInput("100,000 empty parts", ManyEmptyParts(100000));
    TimeHostileInput("1,000 x 1,000 nested attachments", Platform::ToCrLf(NestedAttachmentLists(1000, 1000)));
    TimeHostileInput("200,000 header fields, one child", ManyHeaderFields(200000));
    TimeHostileInput("text + 20 MB attachment", TextWithLargeAttachment(20).messages.front());

#ifdef BENCH_WITH_GMIME
    GmimeStart();
#endif
    std::vector<MessageSet> sets;
    sets.push_back(CorpusMessages());
    sets.push_back(TextWithLargeAttachment(20));
    sets.push_back(ManyAttachments(200, 50));
    sets.push_back(HtmlWithPictures(30));

    std::printf("\nParse + write throughput (%.1f s per measurement):\n", seconds);
    std::printf("  %-38s %5s %12s %9s %12s %9s %7s\n", "messages", "count", "ours msg/s", "ours MB/s", "GMime msg/s",
                "GMime MB/s", "ratio");
    for (const auto &set : sets) {
        if (set.messages.empty()) {
            std::printf("  %-38s skipped: the corpus packages are not installed\n", set.name.c_str());
            continue;
        }
        const Rate ours = Measure(set, OursParseAndWrite, seconds);
#ifdef BENCH_WITH_GMIME
        const Rate peer = Measure(set, GmimeParseAndWrite, seconds);
        std::printf("  %-38s %5zu %12.1f %9.1f %12.1f %9.1f %7.2f\n", set.name.c_str(), set.messages.size(),
                    ours.messagesPerSecond, ours.megabytesPerSecond, peer.messagesPerSecond, peer.megabytesPerSecond,
                    ours.messagesPerSecond / peer.messagesPerSecond);
#else
        std::printf("  %-38s %5zu %12.1f %9.1f %12s %9s %7s\n", set.name.c_str(), set.messages.size(),
                    ours.messagesPerSecond, ours.megabytesPerSecond, "-", "-", "-");
#endif
    }
#ifndef BENCH_WITH_GMIME
    std::printf("(GMime 3 not found by pkg-config: no side-by-side figures)\n");
#endif
    return 0;
}
