// The rules table and its rows (see Rules.h).
#include "Quillora/store/Rules.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Column 1 is the counter; the widths and minimum versions of the others as stored. The
// flag and number columns are written only through their setters (Rules.h: a flag or
// switch stores 0 or 1, a number its value) and Reset; copies go through them too.
const CSTableColumnDef kRuleColumns[] = {
    {kColumnCounter, 4, 0x200, ""},                         // 1 RuleId
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 2 Enabled
    {kColumnText, 256, 0x200, ""},                          // 3 Name
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 4 RemoveSenderFromProspects
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 5 AddSenderToProspects
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 6 StopProcessing
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 7 RemoveFromServer
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 8 BodyCondition
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 9 SubjectCondition
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 10 ToCondition
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 11 FromCondition
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 12 Forward
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 13 Reply
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 14 SubjectAllWords
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 15 SubjectOnlyWords
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 16 BodyAllWords
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 17 BodyOnlyWords
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 18 FromActiveProspect
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 19 FromInactiveProspect
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 20 ToActiveProspect
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 21 ToInactiveProspect
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 22 ForwardToActiveProspects
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 23 ForwardToInactiveProspects
    {kColumnText, 128, 0x200, ""},                          // 24 FromOverride
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 25 OverrideFrom
    {kColumnText, 128, 0x200, ""},                          // 26 ReplyToOverride
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 27 OverrideReplyTo
    {kColumnText, 128, 0x200, ""},                          // 28 ToOverride
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 29 OverrideTo
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 30 AddToDigest
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 31 ChangeSenderState
    {kColumnText, 1, 0x200, ""},                            // 32 reserved, never written
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 33 ReplyToSignedCondition
    {kColumnText, 4, 0x200, "", ColumnValueKind::Flag},     // 34 ConvertToPlainText
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 35 StripAttachments
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 36 TrimForWireless
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 37 AddFooter
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 38 AddHeader
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 39 SendMessage
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 40 SendToActiveProspects
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 41 SendToInactiveProspects
    {kColumnText, 1, 0x200, "", ColumnValueKind::Decimal},  // 42 SignMessage
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 43 SignedCondition
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 44 SubjectRegex
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},     // 45 BodyRegex
    {kColumnText, 1, 0x700, "", ColumnValueKind::Flag},     // 46 ToRegex
    {kColumnText, 1, 0x700, "", ColumnValueKind::Flag},     // 47 FromRegex
    {kColumnText, 1, 0x700, "", ColumnValueKind::Flag},     // 48 OverrideSubject
    {kColumnText, 1, 0x700, ""},                            // 49 reserved, never written
    {kColumnText, 1, 0x1200, ""},                           // 50 reserved, never written
    {kColumnText, 512, 0x1200, ""},                         // 51 SubjectTemplate
    {kColumnText, 4, 0x1400, "", ColumnValueKind::Decimal}, // 52 NewSenderState
    {kColumnText, 1, 0x1500, "", ColumnValueKind::Flag},    // 53 OverrideReturnPath
    {kColumnText, 128, 0x1500, ""},                         // 54 ReturnPath
    {kColumnText, 256, 0x1700, ""},                         // 55 NextRuleName
    {kColumnText, 1, 0x1800, "", ColumnValueKind::Flag},    // 56 OptOutElsewhere
    {kColumnText, 39, 0x1800, ""},                          // 57 OptOutListGuid
    {kColumnText, 1, 0x1900, "", ColumnValueKind::Flag},    // 58 AddSenderToBlocked
    {kColumnText, 1, 0x2000, "", ColumnValueKind::Flag},    // 59 BlockedSenderCondition
    {0, 0, 0, nullptr},
};

// The switches of the conditions and actions that a new rule starts with at 0.
constexpr int kNewRuleZeroColumns[] = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                       21, 22, 23, 25, 27, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                       43, 44, 45, 46, 47, 48, 52, 53, 56, 58, 59};
// Text columns that Reset empties. A new text column has to be added here to be cleared with the
// others; the name and the subject template are left out because Reset sets them itself.
constexpr int kNewRuleEmptyColumns[] = {24, 26, 54, 55, 57};

}  // namespace

// An entry's place in the array is its column number, counted from 1: the second entry is column
// 2, which the Enabled accessors use. Inserting or removing an entry in the middle would therefore
// shift the accessors, the lists used by Reset and the stored layout, which is why reserved
// columns keep their places.
const CSTableColumnDef* CRuleRecord::GetColumns()
{
    return kRuleColumns;
}

uint32_t CRuleRecord::GetRuleId()
{
    // Read as unsigned, so a number above 2147483647 keeps its value, which an int getter could
    // not hold. Text that does not start with a number gives 0.
    return static_cast<uint32_t>(std::strtoul(GetString(1).c_str(), nullptr, 10));
}

// Works column by column through the two lists above, with the mutex held across all the setters
// so that no other holder sees a half-reset row. It touches only the row: companion files of this
// number stay as they are.
void CRuleRecord::Reset()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetEnabled(1);
    SetName({});
    // SetInt is called directly, so flags, switches and the two number columns 42 and 52 are
    // handled alike.
    for (int column : kNewRuleZeroColumns)
        SetInt(column, 0);
    for (int column : kNewRuleEmptyColumns)
        SetString(column, {});
    // Built from kOriginalSubjectField so that the default follows the constant. It is the one
    // text besides the name that is not in the list of emptied columns.
    SetSubjectTemplate(std::string("$(") + kOriginalSubjectField + ")");
}

