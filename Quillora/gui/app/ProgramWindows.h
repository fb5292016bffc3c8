// The windows that lower layers reach only through hooks, connected in one place: the
// editor's dialogs, the options sheet of the main window, the set-up wizard of a first
// start and the repair question after an unclean run. The program calls
// ConnectProgramWindows before its application object starts; the end-to-end test calls
// the same function, so it drives what a user meets.
#pragma once

void ConnectProgramWindows();
