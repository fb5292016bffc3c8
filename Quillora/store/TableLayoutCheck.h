// Which layout the records of a table file P are in when P + ".ver" names an older layout
// than the current one, or is missing: told from the files themselves before anything
// reads the records in the older layout or upgrades them.
//
// The file is read both ways, and each reading is judged on all that the table's files
// say about it:
// - its whole records: each has the status 'N' or 'Y' (or is all zero: an append that
//   stopped before its status), a terminating zero in every text column, and in every
//   memo column -1 or the start of a block of the memo store P + ".dat1" that no other
//   column of the table names. Counter and binary columns may hold any bytes, so they
//   tell nothing;
// - the index P + ".IDX", where there is one: whether it lists every live record of the
//   reading and nothing past its last one (an index that a crash left stale fits neither);
// - what follows the whole records: a part of one more, which is the start of an append
//   when it begins with a status and sound columns, or is all zero.
//
// A reading of the current layout that holds at least one whole record and all of them
// sound is never taken for the older layout, whatever follows them: rewriting such a file
// as an older one would cut it and scramble every record. Such a file is Current when the
// older reading fails somewhere (or the index fits only the current reading), and
// CannotTell when both readings hold. Otherwise the file is Older when the older reading
// holds (and the index does not fit only the current one), and Damaged when it does not.
// An empty file, and a version whose records are as long as the current ones, are Older
// without being read. A version that lays out no column is left to the open to refuse
// (Older) unless the file holds sound current records.
#pragma once

#include <cstdint>
#include <string>

struct CSTableColumnDef;

enum class LayoutVerdict {
    Older,       // the records are those of the version file's layout
    Current,     // they are the current layout's: the version file is missing or wrong
    CannotTell,  // they read soundly both ways and nothing else tells the layouts apart
    Damaged,     // they read soundly in neither layout
};

struct CLayoutJudgement {
    LayoutVerdict verdict = LayoutVerdict::Older;
    std::string found;  // what the records showed, for the log line of a refusal
};

// Judges the file fd of table P; it only reads.
CLayoutJudgement JudgeTableLayout(int fd, const std::string& tablePath, const CSTableColumnDef* schema,
                                  uint32_t version);

// Writes the ERROR line of an open refused for the judgement (any verdict but Older) to
// the event log, once per table and finding in a process: what was found, that no file
// was changed, and what the user can do.
void ReportLayoutRefusal(const CLayoutJudgement& judgement, const std::string& tablePath, uint32_t version);
