// What the check "has this autoresponder answered this message already?" costs a message.
//
// With 100,000 and with 1,000,000 digests recorded for one autoresponder (AnsweredRecord.h),
// in a private data folder:
// - loading the record: a new CAnsweredRecords and its first look-up (one read of the file
//   and the set built), the file in the page cache and, beside it, with its pages dropped
//   first (posix_fadvise: what a record that no pass read for a while costs);
// - one look-up in the loaded record, half of them of recorded digests;
// - one append of one digest (the commit's share);
// - the two ways to hold the digests in memory that the record could use, side by side over
//   the same digests: a hash set and a sorted vector (binary search), built and looked up.
// And the digest of a downloaded message file (ReceivedDigest.h) of 4 KB and of 100 KB, read
// from the page cache. Prints a table and the SUMMARY lines that scripts/bench collects.
// Reports; it never fails on a time.
//
//   bench_answered [rounds]   (default 5: each figure is the median of the rounds)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/engine/answering/ReceivedDigest.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kGuid = "{6f1c2a4e-0b7d-4e55-9a21-3c8d5e7f9b10}";
constexpr size_t kLookups = 1'000'000;

// The sorted vector's order: the digest as two machine words, which compares faster than
// byte by byte (any strict order serves a binary search).
struct WordOrder {
  bool operator()(const MessageDigest& a, const MessageDigest& b) const noexcept {
    uint64_t x[2];
    uint64_t y[2];
    std::memcpy(x, a.data(), sizeof x);
    std::memcpy(y, b.data(), sizeof y);
    return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];
  }
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The median of the rounds of a measure (seconds each).
double Median(int rounds, const std::function<double()>& measure) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) times.push_back(measure());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::vector<MessageDigest> RandomDigests(size_t count, std::mt19937_64& random) {
  std::vector<MessageDigest> digests(count);
  for (MessageDigest& digest : digests)
    for (unsigned char& byte : digest) byte = static_cast<unsigned char>(random());
  return digests;
}

// The look-ups: every other one a recorded digest, in random order.
std::vector<MessageDigest> Probes(const std::vector<MessageDigest>& recorded, std::mt19937_64& random) {
  std::vector<MessageDigest> probes = RandomDigests(kLookups, random);
  for (size_t at = 0; at < probes.size(); at += 2) probes[at] = recorded[random() % recorded.size()];
  return probes;
}

// The probe to look up next. It depends on the answer before, so that the processor cannot
// overlap one look-up's memory reads with the next one's: each is timed as a single
// look-up in a rules step is, not as a stream of them. (It picks one of a pair of probes,
// a recorded digest and a new one, so the mix stays half and half.)
size_t Next(size_t at, size_t foundSoFar) { return at ^ (foundSoFar & 1); }

void DropPageCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void Summary(const std::string& figure, double value, const char* unit) {
  std::printf("SUMMARY|%s (%s)|%.3g|-|-|-\n", figure.c_str(), unit, value);
}

