// Whether the mail processing should stop: the user made the server inactive, or the
// program is exiting. Two process-wide atomic flags, set by the server's start and stop
// and by the shut-down; reading them takes no lock and never fails, so long loops on any
// thread (also inside a library callback) poll IsStopRequested freely.
#pragma once

// Either flag is raised.
bool IsStopRequested();

// Each flag alone.
bool IsServerStopRequested();
bool IsExitRequested();

// The server was made inactive (true) or active again (false).
void SetServerStopRequested(bool requested);
// The program is exiting.
void SetExitRequested(bool requested);
