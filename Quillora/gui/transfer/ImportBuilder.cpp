// The two passes of a prospect import (see ImportBuilder.h).
#include "Quillora/gui/transfer/ImportBuilder.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/MailboxSyntax.h"
#include "Quillora/Shared/Utility/TextCut.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/Members.h"

#include <algorithm>
#include <ctime>

namespace ImportAddresses {

namespace {

// The addresses kept of count rows, with "..." for the rows not kept.
std::string JoinAddresses(const std::vector<std::string>& addresses, int count)
{
    std::string text;
    for (const std::string& address : addresses)
        text += (text.empty() ? "" : ", ") + address;
    if (static_cast<size_t>(count) > addresses.size())
        text += ", ...";
    return text;
}

}  // namespace

bool CImportBuilder::Initialize(ITextFile* reader, CMembers* members, CMemberCustomFields* customFields)
{
    m_reader = reader;
    m_members = members;
    m_customFields = customFields;
    m_importAsActive = true;
    if (!m_reader) {
        SetLastErrorText(std::string(kImportNotInitialized));
        return false;
    }
    if (!m_reader->SetTarget(this))
        return false;
    m_pass = Pass::Collecting;
    m_columnNames.clear();
    return m_reader->Import();
}

bool CImportBuilder::ShowColumns(IImportView& view) const
{
    view.AddColumns(m_columnNames);
    return true;
}

bool CImportBuilder::SelectColumn(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_columnNames.size()) {
        SetLastErrorToInvalidArguments("ImportAddressesView", 213);
        return false;
    }
    m_selectedColumn = m_columnNames[static_cast<size_t>(index)];
    return true;
}

bool CImportBuilder::ClearSelectedColumn()
{
    m_selectedColumn.clear();
    return true;
}

int CImportBuilder::GetColumnMapping(const std::string& columnName) const
{
    const auto found = m_mapping.find(columnName);
    return found == m_mapping.end() ? IMPORT_IGNORE : found->second;
}

bool CImportBuilder::PrepareMapping(CColumnMappingBuilder& model)
{
    if (m_selectedColumn.empty()) {
        SetLastErrorText(std::string(kNoColumnSelected));
        return false;
    }
    if (!m_customFields) {
        SetLastErrorText(std::string(kImportNotInitialized));
        return false;
    }
    std::vector<std::string> names;
    const int count = CMemberCustomFields::GetFieldCount();
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(m_customFields->GetFieldName(i));
    model.Prepare(m_selectedColumn, GetColumnMapping(m_selectedColumn), std::move(names), this);
    return true;
}

void CImportBuilder::SetColumnMapping(const std::string& columnName, int code)
{
    m_mapping[columnName] = code;
}

bool CImportBuilder::Import()
{
    if (!m_reader) {
        SetLastErrorText(std::string(kImportNotInitialized));
        return false;
    }
    const bool emailMapped = std::any_of(m_mapping.begin(), m_mapping.end(),
                                         [](const auto& entry) { return entry.second == IMPORT_EMAIL; });
    if (!emailMapped) {
        SetLastErrorText(std::string(kMapEmailColumn));
        return false;
    }
    m_pass = Pass::Importing;
    m_skipped = 0;
    m_skippedAddresses.clear();
    m_shortened = 0;
    m_shortenedAddresses.clear();
    const bool imported = m_reader->Import();
    if (m_shortened > 0)
        WriteEventLog(LOG_WARNING, "The prospect import stored " + DescribeShortenedCount() + ": " +
                                       JoinAddresses(m_shortenedAddresses, m_shortened) + ".");
    return imported;
}

bool CImportBuilder::OnRecord(const CRecord& record)
{
    if (m_pass == Pass::Collecting) {
        CollectColumnNames(record);
        return true;
    }
    if (m_progress)
        m_progress->OnRecordImported();
    return ImportRecord(record);
}

void CImportBuilder::CollectColumnNames(const CRecord& record)
{
    // A record no wider than the columns known so far brings no new name: every record's
    // names are the header's (or the generated ones) for its first fields.
    if (record.size() <= m_columnNames.size())
        return;
    for (const auto& [name, value] : record)
        if (std::find(m_columnNames.begin(), m_columnNames.end(), name) == m_columnNames.end())
            m_columnNames.push_back(name);
}

