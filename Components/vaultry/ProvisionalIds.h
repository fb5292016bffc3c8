// The provisional ids a connection has given to new rows, per table, over all its journals.
//
// A row object of a new row outlives the journal that made it: the row may be deleted,
// committed, or dropped by a later Open. Its id must then never be given to another row,
// or the stale row object would silently read and write that row instead of failing.
// So the counters belong to the connection, not to one journal, and only ever grow.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vaultry {

class ProvisionalIds {
 public:
  // The id for the next new row of the table: at least aboveJournal (one above every id in
  // the journal's copy of the table) and above every id given before.
  std::int64_t Next(const std::string& table, std::int64_t aboveJournal) const {
    const auto next = next_.find(table);
    return next != next_.end() && next->second > aboveJournal ? next->second : aboveJournal;
  }

  void Given(const std::string& table, std::int64_t id) {
    std::int64_t& next = next_[table];
    if (id + 1 > next) next = id + 1;
  }

 private:
  std::map<std::string, std::int64_t> next_;  // table -> the lowest id not given yet
};

}  // namespace vaultry
