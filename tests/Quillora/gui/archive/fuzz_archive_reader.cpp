// Fuzz target of the archive reader of a restore. The input is the archive file; it is
// looked through for a backup's files and extracted into a fresh empty folder inside a
// scratch folder. Besides surviving any input, the extraction must write nothing but
// plain files and folders, and only inside its folder: after it, the scratch folder holds
// the archive and the folder alone, and the folder holds no link.
#include "Quillora/gui/archive/DataArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz_archive_reader.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { fs::remove_all(Scratch()); });
    return fs::path(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path archive = Scratch() / "input.zip";
  const fs::path folder = Scratch() / "out";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directory(folder);
  // The check of a backup's files reads the same directory first.
  HoldsBackupFiles(archive.string());
  ExtractArchive(archive.string(), folder.string());

  for (const auto& entry : fs::directory_iterator(Scratch())) {
    if (entry.path() != archive && entry.path() != folder) {
      std::fprintf(stderr, "written outside the folder: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory())) {
      std::fprintf(stderr, "not a plain file or folder: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  fs::remove_all(folder);
  return 0;
}
