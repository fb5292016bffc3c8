// Whether a folder of batches (an inbox folder, its ".Trash") can be listed whole. A batch
// folder that the program cannot list (no access, an I/O error) hides its messages: taken
// for an empty one, its messages would be left behind, never answered or never deleted on
// the server. Each answer is the error text that names the folder, "" when all is listed.
#pragma once

#include <string>

// The first batch folder of the folder that cannot be listed ("" when all can be; one
// removed meanwhile hides nothing).
std::string UnreadableBatchFolder(const std::string& folder);
// The folder itself when it is there but cannot be listed, else UnreadableBatchFolder ("" too
// when the folder is not there).
std::string UnlistedFolder(const std::string& folder);
