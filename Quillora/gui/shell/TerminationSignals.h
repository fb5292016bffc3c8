// SIGTERM, SIGINT and SIGHUP (how a desktop's log-out and a service manager end a
// program) turn into an orderly shut-down: the handler only writes to a pipe, and a
// small thread that reads it calls the given function, which hands the request to the
// GUI thread. A second signal while the first is handled changes nothing.
#pragma once

#include <functional>

// Installs the handlers; onSignal runs on the watcher thread, once per signal.
void InstallTerminationSignals(std::function<void()> onSignal);
