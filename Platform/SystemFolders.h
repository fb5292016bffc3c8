// Where the program keeps its files on this system: the XDG base folders, the data folder
// "Brandvik/Quillora/3" under $XDG_DATA_HOME, the key folder under $XDG_CONFIG_HOME and the
// temporary folder. Every folder text ends with '/'. Nothing here creates folders except
// EnsurePrivateFolder, and nothing is cached: the utility layer keeps what it asked for.
#pragma once

#include <string>

namespace Platform {

// $XDG_DATA_HOME, else $HOME/.local/share; "" when neither is set (absolute paths only,
// as the XDG rules ask: a relative value is ignored).
std::string GetXdgDataHome();
// $XDG_CONFIG_HOME, else $HOME/.config; "" when neither is set.
std::string GetXdgConfigHome();

// GetXdgDataHome() + "Brandvik/Quillora/3/"; "" when there is no data home.
std::string GetDataFolderPath();
// GetXdgConfigHome() + "Brandvik/Quillora/"; "" when there is no config home.
std::string GetConfigFolderPath();

// $TMPDIR when set and absolute, else "/tmp/"; always with a trailing '/'.
std::string GetSystemTempFolder();

// Creates the folder and its missing parents, each new one with mode 0700. Returns false
// with the last platform error set when a level cannot be made.
bool EnsurePrivateFolder(const std::string& path);

// Files and folders that the program creates are for its user alone (0600 and 0700):
// the process umask becomes 077. Called once, early, before other threads start.
void UsePrivateFileModes();

}  // namespace Platform
