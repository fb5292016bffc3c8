// Backup and restore of the data folder over minizip.
#include "Quillora/gui/archive/DataArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/archive/ArchiveEntryName.h"
#include "Quillora/store/MailingLists.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 64 * 1024;
// "Made by" Unix, format version 2.0: readers take the upper 16 bits of the external
// attributes as the Unix mode only when the host byte says Unix.
constexpr uLong kVersionMadeByUnix = (3u << 8) | 20u;
constexpr uLong kDosFolderAttribute = 0x10;

// Removes a folder tree when it goes out of scope, unless released.
class CFolderRemover {
 public:
  explicit CFolderRemover(std::string folder) : m_folder(std::move(folder)) {}
  ~CFolderRemover() {
    if (!m_folder.empty()) DeleteFolderTree(m_folder);
  }
  CFolderRemover(const CFolderRemover&) = delete;
  CFolderRemover& operator=(const CFolderRemover&) = delete;

  // The folder stays.
  void Release() { m_folder.clear(); }

 private:
  std::string m_folder;
};

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Fail(const std::string& text) {
  SetLastErrorText(text);
  return false;
}

bool FailErrno(const std::string& what, const std::string& path) {
  return Fail(what + " \"" + path + "\": " + std::strerror(errno));
}

// A new empty folder "<base>.<tag>-XXXXXX" beside base (same parent, same file system).
bool MakeFolderBeside(const std::string& base, const char* tag, std::string& made) {
  std::string pattern = base + "." + tag + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return FailErrno("Cannot create the folder", pattern);
  ::chmod(pattern.c_str(), 0700);
  made = pattern;
  return true;
}

// ----- backup -----------------------------------------------------------------------

class CZipWriter {
 public:
  explicit CZipWriter(const std::string& path) : m_zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {}
  ~CZipWriter() {
    if (m_zip != nullptr) zipClose(m_zip, nullptr);
  }
  CZipWriter(const CZipWriter&) = delete;
  CZipWriter& operator=(const CZipWriter&) = delete;

  bool IsOpen() const { return m_zip != nullptr; }

  bool AddFolder(const std::string& name, const struct stat& st) {
    if (!Open(name + "/", st, 0, false)) return false;
    return zipCloseFileInZip(m_zip) == ZIP_OK;
  }

  bool AddFile(const std::string& path, const std::string& name, const struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return FailErrno("Cannot read the file", path);
    bool ok = Open(name, st, Z_DEFLATED, st.st_size >= 0xffffffffLL);
    std::vector<char> buffer(kChunk);
    while (ok) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = FailErrno("Cannot read the file", path);
      if (got <= 0) break;
      if (zipWriteInFileInZip(m_zip, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK)
        ok = Fail("Cannot write the archive");
    }
    ::close(fd);
    if (zipCloseFileInZip(m_zip) != ZIP_OK && ok) ok = Fail("Cannot write the archive");
    return ok;
  }

  // Closing writes the central directory: only a closed archive is complete.
  bool Close() {
    const int result = zipClose(m_zip, nullptr);
    m_zip = nullptr;
    return result == ZIP_OK || Fail("Cannot complete the archive");
  }

 private:
  bool Open(const std::string& name, const struct stat& st, int method, bool zip64) {
    zip_fileinfo info{};
    struct tm local{};
    localtime_r(&st.st_mtime, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = (static_cast<uLong>(st.st_mode) & 0xFFFFu) << 16;
    if (S_ISDIR(st.st_mode)) info.external_fa |= kDosFolderAttribute;
    const int result = zipOpenNewFileInZip4_64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                               Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                               Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeByUnix, 0, zip64 ? 1 : 0);
    return result == ZIP_OK || Fail("Cannot add \"" + name + "\" to the archive");
  }

  zipFile m_zip;
};

