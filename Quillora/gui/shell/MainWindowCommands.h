// The main window's commands whose windows live in other folders: the help pages, the
// About box, backup and restore, and the event viewer (one per process, made on first use,
// shown or hidden by its command). Connected once the main window exists.
#pragma once

#include <string>

class CMainFrame;

void ConnectMainWindowCommands(CMainFrame& frame);

// Hands a formatted log line to the event viewer while it is shown (GUI thread).
void ForwardLogLineToViewer(const std::string& line);

// Closes the event viewer and the help window (at the program's end).
void CloseToolWindows();
