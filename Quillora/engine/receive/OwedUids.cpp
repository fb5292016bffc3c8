// Messages a folder still owes some of its autoresponders; see OwedUids.h.
#include "Quillora/engine/receive/OwedUids.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/StoreFiles.h"

namespace {
// The owner of a line that names nobody: its message is owed to no autoresponder here.
constexpr const char* kNobody = "-";
}  // namespace

// Fields are split at white space, so neither a GUID nor a UID can hold a blank. Lines with the
// same UID join in one set: "AB 17" and "CD 17" give owed["17"] = {"ab", "cd"}.
OwedUids ReadOwedUids(const std::string& folder) {
  OwedUids owed;
  const std::string path = JoinPath(folder, kOwedUidsName);
  if (!IsPathThere(path)) return owed;
  std::istringstream lines(ReadTextFile(path));
  for (std::string guid, uid; lines >> guid >> uid;) {
    // Taken before the owner is looked at: a "-" line still makes its entry, with an empty set,
    // which differs from a UID that is not listed.
    std::set<std::string>& owners = owed[uid];
    if (guid != kNobody) owners.insert(ToLowerAscii(guid));
  }
  return owed;
}

void WriteOwedUids(const std::string& folder, const OwedUids& owed) {
  const std::string path = JoinPath(folder, kOwedUidsName);
  if (owed.empty()) {
    // A file already missing counts as removed, so an empty list can be written twice.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    PlatformErrorFromErrno(errno, true);
    ThrowSaveFileError(path);
  }
  std::string text;
  for (const auto& [uid, guids] : owed) {
    // Without this line a UID with no owners would vanish at the next read.
    if (guids.empty()) text += std::string(kNobody) + " " + uid + "\n";
    for (const std::string& guid : guids) text += guid + " " + uid + "\n";
  }
  if (!StoreFiles::ReplaceFileContents(path, text.data(), text.size())) ThrowSaveFileError(path);
}
