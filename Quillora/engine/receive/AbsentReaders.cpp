// Autoresponders away from a mailbox; see AbsentReaders.h.
#include "Quillora/engine/receive/AbsentReaders.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "Platform/AsciiCase.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/StoreFiles.h"


// Works out which autoresponders read no mailbox of a given login, and keeps the notes of when
// they left. The constructor takes one snapshot of the accounts as a map from folded GUID to
// folded logins; IsAwayFrom asks that map, and AwayFrom and OwedAwayFrom filter their GUIDs
// through it. ReadLeftTimes and WriteLeftTimes turn the notes file into a map and back.
CReadersNow::CReadersNow(const std::vector<CAccountInfo>& accounts) {
  for (const CAccountInfo& account : accounts) {
    for (const std::string& guid : account.ListGuids)
      m_loginsOf[Platform::FoldAscii(guid)].insert(Platform::FoldAscii(account.LoginName));
  }
}

bool CReadersNow::IsAwayFrom(const std::string& guid, const std::string& login) const {
  const auto found = m_loginsOf.find(Platform::FoldAscii(guid));
  // A GUID that no account lists gives false, like one that still reads the login. One listed
  // under the logins ann and bob is away from carl, but not from BOB.
  return found != m_loginsOf.end() && found->second.count(Platform::FoldAscii(login)) == 0;
}

std::vector<std::string> AwayFrom(const std::vector<std::string>& guids, const std::string& login,
                                  const CReadersNow& readers) {
  std::vector<std::string> away;
  for (const std::string& guid : guids)
    if (readers.IsAwayFrom(guid, login)) away.push_back(guid);
  return away;
}

std::set<std::string> OwedAwayFrom(const OwedUids& owed, const std::string& login, const CReadersNow& readers) {
  // Being a set, it names an autoresponder once, however many UIDs it is owed.
  std::set<std::string> away;
  for (const auto& [uid, guids] : owed)
    for (const std::string& guid : guids)
      if (readers.IsAwayFrom(guid, login)) away.insert(Platform::FoldAscii(guid));
  return away;
}

LeftTimes ReadLeftTimes(const std::string& folder) {
  LeftTimes left;
  const std::string path = JoinPath(folder, kLeftTimesName);
  if (!IsPathThere(path)) return left;
  std::istringstream lines(ReadTextFile(path));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string guid;
    LeftNote note;
    // A blank line, or one without a number after the GUID, is skipped and the rest is still read.
    if (!(fields >> guid >> note.left)) continue;
    // The second number is optional: "g1 500" gives left 500 and reading 0.
    if (!(fields >> note.reading)) note.reading = 0;
    left[Platform::FoldAscii(guid)] = note;
  }
  return left;
}

void WriteLeftTimes(const std::string& folder, const LeftTimes& left) {
  const std::string path = JoinPath(folder, kLeftTimesName);
  if (left.empty()) {
    // A file that was not there already counts as removed.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    Platform::PlatformErrorFromErrno(errno, true);
    ThrowSaveFileError(path);
  }
  std::string text;
  // A reading of 0 is left out of the line, and ReadLeftTimes restores it as 0.
  for (const auto& [guid, note] : left)
    text += guid + " " + std::to_string(note.left) +
            (note.reading != 0 ? " " + std::to_string(note.reading) : std::string()) + "\n";
  if (!StoreFiles::ReplaceFileContents(path, text.data(), text.size())) ThrowSaveFileError(path);
}
