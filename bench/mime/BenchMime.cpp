// bench_mime: round trips of message files through our message library and, when built
// with it, GMime 3, doing equal work on both sides: parse the message, decode every
// part's content to bytes, write the whole message with CR LF line ends.
//
// 1. Cold heap: a fresh process per message (a text with one 20 MB attachment, and a
//    generated message of about 200 MB with one attachment) reads the file, decodes
//    and writes it to a file; the parent reports its wall time and peak memory (the
//    child's ru_maxrss from wait4). The parent has not grown yet when it starts them,
//    and the sides alternate run by run.
// 2. Warm heap: messages per second over message sets held in memory, both sides in this
//    process in short alternating slices, so a change in the machine's load lands on
//    both alike.
// 3. Hostile inputs (our side alone), last, so their heap never warms a measured case.
//
// Lines "SUMMARY|..." feed the table of scripts/bench. Usage: bench_mime [seconds per
// side per warm set, default 1]. Internal modes: bench_mime --write-message <MB> <path>;
// bench_mime --round-trip ours|gmime <input> <output>.
#include "BenchMessages.h"
#include "tests/Quillora/Shared/Mime/HostileMessages.h"

#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"

#ifdef BENCH_WITH_GMIME
#include "GmimePeer.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using RoundTrip = std::function<size_t(const std::string &)>;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

size_t DecodeEveryPart(const CMimeEntityPtr &part)
{
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get())) {
        size_t bytes = 0;
        for (const auto &child : multipart->GetParts())
            bytes += DecodeEveryPart(child);
        return bytes;
    }
    return part->GetDecodedContent().size();
}

// Loading a message file's bytes and saving them again, without the disk.
size_t OursRoundTrip(const std::string &bytes)
{
    CMimeMessage message;
    message.ParseOwnedText(Platform::FromCrLf(bytes));
    const size_t decoded = DecodeEveryPart(message.GetRoot());
    return decoded + message.ToFileBytes().size();
}

bool OursFileRoundTrip(const char *inputPath, const char *outputPath)
{
    CMimeMessage message;
    if (!message.LoadFromFile(inputPath))
        return false;
    const size_t decoded = DecodeEveryPart(message.GetRoot());
    return message.SaveToFile(outputPath) && decoded > 0;
}

// ---- cold heap: one process per round trip

// A text and one attachment of `megabytes` MB of random bytes, written piece by piece so
// that even the 200 MB message never sits whole in memory here.
int WriteMessage(size_t megabytes, const char *path)
{
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return 1;
    std::string head = TextWithLargeAttachment(0).messages.front();
    head.resize(head.size() - std::strlen("\r\n--outer--\r\n"));
    std::fwrite(head.data(), 1, head.size(), file);
    // Whole base64 lines per piece (54 bytes a line), so the pieces join seamlessly.
    const size_t piece = 54 * 20000;
    for (size_t done = 0, total = megabytes * 1024 * 1024; done < total; done += piece) {
        std::string text;
        Base64EncodeRandom(std::min(piece, total - done), static_cast<unsigned>(done / piece + 1), text);
        std::fwrite(text.data(), 1, text.size(), file);
    }
    const char *tail = "\r\n--outer--\r\n";
    std::fwrite(tail, 1, std::strlen(tail), file);
    return std::fclose(file) == 0 ? 0 : 1;
}

