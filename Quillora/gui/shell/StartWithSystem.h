// Starting the program when the user logs in: the desktop's autostart entry
// "quillora.desktop" in $XDG_CONFIG_HOME/autostart (else ~/.config/autostart).
//
// The entry is a Desktop Entry file of type Application whose Exec line runs the program
// file by its full path, quoted as that format asks, so a path with blanks, quotes or
// dollar signs runs as it is. It is written to a temporary file of the same folder and
// renamed over the entry, so a reader never sees half a file.
//
// Enabled means: the entry is a regular file (a link or a folder of that name is not
// ours), its [Desktop Entry] group has Type=Application, and Hidden is not true. The
// program's path in it is not compared: a moved program still counts as enabled, and
// Enable writes the new path. Disable removes only an entry that reads as enabled and
// answers true when there is nothing to remove; anything else of that name is left alone.
// No function throws or shows a message; false means the folder or file could not be
// written or removed.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kAutostartEntryName = "quillora.desktop";

// The full path of the entry; "" when neither XDG_CONFIG_HOME nor HOME is set.
std::string GetAutostartEntryPath();

// The Exec value for a program path: one argument, quoted when it needs to be, with the
// escapes of the file format's string values applied on top.
std::string AutostartExecValue(std::string_view programPath);

bool IsStartWithSystemEnabled();
// programPath "" is the running program's file.
bool EnableStartWithSystem(const std::string& programPath = {});
bool DisableStartWithSystem();
