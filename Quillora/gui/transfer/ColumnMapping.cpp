// The mapping model of one imported column (see ColumnMapping.h).
#include "Quillora/gui/transfer/ColumnMapping.h"

#include "Quillora/Shared/Utility/LastError.h"

#include <utility>

namespace ImportAddresses {

void CColumnMappingBuilder::Prepare(const std::string& columnName, int code, std::vector<std::string> customFieldNames,
                                    IColumnMappingBuilderParent* parent)
{
    m_columnName = columnName;
    m_code = code;
    m_customFieldNames = std::move(customFieldNames);
    m_parent = parent;
}

void CColumnMappingBuilder::InitView(IColumnMappingView& view) const
{
    view.SetCustomFieldNames(m_customFieldNames);
    switch (m_code) {
    case IMPORT_EMAIL:
        view.ShowEmail();
        break;
    case IMPORT_FULL_NAME:
        view.ShowFullName();
        break;
    case IMPORT_FIRST_NAME:
        view.ShowFirstName();
        break;
    case IMPORT_LAST_NAME:
        view.ShowLastName();
        break;
    default:
        // The import writes nothing for a negative code it does not know, so the view
        // shows such a column as ignored.
        if (m_code >= 0)
            view.ShowCustomField(m_code);
        else
            view.ShowIgnore();
        break;
    }
}

bool CColumnMappingBuilder::SetCustomField(int index)
{
    if (index < 0) {
        SetLastErrorToInvalidArguments("ImportAddressesView", 420);
        return false;
    }
    return SetCode(index);
}

bool CColumnMappingBuilder::Apply()
{
    if (!m_parent) {
        SetLastErrorText(std::string("Import column mapping builder parent is not set."));
        return false;
    }
    m_parent->SetColumnMapping(m_columnName, m_code);
    return true;
}

}  // namespace ImportAddresses