void MeasureRecord(size_t count, int rounds, std::mt19937_64& random) {
  const std::string path = AnsweredRecordPath(kGuid);
  std::filesystem::remove(path);
  const std::vector<MessageDigest> recorded = RandomDigests(count, random);
  AppendAnswered(kGuid, recorded);
  const std::vector<MessageDigest> probes = Probes(recorded, random);
  const std::string label = std::to_string(count / 1000) + "k digests";

  std::string why;
  const auto load = [&](bool cold) {
    if (cold) DropPageCache(path);
    const Clock::time_point start = Clock::now();
    CAnsweredRecords records;
    const auto answer = records.Lookup(kGuid, probes[0], why);
    const double seconds = Seconds(start);
    if (answer != CAnsweredRecords::Answer::Answered) std::fprintf(stderr, "the record did not load\n");
    return seconds;
  };
  const double warmLoad = Median(rounds, [&] { return load(false); });
  const double coldLoad = Median(rounds, [&] { return load(true); });

  CAnsweredRecords records;
  records.Lookup(kGuid, probes[0], why);
  size_t found = 0;
  const double lookup = Median(rounds, [&] {
    found = 0;
    const Clock::time_point start = Clock::now();
    for (size_t at = 0; at < probes.size();)
      found += records.Lookup(kGuid, probes[Next(at++, found)], why) == CAnsweredRecords::Answer::Answered ? 1 : 0;
    return Seconds(start) / static_cast<double>(probes.size());
  });

  // The record's own bound is far off: one write at the end each time.
  const std::vector<MessageDigest> added = RandomDigests(1000, random);
  const Clock::time_point appendStart = Clock::now();
  for (const MessageDigest& digest : added) AppendAnswered(kGuid, {digest});
  const double append = Seconds(appendStart) / static_cast<double>(added.size());

  // The two candidate sets over the same digests.
  size_t hashFound = 0;
  size_t sortedFound = 0;
  std::unordered_set<MessageDigest, MessageDigestHash> hashSet;
  std::vector<MessageDigest> sorted;
  const double hashBuild = Median(rounds, [&] {
    hashSet = std::unordered_set<MessageDigest, MessageDigestHash>();  // freed outside the time
    const Clock::time_point start = Clock::now();
    hashSet.reserve(recorded.size());
    hashSet.insert(recorded.begin(), recorded.end());
    return Seconds(start);
  });
  const double sortedBuild = Median(rounds, [&] {
    sorted = recorded;  // as the record's read would leave them
    const Clock::time_point start = Clock::now();
    std::sort(sorted.begin(), sorted.end(), WordOrder());
    return Seconds(start);
  });
  const double hashLookup = Median(rounds, [&] {
    hashFound = 0;
    const Clock::time_point start = Clock::now();
    for (size_t at = 0; at < probes.size();) hashFound += hashSet.contains(probes[Next(at++, hashFound)]) ? 1 : 0;
    return Seconds(start) / static_cast<double>(probes.size());
  });
  const double sortedLookup = Median(rounds, [&] {
    sortedFound = 0;
    const Clock::time_point start = Clock::now();
    for (size_t at = 0; at < probes.size();)
      sortedFound +=
          std::binary_search(sorted.begin(), sorted.end(), probes[Next(at++, sortedFound)], WordOrder()) ? 1 : 0;
    return Seconds(start) / static_cast<double>(probes.size());
  });
  if (found != hashFound || found != sortedFound) std::fprintf(stderr, "the sets disagree\n");

  std::printf("%-13s load %8.2f ms (pages dropped %8.2f ms)  look-up %6.0f ns  append %6.2f us\n", label.c_str(),
              warmLoad * 1e3, coldLoad * 1e3, lookup * 1e9, append * 1e6);
  std::printf("%-13s hash set: build %8.2f ms, look-up %6.0f ns   sorted vector: build %8.2f ms, look-up %6.0f ns\n",
              "", hashBuild * 1e3, hashLookup * 1e9, sortedBuild * 1e3, sortedLookup * 1e9);
  Summary("answered record, " + label + ": load once", warmLoad * 1e3, "ms");
  Summary("answered record, " + label + ": load once, pages dropped", coldLoad * 1e3, "ms");
  Summary("answered record, " + label + ": one look-up", lookup * 1e9, "ns");
  Summary("answered record, " + label + ": append of one digest", append * 1e6, "us");
  Summary("answered record, " + label + ": hash set look-up", hashLookup * 1e9, "ns");
  Summary("answered record, " + label + ": sorted vector look-up", sortedLookup * 1e9, "ns");
  std::filesystem::remove(path);
}

// A downloaded message file of about that size: our lines on top, then header and body.
std::string MessageFile(size_t bytes) {
  std::string text =
      "X-Vek-Msg-ID: 000012a45f3e1c07\r\nX-Vek-Pop3MessageNumber: 17\r\n"
      "From: Sender <sender@example.org>\r\nTo: desk@example.com\r\nSubject: A question\r\n"
      "Message-ID: <17@bench.example.org>\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\n";
  for (int line = 0; text.size() < bytes; ++line)
    text += "Line " + std::to_string(line) + " of the question: what does the offer include, and when?\r\n";
  text.resize(bytes);
  return text;
}

void MeasureDigest(const std::filesystem::path& folder, size_t bytes, int rounds) {
  const std::string path = (folder / ("message-" + std::to_string(bytes) + ".eml")).string();
  std::ofstream(path, std::ios::binary) << MessageFile(bytes);
  constexpr int kFiles = 2000;
  MessageDigest digest{};
  const double perFile = Median(rounds, [&] {
    const Clock::time_point start = Clock::now();
    for (int file = 0; file < kFiles; ++file)
      if (!DigestOfDownloadedFile(path, digest)) std::fprintf(stderr, "the file could not be read\n");
    return Seconds(start) / kFiles;
  });
  const std::string label = std::to_string(bytes / 1000) + " KB message file";
  std::printf("%-18s digest %8.2f us (%.0f MB/s)\n", label.c_str(), perFile * 1e6,
              static_cast<double>(bytes) / perFile / 1e6);
  Summary("received digest of a " + label, perFile * 1e6, "us");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_answered.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

  std::mt19937_64 random(20261214);
  std::printf("%d rounds, medians; %zu look-ups a round, half of them of recorded digests\n", rounds, kLookups);
  for (const size_t count : {size_t{100'000}, size_t{1'000'000}}) MeasureRecord(count, rounds, random);
  for (const size_t bytes : {size_t{4'000}, size_t{100'000}}) MeasureDigest(folder, bytes, rounds);
  std::filesystem::remove_all(folder);
  return 0;
}
