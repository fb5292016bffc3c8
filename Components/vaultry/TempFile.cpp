// Private temporary files created with mkstemp.
#include "Components/vaultry/TempFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vaultry {

std::string CreateTempFile() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  std::string name = (folder / "vaultry-XXXXXX").string();
  // mkostemp makes the file with O_EXCL and mode 0600 under a name nobody held before.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    throw std::filesystem::filesystem_error("create_temp_file", folder,
                                            std::error_code(errno, std::generic_category()));
  }
  // Closed before SQLite opens the file: closing a descriptor of a file drops every POSIX
  // lock that this process holds on it, SQLite's included.
  ::close(fd);
  return name;
}

void RemoveTempFile(const std::string& path) { std::filesystem::remove(path); }

}  // namespace vaultry
