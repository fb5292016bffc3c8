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
#include <mutex>
#include <random>

namespace {

constexpr CSettingKey kCapitalizeNamesSetting{"Service", "CapitalizeNames", "", 1};

// The four name fields and the address field of one side (From or To) of the message.
void SetPersonFields(const std::string &addressList, const std::string &email, const uint32_t ids[5])
{
    std::string first, middle, last;
    SplitFullName(GetFriendlyName(GetFirstAddress(addressList)), first, middle, last);
    if (ReadIntSettingByKey(kCapitalizeNamesSetting) != 0) {
        first = CapitalizeFirstLetter(first);
        middle = CapitalizeFirstLetter(middle);
        last = CapitalizeFirstLetter(last);
    }
    SetLiteralDataFieldById(ids[0], JoinFullName(first, middle, last), false);
    SetLiteralDataFieldById(ids[1], first, false);
    SetLiteralDataFieldById(ids[2], middle, false);
    SetLiteralDataFieldById(ids[3], last, false);
    SetLiteralDataFieldById(ids[4], email, false);
}

// The numbers of $(Rand)…$(Rand3). The C library's rand() would start the same sequence at
// every program start, so one generator per process is seeded from the system's random
// source at first use; the lock lets the worker and the window draw at the same time.
std::string RandomFieldValue()
{
    static std::mutex guard;
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> range(0, RAND_MAX);
    const std::lock_guard<std::mutex> lock(guard);
    return std::to_string(range(generator));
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
        SetLiteralDataFieldById(id, RandomFieldValue(), false);
}

void SetListDataFields(std::string_view listName, std::string_view listUsage)
{
    SetDataFieldById(IDS_DF_LIST_NAME, listName, false);
    SetDataFieldById(IDS_DF_LIST_USAGE, listUsage, false);
}

void SetSenderDataFields(const CMimeMessage &message, const std::vector<CCustomDataField> &customFields)
{
    const std::string name = message.GetFromName();
    std::string first, middle, last;
    SplitFullName(name, first, middle, last);
    SetLiteralDataField("Email", message.GetFromEmail(), false);
    SetLiteralDataField("Name", name, false);
    SetLiteralDataField("First-Name", first, false);
    SetLiteralDataField("Last-Name", last, false);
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
