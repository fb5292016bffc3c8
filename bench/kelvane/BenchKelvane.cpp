// bench_kelvane: mails per second and MB/s of the bounce check over a folder of
// real bounce messages (default: Debian's python3-flufl.bounce samples), with the
// one-pass and the literal phrase matcher side by side; then the time of some
// hostile mails that must each classify in well under a second. Exits with 1 when
// a target is missed.
// Usage: bench_kelvane [corpus-folder]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <algorithm>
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

// Classifies the corpus again and again for at least `minimum` seconds.
double Throughput(const std::vector<std::string> &mails, kelvane::PhraseMatching matching, const char *name)
{
    size_t bytes = 0;
    for (const std::string &mail : mails)
        bytes += mail.size();
    const auto start = Clock::now();
    size_t passes = 0;
    int32_t sink = 0;
    do {
        for (const std::string &mail : mails)
            sink += Classifier().Check(mail, "", matching).code;
        ++passes;
    } while (Seconds(Clock::now() - start) < 2.0);
    const double elapsed = Seconds(Clock::now() - start);
    std::printf("%-9s %10.0f mails/s %8.1f MB/s  (%zu passes, %.2f s, checksum %d)\n", name,
                static_cast<double>(passes * mails.size()) / elapsed,
                static_cast<double>(passes * bytes) / elapsed / 1e6, passes, elapsed, sink);
    return static_cast<double>(passes * mails.size()) / elapsed;
}

bool TimeOne(const char *name, const std::string &mail, kelvane::PhraseMatching matching)
{
    const auto start = Clock::now();
    const kelvane::BounceResult result = Classifier().Check(mail, "", matching);
    const double elapsed = Seconds(Clock::now() - start);
    std::printf("%-40s %6.2f MB  code %3d  %8.3f s  %s\n", name, static_cast<double>(mail.size()) / 1e6,
                result.code, elapsed, elapsed < 1.0 ? "under 1 s" : "OVER 1 s");
    return elapsed < 1.0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : DefaultCorpus;
    bool withinTargets = true;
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
        const double mailsPerSecond = Throughput(mails, kelvane::PhraseMatching::OnePass, "one-pass");
        if (mailsPerSecond < TargetMailsPerSecond) {
            std::printf("one-pass is below the target of %.0f mails/s\n", TargetMailsPerSecond);
            withinTargets = false;
        }
        Throughput(mails, kelvane::PhraseMatching::Literal, "literal");
    }

    const std::string head = "From: MAILER-DAEMON@mx.example.net\r\nSubject: report\r\n\r\nmailbox is full\r\n";
    std::string body16 = head;
    body16.append(16u * 1024u * 1024u - body16.size(), 'a');
    withinTargets &= TimeOne("16 MiB body", body16, kelvane::PhraseMatching::OnePass);
    std::string forLines = head;
    while (forLines.size() < 2u * 1000u * 1000u)
        forLines += "for a@b.c\r\n";
    withinTargets &= TimeOne("2 MB of \"for a@b.c\" lines", forLines, kelvane::PhraseMatching::OnePass);
    std::string base64 = head;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; base64.size() < 1024u * 1024u + head.size(); ++i)
        base64 += alphabet[(i * 7) % alphabet.size()];
    base64 += "\r\n";
    withinTargets &= TimeOne("1 MiB unwrapped base64 line", base64, kelvane::PhraseMatching::OnePass);
    TimeOne("1 MiB unwrapped base64 line (literal)", base64, kelvane::PhraseMatching::Literal);
    // Field names on LF-only lines before one bare CR: every ".+$" start reaches it.
    std::string subjects = "From: dan@example.com\r\n";
    std::string senders = head;
    while (subjects.size() < 2u * 1000u * 1000u) {
        subjects += "subject:a\n";
        senders += "x-sender:a ";
    }
    withinTargets &= TimeOne("2 MB of LF-only \"subject:\" lines", subjects + "\rX\r\n\r\nhi\r\n",
                             kelvane::PhraseMatching::OnePass);
    withinTargets &= TimeOne("2 MB of \"x-sender:\" before a bare CR", senders + "\rX\r\n",
                             kelvane::PhraseMatching::OnePass);
    return withinTargets ? 0 : 1;
}