// Adds the folder's entries below prefix ("" at the top), sorted by name so that two
// backups of the same folder list their entries alike.
bool AddFolderContent(CZipWriter& zip, const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) return Fail("Cannot list the folder \"" + folder + "\": " + error.message());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.front() == '.') continue;
    if (prefix.empty() && name == InstanceLockFileName()) continue;
    const std::string path = folder + "/" + name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return FailErrno("Cannot read the file", path);
    const std::string entry = prefix + name;
    if (S_ISDIR(st.st_mode)) {
      if (!zip.AddFolder(entry, st) || !AddFolderContent(zip, path, entry + "/")) return false;
    } else if (S_ISREG(st.st_mode)) {
      if (!zip.AddFile(path, entry, st)) return false;
    }
    // Links and special files are not data of ours: following a link could put files
    // from elsewhere into the archive, so they are passed over.
  }
  return true;
}

// ----- restore ----------------------------------------------------------------------

class CZipReader {
 public:
  explicit CZipReader(const std::string& path) : m_zip(unzOpen64(path.c_str())) {}
  ~CZipReader() {
    if (m_zip != nullptr) unzClose(m_zip);
  }
  CZipReader(const CZipReader&) = delete;
  CZipReader& operator=(const CZipReader&) = delete;

  unzFile Get() const { return m_zip; }

 private:
  unzFile m_zip;
};

// Calls visit(info, name) for every entry of the archive in its order, with the archive
// at that entry; false at a read error, a name that cannot be the entry's own, or when
// visit answers false (which leaves its reason).
template <class Visit>
bool ForEachEntry(unzFile zip, Visit&& visit) {
  for (int step = unzGoToFirstFile(zip); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(zip)) {
    if (step != UNZ_OK) return Fail("The archive is damaged");
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return Fail("The archive is damaged");
    // A name longer than the buffer is cut by minizip, and one holding a zero byte would
    // be cut by the file system: either way it would not be the name the archive holds.
    if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename)
      return Fail("The archive holds a name that is not allowed");
    if (!visit(info, std::string(name))) return false;
  }
  return true;
}

ArchiveEntryKind KindOf(const unz_file_info64& info, const std::string& name) {
  return ClassifyArchiveEntry(name, static_cast<unsigned>(info.version >> 8), static_cast<uint32_t>(info.external_fa));
}

time_t LocalTime(const tm_unz& date) {
  struct tm local{};
  local.tm_sec = static_cast<int>(date.tm_sec);
  local.tm_min = static_cast<int>(date.tm_min);
  local.tm_hour = static_cast<int>(date.tm_hour);
  local.tm_mday = static_cast<int>(date.tm_mday);
  local.tm_mon = static_cast<int>(date.tm_mon);
  local.tm_year = static_cast<int>(date.tm_year) - 1900;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

void SetModificationTime(const std::string& path, time_t when) {
  if (when == static_cast<time_t>(-1)) return;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Creates the parent folders of a relative path below root (none of them can be a link:
// the staging folder is new and only this extraction writes into it).
bool MakeParents(const std::string& root, const std::string& relative) {
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    const std::string folder = root + "/" + relative.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno("Cannot create the folder", folder);
  }
  return true;
}

// Writes the current entry to path; checks that exactly the announced size came out and
// that its CRC matches (minizip checks the CRC only once the announced size was read).
bool ExtractCurrentFile(unzFile zip, const unz_file_info64& info, const std::string& path) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return Fail("The archive entry cannot be read");
  // O_EXCL: an entry named twice, or a file where a folder was made, fails instead of
  // overwriting; O_NOFOLLOW: never write through a link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    unzCloseCurrentFile(zip);
    return FailErrno("Cannot create the file", path);
  }
  std::vector<char> buffer(kChunk);
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0) {
      ok = Fail("The archive is damaged");
      break;
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote = ::write(fd, buffer.data() + done, static_cast<size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) {
        ok = FailErrno("Cannot write the file", path);
        break;
      }
      done += wrote;
    }
    if (!ok) break;
  }
  const int closed = unzCloseCurrentFile(zip);
  if (ok && (closed != UNZ_OK || total != info.uncompressed_size)) ok = Fail("The archive is damaged");
  if (::close(fd) != 0 && ok) ok = FailErrno("Cannot write the file", path);
  return ok;
}

