// What the record store needs of the rest of the program (see StoreServices.h).
#include "Quillora/store/StoreServices.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// Null means that no hook is installed; setting null again removes one.
std::atomic<StoreFaultHook> g_faultHook{nullptr};

}  // namespace

void StoreTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[1024];
    // Cuts a longer line to 1023 characters plus the terminator, so a long path shortens the trace
    // and cannot overrun the buffer.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    WriteEventLog(LOG_DEBUGLVL2, std::string(line));
}

void StorePump()
{
    (void)IsWaitCancelled();
}

int StoreDebugMode()
{
    return ReadIntSetting("Execution", "DebugMode", 0);
}

void ThrowStoreFileError(const char* operation, const std::string& path, int err)
{
    // The caller's errno comes in by value and is converted first, so the string building below
    // cannot disturb it.
    const uint32_t code = PlatformErrorFromErrno(err);
    ThrowVekException(std::string("Cannot ") + operation + " file \"" + path + "\"", code);
}

// Holds the wait dialog's scope out of the header, so users of CStoreProgress need not include
// WaitDialog.h.
struct CStoreProgress::CImpl {
    CWaitScope scope;
};

CStoreProgress::CStoreProgress() : m_impl(new CImpl) {}

CStoreProgress::~CStoreProgress()
{
    delete m_impl;
}

void CStoreProgress::Show(const char* text, int range)
{
    m_impl->scope.Show(text, nullptr, range, WAIT_PROGRESS_EVERY_LEVEL, false);
}

void CStoreProgress::Step()
{
    m_impl->scope.StepProgress(1);
}

void CStoreProgress::Hide()
{
    m_impl->scope.Hide();
}

void SetStoreFaultHook(StoreFaultHook hook)
{
    g_faultHook.store(hook);
}

void StoreFaultPoint(const char* step)
{
    // Loaded once into a local: testing and calling the global separately could call null if
    // another thread removed the hook in between.
    if (StoreFaultHook hook = g_faultHook.load())
        hook(step);
}
