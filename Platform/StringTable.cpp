// The process-wide table of numbered texts, filled by static registrations.
#include "Platform/StringTable.h"

#include <mutex>
#include <unordered_map>

namespace Platform {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<uint32_t, const StringTableEntry*> byId;
  std::vector<std::string> duplicates;
};

// Constructed on first use, so registrations running during static initialisation of
// other units find it ready; never destroyed, so late lookups at exit stay valid.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

StringTableRegistration::StringTableRegistration(std::span<const StringTableEntry> entries) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const StringTableEntry& entry : entries) {
    auto [it, inserted] = table.byId.emplace(entry.id, &entry);
    if (!inserted && it->second != &entry) {
      table.duplicates.push_back(std::to_string(entry.id) + " " + std::string(it->second->name) +
                                 " " + std::string(entry.name));
    }
  }
}

std::string LoadResourceString(uint32_t id) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.byId.find(id);
  return it == table.byId.end() ? std::string() : std::string(it->second->text);
}

bool HasResourceString(uint32_t id) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.byId.count(id) != 0;
}

std::vector<std::string> StringTableDuplicates() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.duplicates;
}

}  // namespace Platform
