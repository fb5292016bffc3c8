// A child process for the crash test: runs one send pass of the daemon over the outgoing
// folder it is given, as the processing thread does, until every account is served.
//
//   senddaemon_crash_child <outgoing folder>
#include <chrono>
#include <string>
#include <thread>

#include "Quillora/Shared/SendDaemon/SendDaemon.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SendDaemon::CSendDaemon daemon;
  if (!daemon.Initialize(argv[1])) return 3;
  while (daemon.Dispatch()) daemon.WaitForSenderIdle(std::chrono::seconds(1));
  while (daemon.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}
