// What the record store needs of the rest of the program, in one place.
//
// The table engine writes "###" trace lines at the second debug level, keeps the window
// responsive during long work by running the wait dialog's message pump, reads the
// DebugMode setting and reports failures of file operations as exceptions carrying the
// platform error code. Crash tests also need to stop the process at the exact steps of
// a multi-step file change: StoreFaultPoint names those steps, and a test program may
// install a hook that is called at each of them (nothing happens without one).
#pragma once

#include <cstdint>
#include <string>

// A "###" trace line of the table engine, written at the second debug level.
[[gnu::format(printf, 1, 2)]] void StoreTrace(const char* format, ...);

// Lets the wait dialog's message pump run once; the answer is not used.
void StorePump();

// The wait dialog of the application shell around a long operation (progress mode 1:
// every level advances the bar). Hidden when it goes.
class CStoreProgress {
public:
    CStoreProgress();
    ~CStoreProgress();
    CStoreProgress(const CStoreProgress&) = delete;
    CStoreProgress& operator=(const CStoreProgress&) = delete;
    void Show(const char* text, int range);
    void Step();
    void Hide();

private:
    struct CImpl;
    CImpl* m_impl;
};

// The setting [Execution] DebugMode, read from the settings file at each call.
int StoreDebugMode();

// Throws a CVekException naming the failed file operation and the path, with the
// platform error code of errno (also stored as the last platform error).
[[noreturn]] void ThrowStoreFileError(const char* operation, const std::string& path, int err);

using StoreFaultHook = void (*)(const char* step);
void SetStoreFaultHook(StoreFaultHook hook);
void StoreFaultPoint(const char* step);
