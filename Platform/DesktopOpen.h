// Handing a file, folder or address to the desktop's own opener ("xdg-open"), as a
// double click in the file manager would.
//
// The opener is started with an argument vector, never through a shell, so whatever the
// path holds (blanks, quotes, "$(...)", a leading '-') reaches it as one argument and
// nothing else runs. The call does not wait for the opener; a thread of its own reaps it.
#pragma once

#include <string>

namespace Platform {

// Whether the opener could be started; its own success is not known here.
bool OpenWithDesktop(const std::string& target);

}  // namespace Platform
