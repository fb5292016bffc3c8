// The program's one start-up and one shut-down: every duty the record store, the engine,
// the send daemon and the worker ask of the program, in the order they need, with the
// window's own steps passed in as functions (the application object gives the real
// windows; tests give light stand-ins).
//
// Start-up, in order:
//  1. the data folder: it must be a folder (62200) and be creatable (62201); it becomes
//     the working folder (62227);
//  2. the instance lock, before any table is opened; when another process of this data
//     folder holds it, that instance is asked to come to the front and this start ends
//     (62208 when it does not answer);
//     then the splash screen shows;
//  3. the record store's session: after a run that did not end cleanly the indexes are
//     verified on first use, a warning is logged and the repair step runs (when its
//     question goes unanswered, this run too ends without the clean-shut-down mark);
//  4. the thread launcher, made here on the main thread at normal priority, before
//     anything can reach the send daemon (its sender threads start through it);
//  5. the data-field values of rule entries, and the engine's steps and built-in rules;
//  6. the send daemon's logger into the event log and the daemon over "Mail/Outbox";
//  7. the main window, which becomes the receiver of the worker's status and of new
//     event-log lines, and the activation socket for later starts;
//  8. on a first start, the set-up ([Execution] Configured := 1 when it says so);
//  9. the worker's hooks, then the worker thread (stopped first when [Execution]
//     AutostartService is 0).
// Shut-down, in order: the activation socket closes, the worker ends (the window keeps
// its events flowing meanwhile), the dial-up link is hung up when [Connection] HangUp is
// set, the status and log receivers go, the window's own teardown runs, the send daemon
// lets its accounts go, and the clean-shut-down mark is written last (not after a start
// whose repair question went unanswered).
#pragma once

#include <functional>
#include <string>

#include "Platform/StatusSink.h"
#include "Platform/StringTable.h"

inline constexpr uint32_t IDS_INIT_FAILED = 62198;
inline constexpr uint32_t IDS_DATA_PATH_NOT_FOLDER = 62200;
inline constexpr uint32_t IDS_DATA_FOLDER_NOT_CREATED = 62201;
inline constexpr uint32_t IDS_ALREADY_RUNNING = 62208;
inline constexpr uint32_t IDS_WORKING_FOLDER_FAILED = 62227;
inline constexpr uint32_t IDS_UNCLEAN_SHUTDOWN_LOGGED = 62228;
inline constexpr Platform::StringTableEntry kProgramLifetimeStrings[] = {
    {IDS_INIT_FAILED, "IDS_INIT_FAILED", "The application failed to initialize properly: %s"},
    {IDS_DATA_PATH_NOT_FOLDER, "IDS_DATA_PATH_NOT_FOLDER",
     "The path \"%s\" is not a directory. Please remove the file and restart the application. \n\n"
     "The application will now shut down."},
    {IDS_DATA_FOLDER_NOT_CREATED, "IDS_DATA_FOLDER_NOT_CREATED",
     "Failed to create the data directory \"%s\". \n\nThe application will now shut down."},
    {IDS_ALREADY_RUNNING, "IDS_ALREADY_RUNNING", "Another instance of this application is already running. "},
    {IDS_WORKING_FOLDER_FAILED, "IDS_WORKING_FOLDER_FAILED", "Failed to set working directory."},
    {IDS_UNCLEAN_SHUTDOWN_LOGGED, "IDS_UNCLEAN_SHUTDOWN_LOGGED",
     "The last run of the program did not end cleanly: the database indexes are verified as they are opened."},
};
inline const Platform::StringTableRegistration kProgramLifetimeStringsRegistered{kProgramLifetimeStrings};

// The window's steps of the sequence. An empty function is skipped.
struct ProgramParts {
  std::function<void()> showSplash;                  // once the instance lock is held
  // After an unclean run: the repair question and the repair. False when the question
  // was never answered (a termination signal ended it): the run then leaves the mark of
  // an unclean end, so that the next start asks again.
  std::function<bool()> repairDatabases;
  std::function<Platform::IStatusSink*()> createMainWindow;  // answers the window's sink
  std::function<void()> logLinesQueued;              // any thread; must only post
  std::function<bool()> activate;                    // the listener's thread; true once raised
  std::function<bool()> firstStart;                  // the set-up; true: configured
  std::function<void()> closeWindows;                // the window's teardown at exit
};

enum class StartOutcome {
  Started,
  OtherInstanceActivated,  // this process should end quietly
};

// Throws CException with the reason when a step fails (the caller shows it in 62198).
StartOutcome StartProgram(const ProgramParts& parts);
// Only after StartProgram answered Started.
void EndProgram(const ProgramParts& parts);

// The first step alone: the data folder checked, made and entered; its path.
std::string CheckDataFolder();
