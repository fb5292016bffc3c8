// Which layout the records of a table file P are in when P + ".ver" names an older layout
// than the current one, or is missing: told from the files themselves before anything
// reads the records in the older layout or upgrades them.
//
// The file is read both ways, and each reading is judged on all that the table's files
// say about it:
// - its whole records: each has the status 'N' or 'Y' (or is all zero: an append that
//   stopped before its status), a terminating zero in every text column, a text of the
//   column's value kind where the schema marks one (a flag "0" or "1", a decimal number;
//   the empty text always counts), and in every memo column -1 or the start of a block
//   of the memo store P + ".dat1" that no other column of the table names. Counter and
//   binary columns may hold any bytes, so they tell nothing. The program's own rows
//   always hold their columns' kinds, so the kinds fail only a reading that is wrong (a
//   status byte or a name read as a flag or a number);
// - the index P + ".IDX", where there is one: whether it lists every live record of the
//   reading and nothing past its last one (an index that a crash left stale fits neither);
// - what follows the whole records: a part of one more, which is the start of an append
//   when it begins with a status and sound columns, or is all zero; it begins as an
//   append begins when it starts with a status, whatever follows, or is all zero.
//
// A reading of the current layout that holds at least one whole record and all of them
// sound is never taken for the older layout, whatever follows them: rewriting such a file
// as an older one would cut it and scramble every record. Such a file is Current when the
// older reading fails somewhere (or the index fits only the current reading). When both
// readings hold, the memo store decides where it can: the blocks that ".dat2" does not
// list as free should all be named by the records, but for what one interrupted change
// leaves (TableLayoutCheck.cpp). A reading that explains the store so wins over one that
// does not (Older only while the current reading does not explain it); CannotTell is left
// where both or neither explain it, as without memo columns or blocks in use. Otherwise
// the file is Older when the whole records of the older reading hold (and the index does
// not fit only the current one) and what follows them begins as an append begins (a
// power cut may leave any bytes after an append's status), and Damaged when it does not;
// but where what follows is no sound start of an append while the current reading fails
// on nothing but blocks that the memo store does not hold (a current table whose store
// is gone or cut reads so), CannotTell.
// An empty file, and a version whose records are as long as the current ones, are Older
// without being read. A version that lays out no column had no such table: a file that
// holds bytes under it is Current when they are sound current records, and otherwise
// Damaged.
#pragma once

#include <cstdint>
#include <string>

struct CSTableColumnDef;

enum class LayoutVerdict {
    Older,       // the records are those of the version file's layout
    Current,     // they are the current layout's: the version file is missing or wrong
    CannotTell,  // they read soundly both ways and neither the index nor the memo store tells them apart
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
// was changed, and what the user can do (for CannotTell: keep the files, restore a backup
// from while this version still opened the table, or start the table again).
void ReportLayoutRefusal(const CLayoutJudgement& judgement, const std::string& tablePath, uint32_t version);
