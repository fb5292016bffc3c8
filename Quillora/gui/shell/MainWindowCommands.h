// The main window's commands whose windows live in other folders: the help pages, the
// About box, backup and restore, the options, the event viewer (one per process, made on
// first use, shown or hidden by its command), New (the New dialog) and Compose (a
// broadcast editor window). Connected once the main window exists.
//
// The event viewer outlives a run: RestoreEventViewer, at the end of the start-up, makes
// it (shown or hidden) when the last run ended with it there ("Log Details Window":
// LoadAtStartup, ShowAtStartup), and from then on the main window's end writes how it
// leaves the viewer.
#pragma once

#include <functional>
#include <string>

class CMainFrame;
class wxWindow;

// The options sheet, run modally over the main window. The set-up windows install it
// before the main window is made; without one the Options command stays disabled.
using OptionsRunner = std::function<void(wxWindow* parent)>;
void SetOptionsRunner(OptionsRunner runner);

void ConnectMainWindowCommands(CMainFrame& frame);

// Shows the event viewer (and brings it to the front) whether or not it was shown.
void ShowEventViewer();

// The event viewer as the last run left it (see above).
void RestoreEventViewer();

// Hands a formatted log line to the event viewer while it is shown (GUI thread).
void ForwardLogLineToViewer(const std::string& line);

// Closes the event viewer, the help window and the broadcast editors (at the program's end).
void CloseToolWindows();