bool CImportBuilder::ImportRecord(const CRecord& record)
{
    if (!m_members) {
        SetLastErrorText(std::string(kImportNotInitialized));
        return false;
    }
    // The address the row would end with: the last column that fills it, in the record's
    // order. A row that could never be mailed is not added at all.
    std::string address;
    for (const auto& [name, value] : record)
        if (GetColumnMapping(name) == IMPORT_EMAIL)
            address = value;
    const std::string email = TrimText(address);
    if (!IsMailboxAddress(email) || email.size() > static_cast<size_t>(CMember::GetMaxEmailLength())) {
        ++m_skipped;
        if (m_skippedAddresses.size() < kMaxSkippedShown)
            m_skippedAddresses.push_back(address);
        return true;
    }
    // Whether a name of the row ends shorter than the file gave it (a later column that
    // fills the same name decides again).
    bool firstCut = false, middleCut = false, lastCut = false;
    const bool added = TryInvokeAt("ImportAddressesView", 159, [&] {
        // The row is filled before it is written: one write and one index entry, with the
        // address it ends with.
        m_members->Add([&](CMember& member) {
            member.SetLastFollowUpTime(static_cast<int64_t>(std::time(nullptr)));
            // In the record's order, which is the order of its column names: a field that
            // two columns fill keeps the later one's value.
            for (const auto& [name, value] : record) {
                const int code = GetColumnMapping(name);
                switch (code) {
                case IMPORT_EMAIL:
                    member.SetEmail(email);
                    break;
                case IMPORT_FULL_NAME: {
                    std::string first, middle, last;
                    SplitFullName(value, first, middle, last);
                    firstCut = !member.SetFirstName(first);
                    middleCut = !member.SetMiddleName(middle);
                    lastCut = !member.SetLastName(last);
                    break;
                }
                case IMPORT_FIRST_NAME:
                    firstCut = !member.SetFirstName(value);
                    break;
                case IMPORT_LAST_NAME:
                    lastCut = !member.SetLastName(value);
                    break;
                default:
                    // Only the 64 custom values exist; any other code writes nothing.
                    if (code >= 0 && code < kMemberCustomFieldCount)
                        member.SetCustomFieldValue(code, value);
                    break;
                }
            }
            if (!m_importAsActive)
                member.SetInactive(true);
        });
    });
    if (added && (firstCut || middleCut || lastCut)) {
        ++m_shortened;
        if (m_shortenedAddresses.size() < kMaxSkippedShown)
            m_shortenedAddresses.push_back(email);
    }
    return added;
}

std::string CImportBuilder::DescribeShortenedCount() const
{
    const std::string limit = " (a first, middle or last name holds at most " +
                              std::to_string(CMember::GetMaxFirstNameLength()) +
                              " bytes; a letter such as \"\xC3\xB6\" takes two)";
    return m_shortened == 1 ? "1 prospect's name shortened to fit" + limit
                            : std::to_string(m_shortened) + " prospects' names shortened to fit" + limit;
}

std::string CImportBuilder::DescribeSkippedRows() const
{
    std::string text;
    if (m_skipped > 0) {
        text = m_skipped == 1 ? std::string("1 row of the file was not imported because its email address is")
                              : std::to_string(m_skipped) +
                                    " rows of the file were not imported because their email addresses are";
        text += " missing, not valid or too long to be stored.\n\n";
        text += m_skipped == 1 ? "The address:" : "The first of them:";
        // Shown cut, at a character's end: a row may hold anything.
        constexpr size_t kShownLength = 60;
        for (const std::string& address : m_skippedAddresses) {
            if (TrimText(address).empty()) {
                text += "\n(no address)";
                continue;
            }
            const std::string_view shown = CutToWholeCharacters(address, kShownLength);
            text += "\n\"" + std::string(shown) + (shown.size() < address.size() ? "...\"" : "\"");
        }
    }
    if (m_shortened > 0) {
        if (!text.empty())
            text += "\n\n";
        text += "The import stored " + DescribeShortenedCount() + ".\n\n";
        text += m_shortened == 1 ? "The prospect:" : "The first of them:";
        for (const std::string& address : m_shortenedAddresses)
            text += "\n" + address;
    }
    return text;
}

}  // namespace ImportAddresses
