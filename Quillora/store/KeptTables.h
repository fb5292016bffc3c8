// Keeping the tables that one thread opens open for the length of a loop.
//
// While a CKeepTablesOpen lives on a thread, OpenSharedTable (TypedTable.h) on that thread
// hands out again a table it already opened there (same path, schema and mode) instead of
// opening the file anew, so a loop that opens the same tables for every item (an
// autoresponder's prospects, once or more per received message) opens each only once.
// What a kept table reads does not change: it reads the file at every use and sees the
// writes of any other object on the file, and its validation flag stops the worker after
// another thread's InvalidateAll, which a table opened afresh would not show. An inner one
// on the same thread leaves the keeping to the outer one. The tables are let go at its end,
// under the table mutex.
#pragma once

#include <memory>
#include <vector>

class CKeepTablesOpen {
public:
    CKeepTablesOpen();
    ~CKeepTablesOpen();
    CKeepTablesOpen(const CKeepTablesOpen&) = delete;
    CKeepTablesOpen& operator=(const CKeepTablesOpen&) = delete;

    struct Kept;

private:
    std::unique_ptr<std::vector<Kept>> m_kept;  // null in an inner one
};
