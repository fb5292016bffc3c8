// The common and reply catalogues of insertable data fields.
#include "Quillora/messaging/DataFieldCatalogues.h"

#include "Quillora/messaging/DataFields.h"

namespace Engine {

// Builds the lists of insertable fields in layers: the constructors add the built-in entries, and
// the Create functions append the common fields and the custom names behind them. Readers address
// entries by index, so the order of the calls is the order of the list. Each entry works out its
// placeholder from the member name, not from the moved-from parameter, so name must stay declared
// before placeholder.
CDataFieldsEnumerator::Field::Field(std::string fieldName, std::string fieldDescription)
    : name(std::move(fieldName)), description(std::move(fieldDescription)), placeholder(MakeDataFieldPlaceholder(name))
{
}

void CDataFieldsEnumerator::AddCustomField(std::string_view name)
{
    AddField(Field(std::string(name), "No description."));
}

void CDataFieldsEnumerator::AddCustomFields(const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        AddCustomField(name);
}

void CDataFieldsEnumerator::AddFieldsOf(const CDataFieldsEnumerator &other)
{
    // Copies the entries and keeps duplicates. other must be a different catalogue, because a
    // vector cannot insert a range of its own elements.
    m_fields.insert(m_fields.end(), other.m_fields.begin(), other.m_fields.end());
}

CCommonDataFieldsEnumerator::CCommonDataFieldsEnumerator()
{
    // These eight entries take the indexes 0 to 7, so the first custom field of the common
    // catalogue has index 8.
    AddField(Field("To-First-Name", "Recipient's first name."));
    AddField(Field("To-Last-Name", "Recipient's last name."));
    AddField(Field("To-Name", "Recipient's full name."));
    AddField(Field("To-Email", "Recipient's email address."));
    AddField(Field("From-First-Name", "Sender's first name."));
    AddField(Field("From-Last-Name", "Sender's last name."));
    AddField(Field("From-Name", "Sender's full name."));
    AddField(Field("From-Email", "Sender's email address."));
}

CReplyDataFieldsEnumerator::CReplyDataFieldsEnumerator()
{
    AddField(Field("Original-Subject", "Subject of the message that is being replied to."));
    AddField(Field("Original-Header", "Header of the message that is being replied to."));
    AddField(Field("Original-Body", "Body of the message that is being replied to."));
    AddField(Field("Original-From-Email", "Email address of the sender of the message that is being replied to."));
    AddField(Field("Original-From-Name", "Full name of the sender of the message that is being replied to."));
    AddField(Field("Original-From-First-Name", "First name of the sender of the message that is being replied to."));
    AddField(Field("Original-From-Last-Name", "Last name of the sender of the message that is being replied to."));
}

} // namespace Engine

DataFieldsPtr CreateCommonDataFields()
{
    // Each call makes a new catalogue, so custom fields added to one never show up in another.
    return std::make_shared<Engine::CCommonDataFieldsEnumerator>();
}

DataFieldsPtr CreateCommonDataFieldsWithCustomFields(const std::vector<std::string> &customFieldNames)
{
    DataFieldsPtr fields = CreateCommonDataFields();
    fields->AddCustomFields(customFieldNames);
    return fields;
}

DataFieldsPtr CreateReplyDataFields()
{
    DataFieldsPtr fields = std::make_shared<Engine::CReplyDataFieldsEnumerator>();
    // The temporary may go at the end of the statement, as its entries are copied. Seven reply
    // fields and eight common ones put the first custom field at index 15.
    fields->AddFieldsOf(Engine::CCommonDataFieldsEnumerator());
    return fields;
}

DataFieldsPtr CreateReplyDataFieldsWithCustomFields(const std::vector<std::string> &customFieldNames)
{
    DataFieldsPtr fields = CreateReplyDataFields();
    fields->AddCustomFields(customFieldNames);
    return fields;
}
