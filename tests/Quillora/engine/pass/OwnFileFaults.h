// Faults of the program's own files for the whole-pass tests, made by mode bits or by a
// folder where a file goes (the tests run as root: a pass that must meet the fault runs
// without root's right to pass over modes, Pass(true)); and the event log's ERROR lines
// that name what failed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {

enum class Fault { None, UnwritableFolder, UnreadableFile, FolderInTheWay };

inline bool Break(Fault fault, const fs::path& at) {
  switch (fault) {
    case Fault::None:
      return true;
    case Fault::UnwritableFolder:
      return ::chmod(at.c_str(), 0555) == 0;
    case Fault::UnreadableFile:
      return MakeUnreadable(at);
    case Fault::FolderInTheWay:
      return fs::create_directories(at / "in-the-way");
  }
  return false;
}

inline bool Mend(Fault fault, const fs::path& at) {
  switch (fault) {
    case Fault::None:
      return true;
    case Fault::UnwritableFolder:
      return ::chmod(at.c_str(), 0755) == 0;
    case Fault::UnreadableFile:
      return MakeReadable(at);
    case Fault::FolderInTheWay:
      return fs::remove_all(at) > 0;
  }
  return false;
}

// Whether an ERROR line of the event log holds the text.
inline bool AnErrorSays(const std::string& text) {
  std::istringstream log(ReadFile(GetEventLogPath()));
  for (std::string line; std::getline(log, line);)
    if (line.find("[ERROR]") != std::string::npos && line.find(text) != std::string::npos) return true;
  return false;
}

inline bool AnErrorNames(const fs::path& file) { return AnErrorSays(file.string()); }

}  // namespace pass_world
