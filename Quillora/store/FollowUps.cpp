// Follow-up series and their message files (see FollowUps.h).
#include "Quillora/store/FollowUps.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/RowsInPlace.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/StoreServices.h"

#include <set>

namespace {

// A column's place in this array is the number the record's getters and setters use: name 1,
// identifier 2, interval 3. Moving an entry would make them read another column. A GUID text in
// braces has 38 characters, so it fits the width of 40.
const CSTableColumnDef kFollowUpColumns[] = {
    {kColumnText, 64, 0x400, ""},
    {kColumnText, 40, 0x400, ""},
    {kColumnText, 4, 0x400, ""},
    {0, 0, 0, nullptr},
};

}  // namespace

std::string FollowUpMessagePath(const std::string& tablePath, const std::string& identifier)
{
    // The identifier is read from a table file: only the GUID form is known to be a plain
    // file-name piece (no separator, no "..").
    if (!IsGuidText(identifier))
        return {};
    return tablePath + "." + identifier + ".fum";
}

// ---- CFollowUpRecord ----

const CSTableColumnDef* CFollowUpRecord::GetColumns()
{
    return kFollowUpColumns;
}

// The fresh GUID gives every new row a message file name of its own, so a message written for it
// can't land in another row's file.
void CFollowUpRecord::SetDefaults()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetName({});
    SetIdentifier(NewGuidString());
    SetInterval(0);
}

std::string CFollowUpRecord::GetMessageFilePath()
{
    // Callers such as GetMessageTemplate and Delete already hold this mutex when they get here, so
    // it has to allow the same thread to lock it again.
    Platform::NamedMutexLock lock(m_mutex);
    return FollowUpMessagePath(m_table->GetFilePath(), GetIdentifier());
}

std::unique_ptr<CMessageTemplate> CFollowUpRecord::GetMessageTemplate()
{
    Platform::NamedMutexLock lock(m_mutex);
    // Without a file name of its own the row reads as an empty message that cannot be saved.
    const std::string path = GetMessageFilePath();
    return std::make_unique<CMessageTemplate>(path, m_table->IsReadOnly() || path.empty());
}

// The identifier is left out on purpose: two rows of one table with the same identifier would name
// the same file, and deleting one would take the other's message.
void CFollowUpRecord::CopyFrom(CFollowUpRecord& other)
{
    Platform::NamedMutexLock lock(m_mutex);
    SetName(other.GetName());
    SetInterval(other.GetInterval());
    const std::string otherPath = other.GetMessageFilePath();
    // A missing file would read as an empty message, and storing that would create a file the
    // source never had. Name and interval are copied by then, and this row's own message stays as
    // it was.
    if (otherPath.empty() || !StoreFiles::Exists(otherPath))
        return;
    auto mine = GetMessageTemplate();
    StoreMessageInTemplate(*other.GetMessageTemplate(), *mine);
}

void CFollowUpRecord::Delete()
{
    Platform::NamedMutexLock lock(m_mutex);
    // The file goes first, while the row still holds the identifier that names it. A row without a
    // GUID has no file and is only marked deleted.
    if (!GetMessageFilePath().empty())
        GetMessageTemplate()->Delete();
    CSSRecord::Delete();
}

// ---- CFollowUps ----

void CFollowUps::CopyFrom(CFollowUps& other)
{
    ReplaceRowsByCopies(*this, other);
}

// ---- CFollowUpItem ----

CFollowUpItem::CFollowUpItem() : m_identifier(NewGuidString()) {}

void CFollowUpItem::LoadFrom(CFollowUpRecord& row)
{
    Platform::NamedMutexLock lock(row.GetMutex());
    m_name = row.GetName();
    m_identifier = row.GetIdentifier();
    m_intervalHours = row.GetInterval();
    // Name and interval survive, but the message starts empty. The new identifier is only in
    // memory here; the row gets it when the item is saved.
    if (!IsGuidText(m_identifier)) {
        WriteEventLog(LOG_WARNING, "A follow-up of " + GetFileName(row.GetSharedTable()->GetFilePath()) +
                                       " has no valid identifier; it is given a new one");
        m_identifier = NewGuidString();
        m_message = CMessageInMem();
        return;
    }
    m_message.CopyFrom(*row.GetMessageTemplate());
}

