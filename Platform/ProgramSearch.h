// Finding a program file by name, as a shell would, in a list of folders.
#pragma once

#include <string>
#include <vector>

namespace Platform {

// The folders of $PATH in order; an empty item is the current folder.
std::vector<std::string> PathFolders();
// The folder of the running program file; "" when it cannot be read.
std::string RunningProgramFolder();
// The first executable folder/name; a name with a '/' stands for itself. "" when none.
std::string FindProgram(const std::string& name, const std::vector<std::string>& folders);

}  // namespace Platform
