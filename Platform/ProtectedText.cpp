// Protected passwords: the per-user key, sealing and opening, and the side file of references.
#include "Platform/ProtectedText.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/FileDescriptor.h"
#include "Platform/PlatformError.h"
#include "Platform/ProfileFile.h"
#include "Platform/SystemFolders.h"

namespace Platform {

namespace {

constexpr char kInlineMark = '\x01';
constexpr char kReferenceMark = '\x02';
constexpr size_t kReferenceDigits = 16;
constexpr size_t kReferenceWidth = 1 + kReferenceDigits;
constexpr const char* kSideSection = "Protected";
constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::mutex gGuard;  // the key file, the side file's entries and the sink
ProtectedTextWarningSink gSink;

// The key lives in memory only while one call uses it, and is wiped when it goes away,
// so a later core dump or swapped-out page is less likely to carry it.
struct Key {
  unsigned char bytes[crypto_secretbox_KEYBYTES];
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

bool ReadExactly(int fd, unsigned char* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Makes a new key file at `path` unless one appears first. The key is written whole and
// synced in a private temporary file (mkstemp: O_EXCL, 0600) and then hard-linked to its
// name: link never replaces an existing file, so when two processes start at once exactly
// one key becomes the key file and the other process reads that one. No reader can see
// half a key or a key file that others may read. True when a key file now exists (ours or
// the other's); false with errno set.
bool CreateKeyFile(const std::string& folder, const std::string& path) {
  std::string temp = path + ".XXXXXX";
  const int out = ::mkstemp(temp.data());
  if (out < 0) return false;
  bool written = false;
  {
    Key fresh;
    randombytes_buf(fresh.bytes, sizeof fresh.bytes);
    const std::string_view bytes(reinterpret_cast<const char*>(fresh.bytes), sizeof fresh.bytes);
    written = ::fchmod(out, 0600) == 0 && WriteAll(out, bytes) && ::fsync(out) == 0;
  }
  int err = errno;
  if (::close(out) != 0 && written) {
    written = false;
    err = errno;
  }
  const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
  if (written && !linked) err = errno;
  ::unlink(temp.c_str());
  if (!linked && (!written || err != EEXIST)) {
    errno = err;
    return false;
  }
  // The new name must survive a crash: passwords sealed under a key whose name is lost
  // could never be opened again.
  if (linked) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

// The user's key, read from its file or made on first use. create false: a missing key
// file is a failure (there is nothing it could open). The file is read at every use: a
// kept copy could outlive its file (removed, or replaced by another process's key that
// may even get the same inode number) and seal passwords that no later run can open.
// Runs under gGuard.
bool LoadKey(bool create, Key& key) {
  const std::string folder = GetConfigFolderPath();
  if (folder.empty()) {
    SetLastPlatformError(kErrorPathNotFound);
    return false;
  }
  const std::string path = folder + "protection.key";
  if (sodium_init() < 0) {
    SetLastPlatformError(kErrorNotSupported);
    return false;
  }
  // O_NONBLOCK: a FIFO put in the key's place must fail the checks below, not hang here.
  constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(path.c_str(), kOpenFlags);
  if (fd < 0 && errno == ENOENT && create) {
    if (!EnsurePrivateFolder(folder)) return false;
    if (!CreateKeyFile(folder, path)) {
      PlatformErrorFromErrno(errno);
      return false;
    }
    fd = ::open(path.c_str(), kOpenFlags);
  }
  if (fd < 0) {
    PlatformErrorFromErrno(errno);
    return false;
  }
  struct stat info {};
  // A key that others can read protects nothing: take their access away before using it,
  // and refuse it when that is not possible (a file of another user).
  if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    ::close(fd);
    SetLastPlatformError(kErrorAccessDenied);
    return false;
  }
  const bool valid = info.st_size == static_cast<off_t>(sizeof key.bytes) &&
                     ReadExactly(fd, key.bytes, sizeof key.bytes);
  ::close(fd);
  if (!valid) {
    SetLastPlatformError(kErrorInvalidHandle);
    return false;
  }
  return true;
}

std::string SideFilePath() {
  const std::string folder = GetDataFolderPath();
  return folder.empty() ? folder : folder + "protected.cfg";
}

// base64 of nonce + box.
std::optional<std::string> Seal(std::string_view secret, const Key& key) {
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nonce,
                        key.bytes);
  std::string text(sodium_base64_encoded_len(sealed.size(), kBase64Variant), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64Variant);
  text.resize(std::char_traits<char>::length(text.c_str()));
  sodium_memzero(sealed.data(), sealed.size());
  return text;
}

std::optional<std::string> Open(std::string_view base64, const Key& key) {
  if (base64.empty()) return std::nullopt;
  std::vector<unsigned char> sealed(base64.size());
  size_t length = 0;
  if (sodium_base642bin(sealed.data(), sealed.size(), base64.data(), base64.size(), nullptr, &length,
                        nullptr, kBase64Variant) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  std::string secret(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                 sealed.data() + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, sealed.data(), key.bytes) != 0)
    return std::nullopt;
  return secret;
}

bool IsReference(std::string_view stored) {
  if (stored.size() != kReferenceWidth || stored.front() != kReferenceMark) return false;
  for (char c : stored.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string NewReferenceId() {
  unsigned char bytes[kReferenceDigits / 2];
  randombytes_buf(bytes, sizeof bytes);
  char hex[kReferenceDigits + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace

bool IsProtectedText(std::string_view stored) {
  return !stored.empty() && (stored.front() == kInlineMark || stored.front() == kReferenceMark);
}

std::optional<std::string> ProtectText(std::string_view secret, size_t maxWidth,
                                       std::string_view previous) {
  std::lock_guard<std::mutex> lock(gGuard);
  Key key;
  if (!LoadKey(true, key)) return std::nullopt;
  const auto sealed = Seal(secret, key);
  if (!sealed) return std::nullopt;
  if (maxWidth == 0 || 1 + sealed->size() <= maxWidth) return kInlineMark + *sealed;

  if (maxWidth < kReferenceWidth) {
    SetLastPlatformError(kErrorInsufficientBuffer);
    return std::nullopt;
  }
  const std::string sideFile = SideFilePath();
  if (sideFile.empty() || !EnsurePrivateFolder(GetDataFolderPath())) {
    if (sideFile.empty()) SetLastPlatformError(kErrorPathNotFound);
    return std::nullopt;
  }
  const std::string id = IsReference(previous) ? std::string(previous.substr(1)) : NewReferenceId();
  if (!WriteProfileString(sideFile, kSideSection, id, *sealed)) return std::nullopt;
  return kReferenceMark + id;
}

std::optional<std::string> TryUnprotectText(std::string_view stored) {
  if (!IsProtectedText(stored)) return std::string(stored);
  std::lock_guard<std::mutex> lock(gGuard);
  Key key;
  if (!LoadKey(false, key)) return std::nullopt;
  if (stored.front() == kInlineMark) return Open(stored.substr(1), key);
  if (!IsReference(stored)) return std::nullopt;
  const std::string sideFile = SideFilePath();
  if (sideFile.empty()) return std::nullopt;
  const auto sealed = ReadProfileValue(sideFile, kSideSection, stored.substr(1), 4096);
  if (!sealed) return std::nullopt;
  return Open(*sealed, key);
}

std::string UnprotectText(std::string_view stored) {
  if (auto secret = TryUnprotectText(stored)) return std::move(*secret);
  ProtectedTextWarningSink sink;
  {
    std::lock_guard<std::mutex> lock(gGuard);
    sink = gSink;
  }
  // Outside the lock: the sink may write the event log, which reads the settings.
  if (sink) {
    sink(kUnreadablePasswordWarning);
  } else {
    std::clog << kUnreadablePasswordWarning << '\n';
  }
  return {};
}

void SetProtectedTextWarningSink(ProtectedTextWarningSink sink) {
  std::lock_guard<std::mutex> lock(gGuard);
  gSink = std::move(sink);
}

}  // namespace Platform
