// The records of what each autoresponder has answered; see AnsweredRecord.h.
#include "Quillora/engine/answering/AnsweredRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "Platform/AsciiCase.h"
#include "Platform/FileDescriptor.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/StoreFiles.h"

namespace {

constexpr const char* kAnsweredFolder = "Mail\\Answered";
constexpr std::string_view kDamagedSuffix = ".damaged";
// The file that StoreFiles::ReplaceFileContents writes beside its target before the rename:
// a kill in between leaves it behind.
constexpr std::string_view kTemporarySuffix = ".tmp";

constexpr char kMagic[8] = {'Q', 'o', 'A', 'n', 's', 'w', 'd', '1'};
constexpr size_t kHeaderBytes = 16;
constexpr size_t kDigestBytes = sizeof(MessageDigest);
// A vector of digests is the record's bytes as they stand: read and written in one piece.
static_assert(kDigestBytes == 16 && std::is_trivially_copyable_v<MessageDigest>);

using DigestSet = std::unordered_set<MessageDigest, MessageDigestHash>;

std::string AnsweredFolder() { return JoinPath(GetAppDataFolder(), kAnsweredFolder); }

// The number of whole digests in a record of that length, at least a header's (a torn tail
// left out).
size_t WholeDigests(int64_t length) { return (static_cast<size_t>(length) - kHeaderBytes) / kDigestBytes; }

std::string RecordBytes(const std::vector<MessageDigest>& digests, bool withHeader) {
  std::string bytes;
  bytes.reserve((withHeader ? kHeaderBytes : 0) + digests.size() * kDigestBytes);
  if (withHeader) {
    bytes.append(kMagic, sizeof kMagic);
    bytes.append(kHeaderBytes - sizeof kMagic, '\0');
  }
  bytes.append(reinterpret_cast<const char*>(digests.data()), digests.size() * kDigestBytes);
  return bytes;
}

// Reads up to size bytes at the offset; false (errno set) on a failed read. Fewer bytes
// than asked mean the file ends there.
bool ReadAt(int fd, void* buffer, size_t size, int64_t offset, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n =
        ::pread(fd, static_cast<char*>(buffer) + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

// What the start of an open record says.
enum class RecordState { Read, Missing, Damaged, Failed };

// Read when the record begins with the magic, Damaged when not (or when it is too short to
// hold a header), Failed with errno set when it cannot be read.
RecordState ReadHeader(int fd) {
  char header[kHeaderBytes];
  size_t got = 0;
  if (!ReadAt(fd, header, sizeof header, 0, got)) return RecordState::Failed;
  return got == sizeof header && std::memcmp(header, kMagic, sizeof kMagic) == 0 ? RecordState::Read
                                                                                 : RecordState::Damaged;
}

// The whole digests of a record of that length; false with errno set.
bool ReadDigests(int fd, int64_t length, std::vector<MessageDigest>& digests) {
  digests.resize(WholeDigests(length));
  size_t got = 0;
  if (!ReadAt(fd, digests.data(), digests.size() * kDigestBytes, kHeaderBytes, got)) return false;
  digests.resize(got / kDigestBytes);  // a file cut shorter meanwhile keeps what it has
  return true;
}

// The length of an open file, -1 with errno set.
int64_t FileLength(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

std::atomic<size_t> g_setAside{0};

// The record set aside as "<name>.damaged" (one set aside before goes), with an ERROR;
// false with the last platform error set when the rename failed.
bool SetAside(const std::string& path) {
  const std::string aside = path + std::string(kDamagedSuffix);
  if (!StoreFiles::Rename(path, aside)) return false;
  g_setAside.fetch_add(1);
  WriteEventLog(LOG_ERROR, "The record of answered messages \"" + path +
                               "\" is damaged (it does not begin as such a record does) and was set aside as \"" +
                               aside + "\"; a new record starts, and messages answered before may be answered again.");
  return true;
}

[[noreturn]] void ThrowErrno(int err, const std::string& path, bool reading) {
  PlatformErrorFromErrno(err);
  if (reading) ThrowReadFileError(path);
  ThrowSaveFileError(path);
}

// The record made anew (or rewritten) with these digests, in one rename.
void WriteWholeRecord(const std::string& path, const std::vector<MessageDigest>& digests) {
  const std::string bytes = RecordBytes(digests, true);
  if (!StoreFiles::ReplaceFileContents(path, bytes.data(), bytes.size())) ThrowSaveFileError(path);
}

// The latest `bound` distinct digests, oldest first: a digest recorded more than once
// counts where it was recorded last.
std::vector<MessageDigest> LatestDigests(const std::vector<MessageDigest>& all, size_t bound) {
  DigestSet seen;
  seen.reserve(std::min(all.size(), bound));
  std::vector<MessageDigest> kept;
  kept.reserve(std::min(all.size(), bound));
  for (auto at = all.rbegin(); at != all.rend() && kept.size() < bound; ++at)
    if (seen.insert(*at).second) kept.push_back(*at);
  std::reverse(kept.begin(), kept.end());
  return kept;
}

}  // namespace

std::string AnsweredRecordPath(const std::string& guid) {
  if (!IsGuidText(guid)) return {};
  return JoinPath(AnsweredFolder(), Platform::FoldAscii(guid));
}

void AppendAnswered(const std::string& guid, const std::vector<MessageDigest>& digests) {
  AppendAnswered(guid, digests, kAnsweredRecordBound);
}

bool CanRecordAnswers(const std::string& guid, std::string& why) {
  std::string path;
  try {
    path = AnsweredRecordPath(guid);
  } catch (const CException& e) {  // no data folder
    why = e.GetErrorMessage();
    return false;
  }
  if (path.empty()) {
    why = "No record of answered messages is kept for \"" + guid + "\": it is no GUID.";
    return false;
  }
  // The file itself is opened, not asked about: the permission bits say nothing of what a
  // privileged process, a read-only mount or a file system's own rules allow.
  Platform::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (file.IsOpen()) return true;
  int error = errno;
  if (error == ENOENT) {
    // No record yet: the append makes it in the folder (made too when missing).
    const std::string folder = GetFolderPath(path);
    if (!PathExists(folder) || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    error = errno;
    path = folder;
  }
  why = "\"" + path + "\" cannot be written: " + std::strerror(error);
  return false;
}

void AppendAnswered(const std::string& guid, const std::vector<MessageDigest>& digests, size_t bound) {
  if (digests.empty()) return;
  const std::string path = AnsweredRecordPath(guid);
  if (path.empty()) ThrowVekException("No record of answered messages is kept for \"" + guid + "\": it is no GUID.");
  CreateFolderTree(GetFolderPath(path));
  Platform::FileDescriptor file(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (!file.IsOpen()) {
    if (errno != ENOENT) ThrowErrno(errno, path, false);
    WriteWholeRecord(path, digests);
    return;
  }
  const int64_t length = FileLength(file.Get());
  if (length < 0) ThrowErrno(errno, path, true);
  switch (ReadHeader(file.Get())) {
    case RecordState::Failed:
      ThrowErrno(errno, path, true);
    case RecordState::Damaged:
      file.Close();
      if (!SetAside(path)) ThrowSaveFileError(path);
      WriteWholeRecord(path, digests);
      return;
    case RecordState::Missing:
    case RecordState::Read:
      break;
  }
  // Past a quarter more than the bound (bound * 5 / 4, written so that it cannot overflow)
  // the record is rewritten instead, with the new digests in it.
  if (WholeDigests(length) + digests.size() > bound + bound / 4) {
    std::vector<MessageDigest> recorded;
    if (!ReadDigests(file.Get(), length, recorded)) ThrowErrno(errno, path, true);
    recorded.insert(recorded.end(), digests.begin(), digests.end());
    WriteWholeRecord(path, LatestDigests(recorded, bound));
    return;
  }
  // A torn tail goes first, so that the new digests stand at whole places.
  const off_t whole = static_cast<off_t>(kHeaderBytes + WholeDigests(length) * kDigestBytes);
  if (length != whole && ::ftruncate(file.Get(), whole) != 0) ThrowErrno(errno, path, false);
  // With O_APPEND the bytes land at the end in one write; a failure part of the way
  // (a full disk) is cut off again, so that no digest of a commit that failed counts.
  if (!Platform::WriteAll(file.Get(), RecordBytes(digests, false))) {
    const int err = errno;
    (void)::ftruncate(file.Get(), whole);
    ThrowErrno(err, path, false);
  }
  if (!file.Close()) ThrowErrno(errno, path, false);
}

CAnsweredRecords::Answer CAnsweredRecords::Lookup(const std::string& guid, const MessageDigest& digest,
                                                  std::string& why) {
  const Record& record = Load(guid);
  if (!record.readable) {
    why = record.why;
    return Answer::Unreadable;
  }
  return record.digests.contains(digest) ? Answer::Answered : Answer::NotAnswered;
}

void CAnsweredRecords::Add(const std::string& guid, const std::vector<MessageDigest>& digests) {
  AppendAnswered(guid, digests);
  const auto at = m_records.find(Platform::FoldAscii(guid));
  if (at != m_records.end() && at->second.readable) at->second.digests.insert(digests.begin(), digests.end());
}

CAnsweredRecords::Record& CAnsweredRecords::Load(const std::string& guid) {
  // The key is folded in a buffer kept for the purpose: a look-up allocates nothing.
  m_key.assign(guid);
  for (char& c : m_key) c = Platform::FoldAsciiChar(c);
  if (const auto at = m_records.find(m_key); at != m_records.end()) return at->second;
  // The record is filled in whole before it is kept: an exception on the way (no memory)
  // must not leave an empty record that would answer NotAnswered from then on.
  Record record;
  const auto unreadable = [&record](std::string why) {
    record.readable = false;
    record.why = std::move(why);
  };
  std::string path;
  try {
    path = AnsweredRecordPath(guid);
    if (path.empty()) unreadable("No record of answered messages is kept for \"" + guid + "\": it is no GUID.");
  } catch (const CException& e) {  // no data folder
    unreadable(e.GetErrorMessage());
  }
  if (record.readable) {
    Platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<MessageDigest> digests;
    RecordState state = file.IsOpen()     ? ReadHeader(file.Get())
                        : errno == ENOENT ? RecordState::Missing
                                          : RecordState::Failed;
    if (state == RecordState::Read) {
      const int64_t length = FileLength(file.Get());
      if (length < 0 || !ReadDigests(file.Get(), length, digests)) state = RecordState::Failed;
    }
    if (state == RecordState::Failed) {
      PlatformErrorFromErrno(errno);
      unreadable(ReadFileErrorText(path));
    } else if (state == RecordState::Damaged) {
      file.Close();
      // What cannot be set aside cannot be written either: better no answer than a
      // record that a later append would not keep.
      if (!SetAside(path)) unreadable(SaveFileErrorText(path + std::string(kDamagedSuffix)));
    } else {
      record.digests.reserve(digests.size());
      record.digests.insert(digests.begin(), digests.end());
    }
  }
  return m_records.emplace(m_key, std::move(record)).first->second;
}

size_t AnsweredRecordsSetAside() { return g_setAside.load(); }

void RemoveAnsweredRecordsExcept(const std::vector<std::string>& liveGuids) {
  std::string folder;
  try {
    folder = AnsweredFolder();
  } catch (const CException& e) {
    WriteEventLog(LOG_WARNING, e.GetErrorMessage());
    return;
  }
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    if (errno != ENOENT)
      WriteEventLog(LOG_WARNING, "The folder of answered messages \"" + folder +
                                     "\" cannot be read: " + PlatformErrorText(PlatformErrorFromErrno(errno, true)));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);

  std::unordered_set<std::string> live;
  for (const std::string& guid : liveGuids) live.insert(Platform::FoldAscii(guid));
  for (const std::string& name : names) {
    std::string guid = name;
    for (const std::string_view suffix : {kDamagedSuffix, kTemporarySuffix})
      if (guid.ends_with(suffix)) guid.resize(guid.size() - suffix.size());
    // Only names this unit makes: a GUID text in lower case, with or without its suffix.
    if (!IsGuidText(guid) || guid != Platform::FoldAscii(guid) || live.contains(guid)) continue;
    const std::string path = JoinPath(folder, name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      WriteEventLog(LOG_WARNING, "The record of answered messages \"" + path +
                                     "\" of an autoresponder that is gone cannot be removed: " +
                                     PlatformErrorText(PlatformErrorFromErrno(errno)));
  }
}