// The top-level names of a folder; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  return !error || Fail("Cannot list the folder \"" + folder + "\": " + error.message());
}

// Moves the named entries from one folder to another; on a failure moves back the ones
// already moved and answers false, with undone telling whether every one of them went back.
bool MoveEntries(const std::vector<std::string>& names, const std::string& from, const std::string& to,
                 bool& undone) {
  undone = true;
  for (size_t i = 0; i < names.size(); ++i) {
    if (::rename((from + "/" + names[i]).c_str(), (to + "/" + names[i]).c_str()) != 0) {
      FailErrno("Cannot move", from + "/" + names[i]);
      while (i-- > 0)
        if (::rename((to + "/" + names[i]).c_str(), (from + "/" + names[i]).c_str()) != 0) undone = false;
      return false;
    }
  }
  return true;
}

// Moves back as many of the named entries as it can; true when all went.
bool MoveBack(const std::vector<std::string>& names, const std::string& from, const std::string& to) {
  bool all = true;
  for (const std::string& name : names)
    if (::rename((from + "/" + name).c_str(), (to + "/" + name).c_str()) != 0 && errno != ENOENT) all = false;
  return all;
}

// The restore proper; see UnzipDataFolder. stranded is the folder that holds what could
// not be put back into the data folder after a failure ("" when the folder is as it was).
bool ReplaceFolderContent(const std::string& archivePath, const std::string& dataFolder, std::string& stranded) {
  // The real folder, not a link to it: the staging folder must be on its file system for
  // the renames.
  std::error_code error;
  const std::string folder = fs::canonical(dataFolder, error).string();
  if (error) return Fail("Cannot find the data folder \"" + dataFolder + "\": " + error.message());
  if (IsPathInsideFolder(archivePath, folder)) return Fail("The archive cannot be read from inside the data folder");
  if (!HoldsBackupFiles(archivePath)) return false;

  std::string staging;
  if (!MakeFolderBeside(folder, "restore", staging)) return false;
  CFolderRemover removeStaging(staging);
  if (!ExtractArchive(archivePath, staging)) return false;

  std::string aside;
  if (!MakeFolderBeside(folder, "previous", aside)) return false;
  CFolderRemover removeAside(aside);

  std::vector<std::string> current;
  std::vector<std::string> staged;
  if (!ListFolder(folder, current) || !ListFolder(staging, staged)) return false;
  // What the running instance holds in the folder stays where it is: the lock file and
  // its activation socket, through which a later start brings this instance forward. A
  // backup never holds a socket, so keeping one loses nothing of the archive's; an entry
  // of the archive by a kept name is left out, as the lock file is.
  std::erase_if(current, [&](const std::string& name) {
    struct stat st{};
    const bool kept = name == InstanceLockFileName() ||
                      (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode));
    if (kept) std::erase(staged, name);
    return kept;
  });

  bool undone = true;
  if (MoveEntries(current, folder, aside, undone)) {
    if (MoveEntries(staged, staging, folder, undone)) return true;
    // Everything of the old content is still in the aside folder: it goes back whole.
    const std::string reason = GetLastErrorText();
    undone = MoveBack(current, aside, folder) && undone;
    SetLastErrorText(reason);
  }
  // An entry that could not be put back is only in the aside folder, which then stays.
  if (!undone) {
    removeAside.Release();
    stranded = aside;
  }
  return false;
}

}  // namespace

std::string InstanceLockFileName() {
  std::string name = Platform::kInstanceMutexName;
  name += ".lock";
  return name;
}

bool IsPathInsideFolder(const std::string& path, const std::string& folder) {
  std::error_code error;
  const fs::path inner = fs::weakly_canonical(fs::absolute(path, error), error);
  const fs::path outer = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) return false;
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty part after a trailing '/'
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

