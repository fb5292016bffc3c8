// The prospects of one autoresponder: the table "%u.MBR" with its e-mail index
// "%u.MBR.IDX" (record numbers sorted by address without regard to case).
//
// Columns: 1 e-mail address (128, the index key), 2-4 first, middle and last name (30
// each), 5 notes (512), 6 inactive flag, 7 GUID of the last follow-up sent ("STOP" when
// follow-ups are stopped), 8 time of the last follow-up or of the addition (seconds since
// 1970, StoredTime.h), 9-72 the 64 custom values (memo), 73 the header of the message
// that added the prospect (memo).
//
// The index lists every live record exactly once: the address is written only through
// CMember::SetEmail and a prospect is deleted only through CMember::Delete, both of which
// move the index entry in the same locked step; a pack is always followed by a rebuild.
// An address longer than its column is refused with a warning, never stored cut: a cut
// address matches no sender, so each message from that sender would add another copy.
#pragma once

#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/IndexedTable.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMemberEmailColumn = 1;
inline constexpr int kMemberFirstNameColumn = 2;
inline constexpr int kMemberMiddleNameColumn = 3;
inline constexpr int kMemberLastNameColumn = 4;
inline constexpr int kMemberNotesColumn = 5;
inline constexpr int kMemberInactiveColumn = 6;
inline constexpr int kMemberLastFollowUpIdColumn = 7;
inline constexpr int kMemberLastFollowUpTimeColumn = 8;
inline constexpr int kMemberFirstCustomColumn = 9;
inline constexpr int kMemberCustomFieldCount = 64;
inline constexpr int kMemberSourceMessageColumn = 73;

inline constexpr const char* kNewMemberEmail = "Enter an email here";

class CMembersByEmail : public CSSIndex<CCompareEmail, kMemberEmailColumn> {
public:
    CMembersByEmail(const CSharedPointer<CSTable>& table, const std::string& path)
        : CSSIndex<CCompareEmail, kMemberEmailColumn>(table, path)
    {
    }
};

class CMember : public CSSIndexedRecord<CMembersByEmail> {
public:
    using CSSIndexedRecord<CMembersByEmail>::CSSIndexedRecord;
    static const CSTableColumnDef* GetColumns();

    std::string GetEmail() { return GetString(kMemberEmailColumn); }
    // Writes the address and moves the record to its place in the index. An address
    // longer than the column is refused: a warning is logged, nothing changes, false.
    bool SetEmail(const std::string& email);
    std::string GetFirstName() { return GetString(kMemberFirstNameColumn); }
    // The name and notes setters cut a text longer than its column at a character's end
    // and answer whether the column holds it whole.
    bool SetFirstName(const std::string& name) { return SetString(kMemberFirstNameColumn, name); }
    std::string GetMiddleName() { return GetString(kMemberMiddleNameColumn); }
    bool SetMiddleName(const std::string& name) { return SetString(kMemberMiddleNameColumn, name); }
    std::string GetLastName() { return GetString(kMemberLastNameColumn); }
    bool SetLastName(const std::string& name) { return SetString(kMemberLastNameColumn, name); }
    std::string GetNotes() { return GetString(kMemberNotesColumn); }
    bool SetNotes(const std::string& notes) { return SetString(kMemberNotesColumn, notes); }
    bool IsInactive() { return GetInt(kMemberInactiveColumn) != 0; }
    void SetInactive(bool inactive) { SetInt(kMemberInactiveColumn, inactive ? 1 : 0); }
    std::string GetLastFollowUpId() { return GetString(kMemberLastFollowUpIdColumn); }
    void SetLastFollowUpId(const std::string& guid) { SetString(kMemberLastFollowUpIdColumn, guid); }
    int64_t GetLastFollowUpTime();
    void SetLastFollowUpTime(int64_t seconds);
    // Custom value i (0-63) is column 9 + i.
    std::string GetCustomFieldValue(int i) { return GetString(kMemberFirstCustomColumn + i); }
    void SetCustomFieldValue(int i, const std::string& value) { SetString(kMemberFirstCustomColumn + i, value); }
    std::string GetSourceMessage() { return GetString(kMemberSourceMessageColumn); }
    void SetSourceMessage(const std::string& header) { SetString(kMemberSourceMessageColumn, header); }

    // Takes the record out of the index, then marks it deleted.
    void Delete() { DeleteIndexed(); }
    std::string GetFullName();
    // "Enter an email here", empty names, notes and follow-up, active, time 0.
    void SetDefaults();
    // The other live records with this address (without regard to case).
    void FindDuplicates(std::vector<int>& records);
    // Address, names, notes, flag, follow-up and the custom values; not the source message.
    void CopyFrom(CMember& other);
    // Whether the text occurs (without regard to case) in the address, a name, the notes
    // or a custom value.
    bool ContainsText(const std::string& text);

    // Whether the address fits its column; logs the warning when it does not.
    static bool IsStorableEmail(const std::string& email);
    static int GetMaxEmailLength();
    static int GetMaxFirstNameLength();
    static int GetMaxMiddleNameLength();
    static int GetMaxLastNameLength();
    static int GetMaxNotesLength();
};

class CMembers : public CSSIndexedArray<CMember, CMembersByEmail> {
public:
    CMembers(const std::string& path, bool readOnly) : CSSIndexedArray<CMember, CMembersByEmail>(path, readOnly) {}
    CMembers(const CMembers& other) = default;
    static const CSTableColumnDef* GetSchema() { return CMember::GetColumns(); }

    using CSSIndexedArray<CMember, CMembersByEmail>::Add;
    // A new prospect with the address and the full name split into its three parts; its
    // record number, or -1 (nothing added) when the address is refused as too long.
    int Add(const std::string& email, const std::string& fullName);
    void Delete(int record) { GetAt(record).Delete(); }
    // anywhere false: the live records whose address equals the text without regard to
    // case; true: those, in row order, whose fields contain it. Appends; true when any.
    bool Find(const std::string& text, std::vector<int>& records, bool anywhere);
    int FindByEmail(const std::string& email);
    bool Exists(const std::string& email) { return FindByEmail(email) != -1; }
    // Removes the deleted records and rebuilds the index; how many went.
    int Pack();
    // Every record goes; the index file is emptied and deleted.
    void RemoveAll();
    // RemoveAll, then a copy of each live prospect of the source in row order.
    void CopyFrom(CMembers& source);
};

