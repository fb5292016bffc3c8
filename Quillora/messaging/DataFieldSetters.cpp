// Filling the data-field table from messages, autoresponders, senders and links.
#include "Quillora/messaging/DataFieldSetters.h"

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/RegexFunctions.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/DataFieldNames.h"
#include "Quillora/messaging/DataFields.h"

#include <cstdlib>
#include <sstream>

namespace {

constexpr CSettingKey kCapitalizeNamesSetting{"Service", "CapitalizeNames", "", 1};

struct NameParts
{
    std::string first, middle, last;
};

// One token: first; two: first and last; more: first, the second as middle, the rest
// joined with single blanks as last. Tokens are separated by runs of tabs, line feeds
// and blanks.
NameParts SplitName(std::string_view fullName)
{
    std::vector<std::string> tokens;
    std::istringstream words{std::string(fullName)};
    std::string token;
    while (words >> token)
        tokens.push_back(token);
    NameParts parts;
    if (tokens.empty())
        return parts;
    parts.first = tokens[0];
    if (tokens.size() == 2) {
        parts.last = tokens[1];
    } else if (tokens.size() > 2) {
        parts.middle = tokens[1];
        for (size_t i = 2; i < tokens.size(); ++i)
            parts.last += (i > 2 ? " " : "") + tokens[i];
    }
    return parts;
}

std::string JoinName(const NameParts &parts)
{
    std::string joined;
    for (const std::string &part : {parts.first, parts.middle, parts.last}) {
        const std::string trimmed = TrimText(part);
        if (trimmed.empty())
            continue;
        if (!joined.empty())
            joined.push_back(' ');
        joined += trimmed;
    }
    return joined;
}

// The four name fields and the address field of one side (From or To) of the message.
void SetPersonFields(const std::string &addressList, const std::string &email, const uint32_t ids[5])
{
    NameParts parts = SplitName(GetFriendlyName(GetFirstAddress(addressList)));
    if (ReadIntSettingByKey(kCapitalizeNamesSetting) != 0) {
        parts.first = CapitalizeFirstLetter(parts.first);
        parts.middle = CapitalizeFirstLetter(parts.middle);
        parts.last = CapitalizeFirstLetter(parts.last);
    }
    SetLiteralDataFieldById(ids[0], JoinName(parts), false);
    SetLiteralDataFieldById(ids[1], parts.first, false);
    SetLiteralDataFieldById(ids[2], parts.middle, false);
    SetLiteralDataFieldById(ids[3], parts.last, false);
    SetLiteralDataFieldById(ids[4], email, false);
}

} // namespace

std::string CapitalizeFirstLetter(std::string_view text)
{
    std::string result(text);
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z')
        result[0] = static_cast<char>(result[0] - 'a' + 'A');
    return result;
}

void SetMessageDataFields(const CMimeMessage &message)
{
    SetLiteralDataFieldById(IDS_DF_FROM, message.GetFrom(), false);
    SetLiteralDataFieldById(IDS_DF_TO, message.GetTo(), false);
    SetLiteralDataFieldById(IDS_DF_REPLY_TO, message.GetReplyTo(), false);
    SetLiteralDataFieldById(IDS_DF_SUBJECT, message.GetSubject(), false);
    SetLiteralDataFieldById(IDS_DF_CC, message.GetCC(), false);
    static constexpr uint32_t kFromIds[5] = {IDS_DF_FROM_NAME, IDS_DF_FROM_FIRST_NAME, IDS_DF_FROM_MIDDLE_NAME,
                                             IDS_DF_FROM_LAST_NAME, IDS_DF_FROM_EMAIL};
    static constexpr uint32_t kToIds[5] = {IDS_DF_TO_NAME, IDS_DF_TO_FIRST_NAME, IDS_DF_TO_MIDDLE_NAME,
                                           IDS_DF_TO_LAST_NAME, IDS_DF_TO_EMAIL};
    SetPersonFields(message.GetFrom(), message.GetFromEmail(), kFromIds);
    SetPersonFields(message.GetTo(), message.GetToEmail(), kToIds);
    SetLiteralDataFieldById(IDS_DF_DATE, message.GetDate(), false);
    for (uint32_t id : {IDS_DF_RAND, IDS_DF_RAND1, IDS_DF_RAND2, IDS_DF_RAND3})
        SetLiteralDataFieldById(id, std::to_string(std::rand()), false);
}

void SetListDataFields(std::string_view listName, std::string_view listUsage)
{
    SetDataFieldById(IDS_DF_LIST_NAME, listName, false);
    SetDataFieldById(IDS_DF_LIST_USAGE, listUsage, false);
}

void SetSenderDataFields(const CMimeMessage &message, const std::vector<CCustomDataField> &customFields)
{
    const std::string name = message.GetFromName();
    const NameParts parts = SplitName(name);
    SetLiteralDataField("Email", message.GetFromEmail(), false);
    SetLiteralDataField("Name", name, false);
    SetLiteralDataField("First-Name", parts.first, false);
    SetLiteralDataField("Last-Name", parts.last, false);
    for (const CCustomDataField &field : customFields)
        ExtractFormField(message, field);
}

void ExtractFormField(const CMimeMessage &message, const CCustomDataField &field)
{
    if (field.isFixedValue) {
        SetDataField(field.name, field.value, field.isHtml);
        return;
    }
    std::string extracted;
    if (RegexExtract(message.GetBody(), field.expression, field.format, &extracted))
        SetLiteralDataField(field.name, extracted, field.isHtml);
}

std::string GetLinkTrackerFilePath()
{
    return JoinPath(GetAppDataFolder(), "LinkTracker.dat");
}

void CLinkTrackerVariableSetter::SetVariable(const LinkTracker::CLink &link)
{
    // The remote identifier comes from the tracking service: a literal value.
    SetLiteralDataField("LINK: " + link.GetName(), LinkTracker::GetLinkTrackingUrl(link), false);
}

void SetLinkDataFields()
{
    try {
        const LinkTracker::CLinkCollection links = LinkTracker::LoadLinkStoreOrEmpty(GetLinkTrackerFilePath());
        CLinkTrackerVariableSetter setter;
        links.SetVariables(setter);
    } catch (const CException &) {
        // No data folder or no store: no link fields, nothing to report.
    }
}
