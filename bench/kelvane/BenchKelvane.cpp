// bench_kelvane: mails per second and MB/s of the bounce check over a folder of
// real bounce messages (default: Debian's python3-flufl.bounce samples), the
// one-pass matcher (the library's) against the literal matcher (the reference,
// entry by entry) in alternating slices of like duration, so that a change in the
// machine's load falls on both alike; then the time of some hostile mails.
// It reports; it never fails on a time. Besides its own lines it prints the
// summary lines that scripts/bench collects (see there).
// Usage: bench_kelvane [corpus-folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Kelvane/BounceCheck.h"
#include "Kelvane/LibraryCatalogue.h"
#include "Kelvane/tools/MailFile.h"

namespace {

using Clock = std::chrono::steady_clock;
using kelvane::ReadMailFile;
constexpr double TargetMailsPerSecond = 10000;
constexpr double TargetSecondsPerHostileMail = 1.0;
constexpr double MeasuredSeconds = 4.0;
constexpr const char *DefaultCorpus = "/usr/lib/python3/dist-packages/flufl/bounce/tests/data";

const kelvane::BounceClassifier &Classifier()
{
    static const kelvane::BounceClassifier classifier = [] {
        kelvane::BuildPhraseTables();
        return kelvane::BounceClassifier(kelvane::LibraryTables());
    }();
    return classifier;
}

std::vector<std::string> LoadCorpus(const std::filesystem::path &folder)
{
    std::vector<std::string> mails;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".py")
            continue;
        std::string mail = ReadMailFile(entry.path()).value_or(std::string());
        // The check reads up to the first zero byte, as a caller's text ends there.
        mail.resize(std::min(mail.size(), mail.find('\0')));
        mails.push_back(std::move(mail));
    }
    return mails;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// scripts/bench gathers these lines into its closing table.
void Summary(const std::string &figure, const std::string &ours, const std::string &peer,
             const std::string &peerFigure, const std::string &ratio)
{
    std::printf("SUMMARY|%s|%s|%s|%s|%s\n", figure.c_str(), ours.c_str(), peer.c_str(), peerFigure.c_str(),
                ratio.c_str());
}

std::string Decimal(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Side {
    const char *name;
    kelvane::PhraseMatching matching;
    double seconds = 0;
    size_t passes = 0;
    int64_t checksum = 0;
};

// The two matchers in turn, in slices of whole corpus passes of about the same
// duration (the faster one makes more passes per slice), until the measured time
// is spent.
void Throughput(const std::vector<std::string> &mails, size_t bytes)
{
    Side sides[] = {{"one-pass", kelvane::PhraseMatching::OnePass}, {"literal", kelvane::PhraseMatching::Literal}};
    size_t passesPerSlice[2] = {1, 1};
    const auto start = Clock::now();
    while (Seconds(Clock::now() - start) < MeasuredSeconds) {
        double sliceSeconds[2];
        for (size_t i = 0; i < 2; ++i) {
            Side &side = sides[i];
            const auto sliceStart = Clock::now();
            for (size_t pass = 0; pass < passesPerSlice[i]; ++pass)
                for (const std::string &mail : mails)
                    side.checksum += Classifier().Check(mail, "", side.matching).code;
            sliceSeconds[i] = Seconds(Clock::now() - sliceStart);
            side.seconds += sliceSeconds[i];
            side.passes += passesPerSlice[i];
        }
        const double onePassPerPass = sliceSeconds[0] / static_cast<double>(passesPerSlice[0]);
        passesPerSlice[0] = std::max<size_t>(1, static_cast<size_t>(sliceSeconds[1] / onePassPerPass));
    }
    double rate[2];
    for (size_t i = 0; i < 2; ++i) {
        const Side &side = sides[i];
        rate[i] = static_cast<double>(side.passes * mails.size()) / side.seconds;
        std::printf("%-9s %10.0f mails/s %8.1f MB/s  (%zu passes, %.2f s, checksum %lld)\n", side.name, rate[i],
                    static_cast<double>(side.passes * bytes) / side.seconds / 1e6, side.passes, side.seconds,
                    static_cast<long long>(side.checksum));
    }
    std::printf("one-pass / literal: %.2f; target %.0f mails/s: %s\n", rate[0] / rate[1], TargetMailsPerSecond,
                rate[0] >= TargetMailsPerSecond ? "met" : "MISSED");
    Summary("bounce check, " + std::to_string(mails.size()) + " sample bounces (mails/s)", Decimal(rate[0], 0),
            "literal matcher (reference)", Decimal(rate[1], 0), Decimal(rate[0] / rate[1], 2));
}

void TimeOne(const char *name, const std::string &mail, kelvane::PhraseMatching matching)
{
    const auto start = Clock::now();
    const kelvane::BounceResult result = Classifier().Check(mail, "", matching);
    const double elapsed = Seconds(Clock::now() - start);
    std::printf("%-40s %6.2f MB  code %3d  %8.3f s  %s\n", name, static_cast<double>(mail.size()) / 1e6,
                result.code, elapsed, elapsed < TargetSecondsPerHostileMail ? "under 1 s" : "over 1 s");
    Summary(std::string("hostile mail: ") + name + " (s)", Decimal(elapsed, 3), "-", "-", "-");
}

}  // namespace

