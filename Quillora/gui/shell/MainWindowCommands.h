// The main window's commands whose windows live in other folders: the help pages, the
// About box, backup and restore, the event viewer (one per process, made on first use,
// shown or hidden by its command), New (the New dialog) and Compose (a broadcast editor
// window). Connected once the main window exists.
#pragma once

#include <string>

class CMainFrame;

void ConnectMainWindowCommands(CMainFrame& frame);

// Hands a formatted log line to the event viewer while it is shown (GUI thread).
void ForwardLogLineToViewer(const std::string& line);

// Closes the event viewer, the help window and the broadcast editors (at the program's end).
void CloseToolWindows();
