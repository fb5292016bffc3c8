// Private temporary files for the journal and its scratch databases.
//
// A file is created under a fresh unique name in the temporary folder (TMPDIR, else /tmp),
// readable and writable by its owner only, and is then used by that name: it is never
// deleted and made again, so nobody can slip another file or a link into the name between
// the two. Failures are std::filesystem::filesystem_error.
#pragma once

#include <string>

namespace vaultry {

// Creates a new, empty file (mode 0600) and returns its path.
std::string CreateTempFile();

// Deletes a file; one that is already gone is no failure.
void RemoveTempFile(const std::string& path);

}  // namespace vaultry
