// The process-wide registry of open table, memo and index files.
//
// Several objects of one process may have the same file open (the GUI's and the worker's
// tables). Two things must then be decided for the file rather than for one object:
// - deleting an emptied file: only the last holder may delete it; removing the name while
//   another object still writes through its descriptor would make those writes vanish
//   with the unlinked file;
// - the last value of each counter column: every append of any object on the file
//   advances it, so two objects never hand out the same number;
// - the generation of the file under the name, which a pack (replacing the file) and a
//   removal of records (shortening it) raise, and a count of the writes to its records.
// Files are known by StoreFiles::PathKey of their path.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct COpenFileState {
    std::mutex lock;
    // Raised when an object replaces the file under its name (a pack) or shortens it:
    // every other object then opens the name again before its next call.
    std::atomic<uint64_t> generation{0};
    // Raised by every write of any object to the file's records: a record that another
    // object read whole and kept (CSTable's read of the current record) is read again.
    std::atomic<uint64_t> writes{0};
    // counter column (its schema position) -> last value handed out
    std::map<int, uint32_t> counterLast;
};

class COpenFiles {
public:
    // Adds one holder of the file; gives its shared state and how many holders it had
    // before this one.
    static std::shared_ptr<COpenFileState> Hold(const std::string& path, int* holdersBefore = nullptr);

    // Drops one holder. When it was the last, onLast runs while no other object can
    // take the file up, so a delete inside it never races a new open.
    static void Release(const std::string& path, const std::function<void()>& onLast = {});

    static int Holders(const std::string& path);
};
