// The program's numbered texts: one table, filled by every unit that owns texts.
//
// Each unit declares its texts beside the code that uses them, as an array of
// {number, constant name, text} and a registration object, both inline in its header:
//
//   inline constexpr uint32_t IDS_DATABASE_CHANGED = 62633;
//   inline constexpr Platform::StringTableEntry kEngineStrings[] = {
//       {IDS_DATABASE_CHANGED, "IDS_DATABASE_CHANGED", "The database has been changed.\n"},
//   };
//   inline const Platform::StringTableRegistration kEngineStringsRegistered{kEngineStrings};
//
// Because the registration is an inline variable of the header, every program that uses
// one of the constants also registers the table, even when it links the unit from a static
// library. A number given by two different entries is kept once (the first wins) and
// reported by StringTableDuplicates(), which the tests check.
//
// Some numbered texts are stored data (63519 "STOP", data-field names): they never change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct StringTableEntry {
  uint32_t id;
  std::string_view name;  // the named constant, for messages about duplicates
  std::string_view text;
};

// Adds a table; the entries must outlive the program (static storage).
class StringTableRegistration {
 public:
  explicit StringTableRegistration(std::span<const StringTableEntry> entries);
};

// The text of a number; "" when no registered table has it.
std::string LoadResourceString(uint32_t id);

// Whether a number has a text.
bool HasResourceString(uint32_t id);

// Numbers that two different entries claimed, with both constant names, one line each:
// "<id> <first name> <second name>". Empty when every number is unique.
std::vector<std::string> StringTableDuplicates();

}  // namespace Platform

using Platform::LoadResourceString;