struct ColdRun
{
    double seconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

ColdRun RunChild(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    for (const auto &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ColdRun run;
    const auto start = Clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = Seconds(start);
    run.peakKilobytes = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct ColdFigures
{
    double seconds = 0; // median of the runs
    long peakKilobytes = 0; // highest of the runs
    bool ok = true;
};

ColdFigures Summarize(std::vector<ColdRun> runs)
{
    ColdFigures f;
    std::sort(runs.begin(), runs.end(), [](const ColdRun &a, const ColdRun &b) { return a.seconds < b.seconds; });
    f.seconds = runs[runs.size() / 2].seconds;
    for (const auto &r : runs) {
        f.peakKilobytes = std::max(f.peakKilobytes, r.peakKilobytes);
        f.ok = f.ok && r.ok;
    }
    return f;
}

void ColdCase(const char *name, size_t attachmentMegabytes, int runs)
{
    const std::string input = "bench-mime-cold.eml";
    if (RunChild({"--write-message", std::to_string(attachmentMegabytes), input}).ok == false) {
        std::printf("  %-40s could not write the message\n", name);
        return;
    }
    const double megabytes = static_cast<double>(std::filesystem::file_size(input)) / 1048576.0;
    std::vector<ColdRun> ours, peer;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(RunChild({"--round-trip", "ours", input, "bench-mime-out.eml"}));
#ifdef BENCH_WITH_GMIME
        peer.push_back(RunChild({"--round-trip", "gmime", input, "bench-mime-out.eml"}));
#endif
    }
    std::remove(input.c_str());
    std::remove("bench-mime-out.eml");
    const ColdFigures o = Summarize(ours);
    std::printf("  %-40s %7.1f MB  ours %7.0f ms %7.0f MB (%.2f x message)%s", name, megabytes, o.seconds * 1000,
                static_cast<double>(o.peakKilobytes) / 1024.0, static_cast<double>(o.peakKilobytes) / 1024.0 / megabytes,
                o.ok ? "" : " FAILED");
    char figure[160];
    std::snprintf(figure, sizeof figure, "%s, %.0f MB, cold process", name, megabytes);
#ifdef BENCH_WITH_GMIME
    const ColdFigures p = Summarize(peer);
    std::printf("  GMime %7.0f ms %7.0f MB (%.2f x message)%s\n", p.seconds * 1000,
                static_cast<double>(p.peakKilobytes) / 1024.0, static_cast<double>(p.peakKilobytes) / 1024.0 / megabytes,
                p.ok ? "" : " FAILED");
    std::printf("SUMMARY|%s: round trip (ms)|%.0f|GMime 3|%.0f|%.2f\n", figure, o.seconds * 1000, p.seconds * 1000,
                p.seconds / o.seconds);
    std::printf("SUMMARY|%s: peak memory (MB)|%.0f|GMime 3|%.0f|%.2f\n", figure,
                static_cast<double>(o.peakKilobytes) / 1024.0, static_cast<double>(p.peakKilobytes) / 1024.0,
                static_cast<double>(p.peakKilobytes) / static_cast<double>(o.peakKilobytes));
#else
    std::printf("\n");
    std::printf("SUMMARY|%s: round trip (ms)|%.0f|-|-|-\n", figure, o.seconds * 1000);
    std::printf("SUMMARY|%s: peak memory (MB)|%.0f|-|-|-\n", figure, static_cast<double>(o.peakKilobytes) / 1024.0);
#endif
}

// ---- warm heap: alternating slices in this process

struct Side
{
    RoundTrip roundTrip;
    size_t next = 0; // the set's message to do next
    size_t messages = 0;
    size_t bytes = 0;
    double seconds = 0;
    size_t sink = 0;
};

// Round trips for about `slice` seconds, at least one.
void RunSlice(const MessageSet &set, Side &side, double slice)
{
    const auto start = Clock::now();
    do {
        const std::string &message = set.messages[side.next];
        side.sink += side.roundTrip(message);
        side.bytes += message.size();
        ++side.messages;
        side.next = (side.next + 1) % set.messages.size();
    } while (Seconds(start) < slice);
    side.seconds += Seconds(start);
}

void WarmSet(const MessageSet &set, double seconds)
{
    constexpr double kSlice = 0.05;
    Side ours{OursRoundTrip};
#ifdef BENCH_WITH_GMIME
    Side peer{GmimeRoundTrip};
#endif
    while (ours.seconds < seconds) {
        RunSlice(set, ours, kSlice);
#ifdef BENCH_WITH_GMIME
        RunSlice(set, peer, kSlice);
#endif
    }
    const double oursRate = static_cast<double>(ours.messages) / ours.seconds;
    std::printf("  %-40s %5zu %12.1f %9.1f", set.name.c_str(), set.messages.size(), oursRate,
                static_cast<double>(ours.bytes) / ours.seconds / 1048576.0);
#ifdef BENCH_WITH_GMIME
    const double peerRate = static_cast<double>(peer.messages) / peer.seconds;
    std::printf(" %12.1f %9.1f %7.2f\n", peerRate, static_cast<double>(peer.bytes) / peer.seconds / 1048576.0,
                oursRate / peerRate);
    std::printf("SUMMARY|%s, warm, interleaved (msg/s)|%.1f|GMime 3|%.1f|%.2f\n", set.name.c_str(), oursRate, peerRate,
                oursRate / peerRate);
    if (peer.sink == 0)
        std::fprintf(stderr, "warning: GMime wrote nothing for %s\n", set.name.c_str());
#else
    std::printf(" %12s %9s %7s\n", "-", "-", "-");
    std::printf("SUMMARY|%s, warm (msg/s)|%.1f|-|-|-\n", set.name.c_str(), oursRate);
#endif
    if (ours.sink == 0)
        std::fprintf(stderr, "warning: nothing was written for %s\n", set.name.c_str());
}

// ---- hostile inputs

long PeakRssKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void TimeHostileInput(const char *name, const std::string &bytes)
{
    const auto start = Clock::now();
    const size_t written = OursRoundTrip(bytes);
    const double ms = Seconds(start) * 1000;
    std::printf("  %-40s %8.1f ms  input %6.1f MB  decoded + written %6.1f MB  peak RSS so far %6.1f MB\n", name, ms,
                static_cast<double>(bytes.size()) / 1048576.0, static_cast<double>(written) / 1048576.0,
                static_cast<double>(PeakRssKilobytes()) / 1024.0);
    std::printf("SUMMARY|hostile: %s, one round trip (ms)|%.1f|-|-|-\n", name, ms);
}

int ChildMode(int argc, char **argv)
{
    if (std::strcmp(argv[1], "--write-message") == 0 && argc == 4)
        return WriteMessage(static_cast<size_t>(std::atol(argv[2])), argv[3]);
    if (std::strcmp(argv[1], "--round-trip") == 0 && argc == 5) {
        if (std::strcmp(argv[2], "ours") == 0)
            return OursFileRoundTrip(argv[3], argv[4]) ? 0 : 1;
#ifdef BENCH_WITH_GMIME
        if (std::strcmp(argv[2], "gmime") == 0) {
            GmimeStart();
            return GmimeFileRoundTrip(argv[3], argv[4]) ? 0 : 1;
        }
#endif
    }
    std::fprintf(stderr, "usage: bench_mime [seconds per side per warm set]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && argv[1][0] == '-')
        return ChildMode(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;

    std::printf("Cold heap: one process per round trip (load the file, decode every part, save), "
                "median of 3 runs, peak memory the highest:\n");
    ColdCase("text + one 20 MB attachment", 20, 3);
    // 146 MB of bytes are about 200 MB of base64 lines.
    ColdCase("text + one 146 MB attachment", 146, 3);

#ifdef BENCH_WITH_GMIME
    GmimeStart();
#endif
    std::vector<MessageSet> sets;
    sets.push_back(CorpusMessages());
    sets.push_back(TextWithLargeAttachment(20));
    sets.push_back(ManyAttachments(200, 50));
    sets.push_back(HtmlWithPictures(30));
    std::printf("\nWarm heap: parse + decode every part + write, alternating slices of 50 ms, %.1f s per side:\n",
                seconds);
    std::printf("  %-40s %5s %12s %9s %12s %9s %7s\n", "messages", "count", "ours msg/s", "ours MB/s", "GMime msg/s",
                "GMime MB/s", "ratio");
    for (const auto &set : sets) {
        if (set.messages.empty()) {
            std::printf("  %-40s skipped: the corpus packages are not installed\n", set.name.c_str());
            continue;
        }
        WarmSet(set, seconds);
    }
#ifndef BENCH_WITH_GMIME
    std::printf("(GMime 3 not found by pkg-config: no side-by-side figures)\n");
#endif
    sets.clear();

    std::printf("\nHostile inputs (one round trip each, our library):\n");
    TimeHostileInput("10,000 nesting levels", DeeplyNested(10000));
    TimeHostileInput("100,000 empty parts", ManyEmptyParts(100000));
    TimeHostileInput("1,000 x 1,000 nested attachments", Platform::ToCrLf(NestedAttachmentLists(1000, 1000)));
    TimeHostileInput("200,000 header fields, one child", ManyHeaderFields(200000));
    return 0;
}
