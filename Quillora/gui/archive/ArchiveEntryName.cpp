// Names and kinds of archive entries that a restore accepts.
#include "Quillora/gui/archive/ArchiveEntryName.h"

#include <sys/stat.h>

namespace {

constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostOsX = 19;
constexpr uint32_t kDosFolderAttribute = 0x10;

bool IsSafeRelativeName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // A backslash is a separator on some systems and a plain byte on ours: either way the
  // name means something else to the tool that made it than to us, so it is refused.
  if (name.find('\\') != std::string_view::npos) return false;
  // "C:" at the start is a drive, whatever follows it.
  if (name.size() >= 2 && name[1] == ':') return false;
  if (name.back() == '/') name.remove_suffix(1);
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

ArchiveEntryKind ClassifyArchiveEntry(std::string_view name, unsigned hostSystem, uint32_t externalAttributes) {
  if (!IsSafeRelativeName(name)) return ArchiveEntryKind::Refused;
  bool folder = name.back() == '/';
  if (hostSystem == kHostUnix || hostSystem == kHostOsX) {
    const uint32_t type = (externalAttributes >> 16) & S_IFMT;
    if (type == S_IFDIR) {
      folder = true;
    } else if (type != 0 && type != S_IFREG) {
      // Links, devices, pipes and sockets: nothing of the data folder is one.
      return ArchiveEntryKind::Refused;
    } else if (type == S_IFREG && folder) {
      return ArchiveEntryKind::Refused;
    }
  } else if ((externalAttributes & kDosFolderAttribute) != 0) {
    folder = true;
  }
  return folder ? ArchiveEntryKind::Folder : ArchiveEntryKind::File;
}

std::string ArchiveEntryPath(std::string_view name) {
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return std::string(name);
}