// Rule 12 of a rules file "5.RUL" with the extension "suw" gives "5.RUL.12.suw". The number is
// read from the row at each call, so the row must already have its counter, and two rules of one
// file never share a companion as long as their numbers differ.
std::string CRuleRecord::GetCompanionPath(const char* extension)
{
    // Two dots, at most ten digits and the final zero take 13 bytes, which leaves 19 characters
    // for the extension; snprintf would cut a longer one.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%u.%s", GetRuleId(), extension);
    Platform::NamedMutexLock lock(m_mutex);
    return m_table->GetFilePath() + suffix;
}

// This and the openers below follow one pattern: each call makes a new object that the caller
// owns, on the path derived from this row, and passes on whether the rules table is read-only so
// that the companion is opened the same way.
std::unique_ptr<CParseFields> CRuleRecord::OpenParseFields()
{
    return std::make_unique<CParseFields>(GetCompanionPath("rpf"), IsTableReadOnly());
}

// Subject and body words share one table type, so the extension alone keeps the two lists apart.
std::unique_ptr<CRuleWords> CRuleRecord::OpenSubjectWords()
{
    return std::make_unique<CRuleWords>(GetCompanionPath("suw"), IsTableReadOnly());
}

std::unique_ptr<CRuleWords> CRuleRecord::OpenBodyWords()
{
    return std::make_unique<CRuleWords>(GetCompanionPath("bow"), IsTableReadOnly());
}

// The four address lists also share a type and differ only in extension. A changed extension would
// no longer find the lists already on disk, and a repeated one would make two lists write the same
// file.
std::unique_ptr<CRuleAddresses> CRuleRecord::OpenFromAddresses()
{
    return std::make_unique<CRuleAddresses>(GetCompanionPath("fra"), IsTableReadOnly());
}

std::unique_ptr<CRuleAddresses> CRuleRecord::OpenToAddresses()
{
    return std::make_unique<CRuleAddresses>(GetCompanionPath("toa"), IsTableReadOnly());
}

std::unique_ptr<CRuleAddresses> CRuleRecord::OpenForwardAddresses()
{
    return std::make_unique<CRuleAddresses>(GetCompanionPath("foa"), IsTableReadOnly());
}

std::unique_ptr<CRuleAddresses> CRuleRecord::OpenSendAddresses()
{
    return std::make_unique<CRuleAddresses>(GetCompanionPath("sma"), IsTableReadOnly());
}

// The message files are single messages and not tables of rows, so Delete removes them with their
// own Delete where it empties the lists with RemoveAll.
std::unique_ptr<CMessageTemplate> CRuleRecord::OpenReplyMessage()
{
    return std::make_unique<CMessageTemplate>(GetCompanionPath("rte"), IsTableReadOnly());
}

std::unique_ptr<CMessageTemplate> CRuleRecord::OpenSendMessage()
{
    return std::make_unique<CMessageTemplate>(GetCompanionPath("mts"), IsTableReadOnly());
}

std::unique_ptr<CMessageTemplate> CRuleRecord::OpenFooter()
{
    return std::make_unique<CMessageTemplate>(GetCompanionPath("ftr"), IsTableReadOnly());
}

std::unique_ptr<CMessageTemplate> CRuleRecord::OpenHeader()
{
    return std::make_unique<CMessageTemplate>(GetCompanionPath("hdr"), IsTableReadOnly());
}

std::unique_ptr<CMessageTemplate> CRuleRecord::OpenInvalidFormatReply()
{
    return std::make_unique<CMessageTemplate>(GetCompanionPath("wfr"), IsTableReadOnly());
}

// Clears the companions first and marks the row last. The paths are derived from the row's number,
// and an exception from one of the list tables leaves the row live, so the rule can still be found
// and deleted again.
void CRuleRecord::Delete()
{
    // Held to the end, so no other holder of the mutex meets a live rule with part of its files
    // gone.
    Platform::NamedMutexLock lock(m_mutex);
    // Each emptied table leaves the disk when it is released at the end of its statement.
    OpenSubjectWords()->RemoveAll();
    OpenBodyWords()->RemoveAll();
    OpenToAddresses()->RemoveAll();
    OpenFromAddresses()->RemoveAll();
    OpenForwardAddresses()->RemoveAll();
    // The five openers have the same signature, so they can be walked as member pointers. A new
    // message file has to be added to this list, or it would stay on disk after its rule.
    for (auto open : {&CRuleRecord::OpenReplyMessage, &CRuleRecord::OpenInvalidFormatReply, &CRuleRecord::OpenFooter,
                      &CRuleRecord::OpenHeader, &CRuleRecord::OpenSendMessage}) {
        // The try stands inside the loop, so a failure skips one file and the next is still
        // attempted.
        try {
            (this->*open)()->Delete();
        } catch (...) {
            // A message file that cannot go (or a read-only table) does not stop the rest.
        }
    }
    // Outside the try, as are the lists above: a failure here reaches the caller before the row is
    // marked.
    OpenSendAddresses()->RemoveAll();
    OpenParseFields()->RemoveAll();
    // The qualified name is needed, since this class's own Delete hides the base's and a plain
    // call would recurse.
    CSSRecord::Delete();
}
