// Turning the records of a delimited text file into prospects of one autoresponder.
//
// The builder reads the file twice through its reader. Initialize runs the first pass,
// which only learns the column names: the names of the first record, then the new names
// of any wider record, each record's names taken in its own (sorted) order. The user then
// maps columns to prospect fields (SetColumnMapping, through a CColumnMappingBuilder),
// and Import runs the second pass, which appends one prospect per record. Every Import
// reads the file from its start again, so pressing Import once more after a failure
// imports the whole file, not the rest of it.
//
// An imported prospect counts its follow-ups from the moment of import, is inactive when
// import as active is off (the page then sends opt-in confirmations), and takes each
// mapped value in the order of the record's column names, so when two columns fill the
// same field the value of the name that sorts later stays. The address is stored without
// the blanks around it; a record whose address is missing, is no mailbox mail can go to
// (IsMailboxAddress, the check the engine makes before it writes to anyone) or is too long
// for its column adds no prospect: it is counted, and the first few such addresses are
// kept, for the page to tell the user. A name longer than its column is stored cut at the
// end of a whole character; such prospects are counted and named in the same way, and a
// warning in the event log lists them. The page sorts out duplicates afterwards.
//
// A record whose prospect cannot be written is skipped with its reason as the last-error
// text, and the pass goes on. Every other failure answers false with the reason as the
// calling thread's last-error text. The reader, the tables and the progress sink are not
// owned and must outlive the builder's use of them.
#pragma once

#include "Quillora/gui/transfer/ColumnMapping.h"
#include "Quillora/gui/transfer/DelimitedText.h"

#include <map>
#include <string>
#include <vector>

class CMembers;
class CMemberCustomFields;

namespace ImportAddresses {

inline constexpr const char* kImportNotInitialized = "Import builder is not initialized.";
inline constexpr const char* kNoColumnSelected = "No column selected.";
inline constexpr const char* kMapEmailColumn =
    "Please select a column and map it to subscriber's email address using \"Map Column\" button .";

// Where the column names are listed.
class IImportView {
public:
    virtual ~IImportView() = default;
    virtual void AddColumns(const std::vector<std::string>& names) = 0;
};

// Told once per record of the second pass, before the record is imported.
class IImportProgress {
public:
    virtual ~IImportProgress() = default;
    virtual void OnRecordImported() = 0;
};

class CImportBuilder : public IImportTarget, public IColumnMappingBuilderParent {
public:
    // Remembers the three, makes itself the reader's target, turns import as active on
    // and runs the first pass; the reader's answer.
    bool Initialize(ITextFile* reader, CMembers* members, CMemberCustomFields* customFields);
    void SetImportAsActive(bool active) { m_importAsActive = active; }
    bool IsImportAsActive() const { return m_importAsActive; }
    // Null: none.
    void SetProgress(IImportProgress* progress) { m_progress = progress; }

    bool ShowColumns(IImportView& view) const;
    const std::vector<std::string>& GetColumnNames() const { return m_columnNames; }

    // The column at index of the list becomes the selected one; false (invalid arguments)
    // outside the list.
    bool SelectColumn(int index);
    bool ClearSelectedColumn();
    const std::string& GetSelectedColumn() const { return m_selectedColumn; }

    // The code of a column name (with regard to case); IMPORT_IGNORE when it has none.
    int GetColumnMapping(const std::string& columnName) const;
    // Fills the model with the selected column, its code, the 64 custom field names and
    // this builder as its parent.
    bool PrepareMapping(CColumnMappingBuilder& model);
    void SetColumnMapping(const std::string& columnName, int code) override;

    // The second pass; false before anything is read when no column fills the address.
    bool Import();

    // The records of the last Import that added no prospect for their address, and the
    // first kMaxSkippedShown of those addresses as the file held them.
    static constexpr size_t kMaxSkippedShown = 3;
    int GetSkippedCount() const { return m_skipped; }
    const std::vector<std::string>& GetSkippedAddresses() const { return m_skippedAddresses; }
    // The prospects of the last Import with a name stored shortened, its column being too
    // narrow for the file's value, and the first kMaxSkippedShown of their addresses.
    int GetShortenedCount() const { return m_shortened; }
    const std::vector<std::string>& GetShortenedAddresses() const { return m_shortenedAddresses; }
    // What the user is told after the import about the rows that the file did not give
    // whole to the prospects: those left out, then those with a shortened name; "" when
    // there are none.
    std::string DescribeSkippedRows() const;

    bool OnRecord(const CRecord& record) override;

private:
    enum class Pass { Collecting, Importing };

    void CollectColumnNames(const CRecord& record);
    bool ImportRecord(const CRecord& record);
    // "N prospects' names shortened to fit" and the width of a name part.
    std::string DescribeShortenedCount() const;

    std::vector<std::string> m_columnNames;
    std::map<std::string, int> m_mapping;
    ITextFile* m_reader = nullptr;
    CMembers* m_members = nullptr;
    CMemberCustomFields* m_customFields = nullptr;
    Pass m_pass = Pass::Collecting;
    std::string m_selectedColumn;
    IImportProgress* m_progress = nullptr;
    bool m_importAsActive = true;
    int m_skipped = 0;
    std::vector<std::string> m_skippedAddresses;
    int m_shortened = 0;
    std::vector<std::string> m_shortenedAddresses;
};

}  // namespace ImportAddresses
