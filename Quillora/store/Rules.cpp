// The rules table and its rows (see Rules.h).
#include "Quillora/store/Rules.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Column 1 is the counter; the widths and minimum versions of the others as stored.
const CSTableColumnDef kRuleColumns[] = {
    {kColumnCounter, 4, 0x200, ""},                                       // 1 RuleId
    {kColumnText, 1, 0x200, ""},     {kColumnText, 256, 0x200, ""},       // 2, 3
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 4, 5
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 6, 7
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 8, 9
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 10, 11
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 12, 13
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 14, 15
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 16, 17
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 18, 19
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 20, 21
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 22, 23
    {kColumnText, 128, 0x200, ""},   {kColumnText, 1, 0x200, ""},         // 24, 25
    {kColumnText, 128, 0x200, ""},   {kColumnText, 1, 0x200, ""},         // 26, 27
    {kColumnText, 128, 0x200, ""},   {kColumnText, 1, 0x200, ""},         // 28, 29
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 30, 31
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 32, 33
    {kColumnText, 4, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 34, 35
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 36, 37
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 38, 39
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 40, 41
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 42, 43
    {kColumnText, 1, 0x200, ""},     {kColumnText, 1, 0x200, ""},         // 44, 45
    {kColumnText, 1, 0x700, ""},     {kColumnText, 1, 0x700, ""},         // 46, 47
    {kColumnText, 1, 0x700, ""},     {kColumnText, 1, 0x700, ""},         // 48, 49
    {kColumnText, 1, 0x1200, ""},    {kColumnText, 512, 0x1200, ""},      // 50, 51
    {kColumnText, 4, 0x1400, ""},    {kColumnText, 1, 0x1500, ""},        // 52, 53
    {kColumnText, 128, 0x1500, ""},  {kColumnText, 256, 0x1700, ""},      // 54, 55
    {kColumnText, 1, 0x1800, ""},    {kColumnText, 39, 0x1800, ""},       // 56, 57
    {kColumnText, 1, 0x1900, ""},    {kColumnText, 1, 0x2000, ""},        // 58, 59
    {0, 0, 0, nullptr},
};

// The switches of the conditions and actions that a new rule starts with at 0.
constexpr int kNewRuleZeroColumns[] = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                       21, 22, 23, 25, 27, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                       43, 44, 45, 46, 47, 48, 52, 53, 56, 58, 59};
constexpr int kNewRuleEmptyColumns[] = {24, 26, 54, 55, 57};

}  // namespace

const CSTableColumnDef* CRuleRecord::GetColumns()
{
    return kRuleColumns;
}

uint32_t CRuleRecord::GetRuleId()
{
    return static_cast<uint32_t>(std::strtoul(GetString(1).c_str(), nullptr, 10));
}

void CRuleRecord::Reset()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetEnabled(1);
    SetName({});
    for (int column : kNewRuleZeroColumns)
        SetInt(column, 0);
    for (int column : kNewRuleEmptyColumns)
        SetString(column, {});
    SetSubjectTemplate(std::string("$(") + kOriginalSubjectField + ")");
}

std::string CRuleRecord::GetCompanionPath(const char* extension)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%u.%s", GetRuleId(), extension);
    Platform::NamedMutexLock lock(m_mutex);
    return m_table->GetFilePath() + suffix;
}

std::unique_ptr<CParseFields> CRuleRecord::OpenParseFields()
{
    return std::make_unique<CParseFields>(GetCompanionPath("rpf"), IsTableReadOnly());
}

std::unique_ptr<CRuleWords> CRuleRecord::OpenSubjectWords()
{
    return std::make_unique<CRuleWords>(GetCompanionPath("suw"), IsTableReadOnly());
}

std::unique_ptr<CRuleWords> CRuleRecord::OpenBodyWords()
{
    return std::make_unique<CRuleWords>(GetCompanionPath("bow"), IsTableReadOnly());
}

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

void CRuleRecord::Delete()
{
    Platform::NamedMutexLock lock(m_mutex);
    // Each emptied table leaves the disk when it is released at the end of its statement.
    OpenSubjectWords()->RemoveAll();
    OpenBodyWords()->RemoveAll();
    OpenToAddresses()->RemoveAll();
    OpenFromAddresses()->RemoveAll();
    OpenForwardAddresses()->RemoveAll();
    for (auto open : {&CRuleRecord::OpenReplyMessage, &CRuleRecord::OpenInvalidFormatReply, &CRuleRecord::OpenFooter,
                      &CRuleRecord::OpenHeader, &CRuleRecord::OpenSendMessage}) {
        try {
            (this->*open)()->Delete();
        } catch (...) {
            // A message file that cannot go (or a read-only table) does not stop the rest.
        }
    }
    OpenSendAddresses()->RemoveAll();
    OpenParseFields()->RemoveAll();
    CSSRecord::Delete();
}