bool ZipDataFolder(const std::string& dataFolder, const std::string& archivePath) {
  ClearLastErrorText();
  const std::string folder = WithoutTrailingSlash(dataFolder);
  if (IsPathInsideFolder(archivePath, folder)) return Fail("The archive cannot be written into the data folder");
  // A name of our own beside the chosen one: hidden, unique, on the same file system.
  const fs::path chosen(archivePath);
  std::string temporary = (chosen.parent_path() / ("." + chosen.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return FailErrno("Cannot create the archive", archivePath);
  ::close(fd);
  bool ok;
  {
    CZipWriter zip(temporary);
    ok = zip.IsOpen() || Fail("Cannot create the archive \"" + archivePath + "\"");
    ok = ok && AddFolderContent(zip, folder, "");
    ok = ok && zip.Close();
  }
  if (ok && ::rename(temporary.c_str(), archivePath.c_str()) != 0) ok = FailErrno("Cannot create the archive", archivePath);
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool ExtractArchive(const std::string& archivePath, const std::string& folder) {
  CZipReader reader(archivePath);
  unzFile zip = reader.Get();
  if (zip == nullptr) return Fail("The file is not a zip archive or cannot be read");
  std::vector<std::pair<std::string, time_t>> folders;
  const bool extracted = ForEachEntry(zip, [&](const unz_file_info64& info, const std::string& name) {
    const ArchiveEntryKind kind = KindOf(info, name);
    if (kind == ArchiveEntryKind::Refused) return Fail("The archive holds an entry that is not allowed: \"" + name + "\"");
    if ((info.flag & 1u) != 0) return Fail("The archive is encrypted");
    const std::string relative = ArchiveEntryPath(name);
    // The lock file in an archive is another instance's; this one keeps its own.
    if (relative == InstanceLockFileName()) return true;
    const std::string path = folder + "/" + relative;
    if (!MakeParents(folder, relative)) return false;
    const time_t when = LocalTime(info.tmu_date);
    if (kind == ArchiveEntryKind::Folder) {
      if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno("Cannot create the folder", path);
      struct stat st{};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail("The archive names \"" + relative + "\" twice");
      folders.emplace_back(path, when);
      return true;
    }
    if (!ExtractCurrentFile(zip, info, path)) return false;
    SetModificationTime(path, when);
    return true;
  });
  if (!extracted) return false;
  // Folder times last, deepest first: writing into a folder changes its time.
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [path, when] : folders) SetModificationTime(path, when);
  return true;
}

bool HoldsBackupFiles(const std::string& archivePath) {
  CZipReader reader(archivePath);
  if (reader.Get() == nullptr) return Fail("The file is not a zip archive or cannot be read");
  bool settings = false;
  bool table = false;
  const bool read = ForEachEntry(reader.Get(), [&](const unz_file_info64& info, const std::string& name) {
    // Compared as the names are written: the program opens them by exactly these names.
    if (KindOf(info, name) == ArchiveEntryKind::File) {
      settings = settings || name == kSettingsFileName;
      table = table || name == kListsFileName;
    }
    return true;
  });
  if (!read) return false;
  std::string missing;
  if (!settings) missing = "\"" + std::string(kSettingsFileName) + "\"";
  if (!table) missing += (missing.empty() ? "\"" : " and no \"") + std::string(kListsFileName) + "\"";
  if (missing.empty()) return true;
  return Fail("The archive is not a backup of the data files: it holds no " + missing + " at its top level.");
}

bool UnzipDataFolder(const std::string& archivePath, const std::string& dataFolder) {
  ClearLastErrorText();
  std::string stranded;
  if (ReplaceFolderContent(archivePath, dataFolder, stranded)) return true;
  std::string text = GetLastErrorText();
  if (!text.empty()) text += text.back() == '.' ? "\n" : ".\n";
  if (stranded.empty()) return Fail(text + kRestoreKeptData);
  return Fail(text + "Not every data file could be put back: the data files from before the restore are in \"" +
              stranded + "\".");
}