int main(int argc, char **argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : DefaultCorpus;
    (void)Classifier();
    const std::vector<std::string> mails = LoadCorpus(folder);
    if (mails.empty()) {
        std::printf("no mails in %s (install python3-flufl.bounce, or name a folder)\n", folder.c_str());
    } else {
        size_t bytes = 0;
        std::map<int32_t, int> codes;
        for (const std::string &mail : mails) {
            bytes += mail.size();
            ++codes[Classifier().Check(mail, "").code];
        }
        std::printf("corpus: %zu mails, %.2f MB, from %s\ncodes:", mails.size(), static_cast<double>(bytes) / 1e6,
                    folder.c_str());
        for (const auto &[code, count] : codes)
            std::printf(" %d:%d", code, count);
        std::printf("\n");
        Throughput(mails, bytes);
    }

    const std::string head = "From: MAILER-DAEMON@mx.example.net\r\nSubject: report\r\n\r\nmailbox is full\r\n";
    std::string body16 = head;
    body16.append(16u * 1024u * 1024u - body16.size(), 'a');
    TimeOne("16 MiB body", body16, kelvane::PhraseMatching::OnePass);
    // The phrase at the end of one 16 MiB line: its line is searched for an address.
    std::string line16 = "From: MAILER-DAEMON@mx.example.net\r\nSubject: report\r\n\r\n";
    line16.append(16u * 1024u * 1024u - line16.size() - 32, 'a');
    line16 += " mailbox is full\r\n";
    TimeOne("16 MiB line ending in the phrase", line16, kelvane::PhraseMatching::OnePass);
    std::string forLines = head;
    while (forLines.size() < 2u * 1000u * 1000u)
        forLines += "for a@b.c\r\n";
    TimeOne("2 MB of \"for a@b.c\" lines", forLines, kelvane::PhraseMatching::OnePass);
    // Every line names a sender the fall-backs must pass over.
    std::string fromLines = head;
    for (int i = 0; fromLines.size() < 2u * 1000u * 1000u; ++i)
        fromLines += "From: s" + std::to_string(i) + "@example.com\r\n";
    TimeOne("2 MB of From: lines, each a new address", fromLines, kelvane::PhraseMatching::OnePass);
    std::string base64 = head;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; base64.size() < 1024u * 1024u + head.size(); ++i)
        base64 += alphabet[(i * 7) % alphabet.size()];
    base64 += "\r\n";
    TimeOne("1 MiB unwrapped base64 line", base64, kelvane::PhraseMatching::OnePass);
    TimeOne("1 MiB unwrapped base64 line (literal)", base64, kelvane::PhraseMatching::Literal);
    // Field names on LF-only lines before one bare CR: every ".+$" start reaches it.
    std::string subjects = "From: dan@example.com\r\n";
    std::string senders = head;
    while (subjects.size() < 2u * 1000u * 1000u) {
        subjects += "subject:a\n";
        senders += "x-sender:a ";
    }
    TimeOne("2 MB of LF-only \"subject:\" lines", subjects + "\rX\r\n\r\nhi\r\n", kelvane::PhraseMatching::OnePass);
    TimeOne("2 MB of \"x-sender:\" before a bare CR", senders + "\rX\r\n", kelvane::PhraseMatching::OnePass);
    return 0;
}
