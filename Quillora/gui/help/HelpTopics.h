// Help topics: which page of the "Help" folder answers a help request, and where that
// page is on disk. No window here; the help window (HelpWindow.h) shows what these name.
//
// Every window asks for help with its help identifier (HelpRouting.h: the template number
// above kDialogHelpIdBase). Known templates have a page of their own; any other template
// gets "index.htm", and an identifier outside the templates' range gets "Index.htm". The
// help window's own identifier asks for nothing.
//
// The pages are looked up without regard to letter case: the names above spell one page
// two ways, and the folder holds each page once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr uint32_t IDD_HELP_WINDOW = 205;

// The page of a dialog template; "index.htm" for a template without one.
std::string GetHelpPage(uint32_t templateNumber);

// The page a help request shows; nothing for the help window's own identifier.
std::optional<std::string> HelpPageForRequest(uint32_t helpId);

// The "Help" folder beside the program file.
std::string GetHelpFolder();

// The file in folder whose name is page, ignoring letter case; folder/page itself when
// the folder has no such file (the browser then shows the missing page as it shows any).
// A page name that is not a plain file name is never looked up: folder/"Index.htm".
std::string FindHelpPageFile(const std::string& folder, std::string_view page);
