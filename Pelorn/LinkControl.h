// What the controller does: dial, hang up or test a pppd link, answering one code.
//
// Running links are found among the processes: a pppd is a process whose first argument
// is the configured pppd path (or its bare file name), and it belongs to entry NAME when
// its arguments hold "call NAME". Dialling runs "pppd call NAME updetach", which returns
// once the link is up (or failed), within a time limit of our own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct LinkSettings {
  std::string pppd;  // path of pppd
  std::chrono::milliseconds dialLimit{std::chrono::seconds(60)};
  std::chrono::milliseconds hangUpLimit{std::chrono::seconds(20)};
};

// From the environment: PELORN_PPPD (default /usr/sbin/pppd), PELORN_DIAL_SECONDS and
// PELORN_HANGUP_SECONDS (limits, for tests).
LinkSettings LinkSettingsFromEnvironment();

// The pppd processes (of entry, unless it is null), in order of process id. False when
// the process list cannot be read.
bool FindPppdProcesses(const std::string& pppd, const std::string* entry, std::vector<pid_t>& found);

uint32_t DialLink(const LinkSettings& settings, const std::string& entry);
uint32_t HangUpLink(const LinkSettings& settings, const std::string& entry);
uint32_t TestLinks(const LinkSettings& settings);

// Parses the line and runs its command: kLinkBadCommandLine for a malformed line.
uint32_t RunPelorn(std::string_view commandLine, const LinkSettings& settings);

// Stops the pppd that a dial is waiting for (from a signal handler).
void StopDialInProgress();
