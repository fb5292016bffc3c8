// The repair of doubled carriage returns; see CrCrLf.h.
#include "Quillora/engine/receive/CrCrLf.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"

namespace {

constexpr size_t kSearchBlockBytes = 102400;
constexpr std::string_view kCrCrLf = "\r\r\n";

}  // namespace

std::string RepairCrCrLf(std::string_view bytes) {
  std::string repaired;
  repaired.reserve(bytes.size() + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.substr(i, kCrCrLf.size()) == kCrCrLf) {
      // One line end written with a carriage return too many.
      repaired += "\r\n";
      i += kCrCrLf.size() - 1;
    } else if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
      repaired += "\r\n";
    } else {
      repaired += bytes[i];
    }
  }
  return repaired;
}

bool FindCrCrLf(const std::string& path) {
  WriteEventLog(LOG_DEBUGLVL2, "Searching for 0D0D0A sequence.\n");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorToReadFileError(path);
    return false;
  }
  // Every downloaded message is searched: the block is not cleared first, since pread
  // writes what is then read.
  const auto block = std::make_unique_for_overwrite<char[]>(kSearchBlockBytes);
  off_t position = 0;
  bool found = false;
  for (;;) {
    const ssize_t got = ::pread(fd, block.get(), kSearchBlockBytes, position);
    if (got <= 0) break;
    if (std::string_view(block.get(), static_cast<size_t>(got)).find(kCrCrLf) != std::string_view::npos) {
      found = true;
      break;
    }
    if (static_cast<size_t>(got) < kSearchBlockBytes) break;
    // Step back so a sequence that spans two blocks is found.
    position += got - static_cast<off_t>(kCrCrLf.size());
  }
  ::close(fd);
  return found;
}

bool FixCrCrLf(const std::string& path) {
  WriteEventLog(LOG_DEBUGLVL2, "Fixing 0D0D0A sequence.\n");
  std::string bytes;
  if (!Platform::ReadWholeFile(path, bytes)) {
    SetLastErrorToReadFileError(path);
    return false;
  }
  if (WriteFileReplacing(path, RepairCrCrLf(bytes)) != FileWriteResult::Written) {
    SetLastErrorToSaveFileError(path);
    return false;
  }
  return true;
}

bool FixCrCrLfIfPresent(const std::string& path) { return !FindCrCrLf(path) || FixCrCrLf(path); }
