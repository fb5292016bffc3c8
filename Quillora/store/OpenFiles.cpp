// The process-wide registry of open table, memo and index files (see OpenFiles.h).
#include "Quillora/store/OpenFiles.h"

#include "Quillora/store/StoreFiles.h"

namespace {

// Lives from the first Hold of a path to the Release that brings holders to 0; the next Hold then
// gets a fresh state.
struct CEntry {
    int holders = 0;
    std::shared_ptr<COpenFileState> state;
};

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, CEntry>& Entries()
{
    static auto* entries = new std::map<std::string, CEntry>();  // outlives late closers at exit
    return *entries;
}

}  // namespace

std::shared_ptr<COpenFileState> COpenFiles::Hold(const std::string& path, int* holdersBefore)
{
    const std::string key = StoreFiles::PathKey(path);
    std::lock_guard<std::mutex> guard(RegistryLock());
    CEntry& entry = Entries()[key];
    // Read before the increment, so 0 tells the caller that it is the first holder.
    if (holdersBefore)
        *holdersBefore = entry.holders;
    if (!entry.state)
        entry.state = std::make_shared<COpenFileState>();
    ++entry.holders;
    return entry.state;
}

void COpenFiles::Release(const std::string& path, const std::function<void()>& onLast)
{
    const std::string key = StoreFiles::PathKey(path);
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Entries().find(key);
    if (it == Entries().end())
        return;
    if (--it->second.holders > 0)
        return;
    Entries().erase(it);
    // Runs with the registry lock still held, so a new Hold of the path waits until onLast is
    // done; onLast must not call back into the registry, as the mutex is not recursive.
    if (onLast)
        onLast();
}

// A snapshot: the count can change as soon as the lock is let go.
int COpenFiles::Holders(const std::string& path)
{
    const std::string key = StoreFiles::PathKey(path);
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Entries().find(key);
    return it == Entries().end() ? 0 : it->second.holders;
}
