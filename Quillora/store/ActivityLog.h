// The activity log "%u.ACL" of an autoresponder: one row per change to its prospect list
// and per message sent to a prospect. Only appended to; emptied and deleted with its
// autoresponder, never copied.
//
// Columns: 1 address (128), 2 time (seconds since 1970, StoredTime.h), 3 source (256:
// the rule's name, "Delivery failed", "Manual" or the sent message's source hint), 4 kind.
// An entry is written as Add, then SetAddress, SetTime (now), SetSource and SetKind.
#pragma once

#include "Quillora/store/TypedTable.h"

#include <cstdint>
#include <string>

enum ActivityKind : int {
    ACTIVITY_RULE_ADDED = 0,
    ACTIVITY_PROCESSING_REMOVED = 1,
    ACTIVITY_MANUAL_ADDED = 2,
    ACTIVITY_MANUAL_REMOVED = 3,
    ACTIVITY_MESSAGE_SENT = 4,
};

class CActivityRecord : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();

    std::string GetAddress() { return GetString(1); }
    void SetAddress(const std::string& address) { SetString(1, address); }
    int64_t GetTime();
    void SetTime(int64_t seconds);
    std::string GetSource() { return GetString(3); }
    void SetSource(const std::string& source) { SetString(3, source); }
    int GetKind() { return GetInt(4); }
    void SetKind(int kind) { SetInt(4, kind); }

    // Empty address and source, time 0; the kind stays empty (reads 0).
    void SetDefaults();
};

class CActivityLog : public CSSArray<CActivityRecord> {
public:
    using CSSArray<CActivityRecord>::CSSArray;
    static const CSTableColumnDef* GetSchema() { return CActivityRecord::GetColumns(); }
};