void CFollowUpItem::SaveColumnsTo(CFollowUpRecord& row) const
{
    Platform::NamedMutexLock lock(row.GetMutex());
    row.SetName(m_name);
    row.SetIdentifier(m_identifier);
    row.SetInterval(m_intervalHours);
}

// Needs no row, only the table's path, which lets CFollowUpsInMem::Save write all messages before
// it touches a row.
void CFollowUpItem::SaveMessageBeside(const std::string& tablePath, bool readOnly) const
{
    CMessageTemplate stored(FollowUpMessagePath(tablePath, m_identifier), readOnly);
    StoreMessageInTemplate(m_message, stored);
}

void CFollowUpItem::SaveTo(CFollowUpRecord& row) const
{
    Platform::NamedMutexLock lock(row.GetMutex());
    // The identifier is written before the file is named by it.
    SaveColumnsTo(row);
    CSTable& table = *row.GetSharedTable().operator->();
    SaveMessageBeside(table.GetFilePath(), table.IsReadOnly());
}

// ---- CFollowUpsInMem ----

void CFollowUpsInMem::Load()
{
    Platform::NamedMutexLock lock(m_table.GetMutex());
    StoreTrace("### CFollowUpsInMem::Load from %s \n", m_table.GetTable().GetFileName().c_str());
    // Items edited but not saved are dropped here.
    clear();
    ForEachLiveRow(m_table, [this](CFollowUpRecord& record) {
        CFollowUpItem item;
        item.LoadFrom(record);
        push_back(std::move(item));
    });
    StoreTrace("### %i follow-up(s)\n", static_cast<int>(size()));
}

void CFollowUpsInMem::Save()
{
    Platform::NamedMutexLock lock(m_table.GetMutex());
    CSTable& table = m_table.GetTable();
    const std::string tablePath = table.GetFilePath();
    StoreTrace("### CFollowUpsInMem::Save %i follow-up(s) to %s\n", static_cast<int>(size()),
               table.GetFileName().c_str());

    std::set<std::string> stored;
    // The identifiers before the save serve twice. With A, B and C stored and items A, C and D,
    // step 1 finds D to be new; step 3 strikes out A and C, and B is left as the one whose file
    // must go.
    ForEachLiveRow(m_table, [&stored](CFollowUpRecord& record) { stored.insert(record.GetIdentifier()); });

    // 1. Every item's message. A failure removes the files of items that are new, so
    // that the stored series, still untouched, is all that remains.
    std::vector<std::string> newFiles;
    try {
        for (const CFollowUpItem& item : *this) {
            StorePump();
            // Noted before the write, so that a file left half written is removed as well.
            if (!stored.count(item.GetIdentifier()))
                newFiles.push_back(FollowUpMessagePath(tablePath, item.GetIdentifier()));
            item.SaveMessageBeside(tablePath, table.IsReadOnly());
        }
    } catch (...) {
        for (const std::string& path : newFiles)
            (void)StoreFiles::Remove(path);
        // Passing the error on also skips steps 2 and 3, so no row changes and no removed item
        // loses its file.
        throw;
    }

    // 2. The rows, in place.
    SaveRowsInPlace(
        m_table, static_cast<int>(size()), [this] { return m_table.Add(); },
        [this](int row, int item) {
            // Columns only: the message files are in place since step 1.
            CFollowUpRecord record = m_table.GetAt(row);
            (*this)[static_cast<size_t>(item)].SaveColumnsTo(record);
        });

    // 3. The files of the items that were removed.
    for (const CFollowUpItem& item : *this)
        stored.erase(item.GetIdentifier());
    for (const std::string& identifier : stored) {
        // A damaged identifier that Load replaced is still in the set, but yields an empty path
        // and is passed over.
        const std::string path = FollowUpMessagePath(tablePath, identifier);
        if (!path.empty())
            (void)StoreFiles::Remove(path);
    }
}
