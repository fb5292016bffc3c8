// Names that the journal database and the merge share.
//
// A data table T of the journal has the extra flag column below; T + DeletedIdsSuffix lists
// the committed ids deleted through the journal. Tables whose names contain BookkeepingMark
// are the journal's own and are never merged as data.
#pragma once

namespace vaultry::journal_names {

inline constexpr const char* NewFlagColumn = "_VAULTRY_IS_NEW";
inline constexpr const char* DeletedIdsSuffix = "_VAULTRY_DELETED_IDS";
inline constexpr const char* BookkeepingMark = "_VAULTRY_";
// The alias of a journal file attached to the database file during a merge.
inline constexpr const char* ChangesAlias = "VAULTRY_CHANGES";

}  // namespace vaultry::journal_names
