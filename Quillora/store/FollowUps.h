// The follow-up series of a sequential autoresponder: the table "%u.FLU" (CFollowUps,
// rows CFollowUpRecord), one row per follow-up in series order, and one message file per
// follow-up beside it, named by the table's path and the follow-up's identifier:
// "7.FLU.{GUID}.fum". Columns (text, empty default, since 0x400): 1 name (64), 2 the
// identifier, a GUID text (40), which prospects record as their last follow-up, 3 the
// interval in hours (4) after the prospect's previous follow-up.
//
// Only an identifier of the GUID text form ever becomes part of a file name: a row whose
// identifier has another form (a damaged or foreign file) has no message file, and loads
// as an item with a fresh identifier.
//
// The editors work on CFollowUpsInMem, a copy of the whole series. Saving it never empties
// the stored series first: every item's message file is written (kept items keep their
// identifiers and so their file names), then the rows are rewritten in place, and only
// then do the removed items' files go. A save that fails part-way leaves a series whose
// every row has its message file.
#pragma once

#include "Quillora/store/StoredMessage.h"
#include "Quillora/store/TypedTable.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kFollowUpsFileExtension = "FLU";

// The message file of a follow-up: tablePath + "." + identifier + ".fum"; empty when the
// identifier is not a GUID text.
std::string FollowUpMessagePath(const std::string& tablePath, const std::string& identifier);

class CFollowUpRecord : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();

    std::string GetName() { return GetString(1); }
    void SetName(const std::string& name) { SetString(1, name); }
    std::string GetIdentifier() { return GetString(2); }
    void SetIdentifier(const std::string& identifier) { SetString(2, identifier); }
    int GetInterval() { return GetInt(3); }
    void SetInterval(int hours) { SetInt(3, hours); }

    // Name empty, a new GUID, interval 0.
    void SetDefaults();
    // The table's path + "." + identifier + ".fum"; empty when the identifier is not a
    // GUID text.
    std::string GetMessageFilePath();
    // The stored message (empty when the file is missing or the identifier is no GUID).
    std::unique_ptr<CMessageTemplate> GetMessageTemplate();
    // Name and interval of the other row, and its message into this row's file (none
    // written when the other has no file). The identifier stays this row's own.
    void CopyFrom(CFollowUpRecord& other);
    // Deletes the message file, then marks the row deleted.
    void Delete();
};

class CFollowUps : public CSSArray<CFollowUpRecord> {
public:
    using CSSArray<CFollowUpRecord>::CSSArray;
    static const CSTableColumnDef* GetSchema() { return CFollowUpRecord::GetColumns(); }
    static constexpr int GetNameMaxLength() { return 64; }

    void Delete(int row) { GetAt(row).Delete(); }
    // Deletes every row with its file, empties the table, then copies each live row of
    // the other in order (new identifiers, same names, intervals and messages).
    void CopyFrom(CFollowUps& other);
};

class CFollowUpItem {
public:
    // Empty name, a new GUID, interval 0, an empty message.
    CFollowUpItem();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetIdentifier() const { return m_identifier; }
    int GetIntervalHours() const { return m_intervalHours; }
    void SetIntervalHours(int hours) { m_intervalHours = hours; }
    CMessageInMem& GetMessage() { return m_message; }
    const CMessageInMem& GetMessage() const { return m_message; }

    void LoadFrom(CFollowUpRecord& row);
    // The row's columns, then the message into the file named by the item's identifier.
    void SaveTo(CFollowUpRecord& row) const;
    void SaveColumnsTo(CFollowUpRecord& row) const;
    // The message into the file of this item's identifier beside the table file.
    void SaveMessageBeside(const std::string& tablePath, bool readOnly) const;

private:
    std::string m_name;
    std::string m_identifier;
    int m_intervalHours = 0;
    CMessageInMem m_message;
};

class CFollowUpsInMem : public std::vector<CFollowUpItem> {
public:
    explicit CFollowUpsInMem(CFollowUps& table) : m_table(table) {}

    // The live rows in order, under the table lock.
    void Load();
    // The items become the stored series (see above), under the table lock.
    void Save();

private:
    CFollowUps& m_table;
};
