// The catalogues of data fields a user can insert into a message (name, one sentence for
// the user, placeholder), for the insert-field lists of the message editors.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class CDataFieldsEnumerator
{
public:
    struct Field
    {
        Field(std::string fieldName, std::string fieldDescription);
        std::string name;
        std::string description;
        std::string placeholder; // MakeDataFieldPlaceholder of the name
    };

    virtual ~CDataFieldsEnumerator() = default;

    size_t GetCount() const { return m_fields.size(); }
    std::string GetName(size_t index) const { return m_fields.at(index).name; }
    std::string GetDescription(size_t index) const { return m_fields.at(index).description; }
    std::string GetPlaceholder(size_t index) const { return m_fields.at(index).placeholder; }

    void AddField(const Field &field) { m_fields.push_back(field); }
    // An entry with the description "No description.".
    void AddCustomField(std::string_view name);
    void AddCustomFields(const std::vector<std::string> &names);
    void AddFieldsOf(const CDataFieldsEnumerator &other);

private:
    std::vector<Field> m_fields;
};

// To- and From- names and addresses.
class CCommonDataFieldsEnumerator : public CDataFieldsEnumerator
{
public:
    CCommonDataFieldsEnumerator();
};

// The fields of the message being replied to.
class CReplyDataFieldsEnumerator : public CDataFieldsEnumerator
{
public:
    CReplyDataFieldsEnumerator();
};

} // namespace Engine

using DataFieldsPtr = std::shared_ptr<Engine::CDataFieldsEnumerator>;

DataFieldsPtr CreateCommonDataFields();
DataFieldsPtr CreateCommonDataFieldsWithCustomFields(const std::vector<std::string> &customFieldNames);
// The reply fields, then the common ones.
DataFieldsPtr CreateReplyDataFields();
DataFieldsPtr CreateReplyDataFieldsWithCustomFields(const std::vector<std::string> &customFieldNames);
