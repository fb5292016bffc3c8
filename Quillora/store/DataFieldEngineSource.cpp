// Field values of rule entries from the data-field engine (see DataFieldEngineSource.h).
#include "Quillora/store/DataFieldEngineSource.h"

#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/DataFieldValues.h"

#include <string>
#include <string_view>

namespace {

std::string PlainTextFieldValue(std::string_view name)
{
    // Preparing changes the current table (values converted and expanded in place): it
    // runs on a saved copy that the pop throws away, also when preparing throws.
    PushDataFields();
    std::string value;
    try {
        PrepareDataFieldValues(false);
        value = GetDataField(name);  // resolves aliases itself
    } catch (...) {
        PopDataFields();
        throw;
    }
    PopDataFields();
    return value;
}

}  // namespace

void InstallDataFieldValueSource()
{
    SetDataFieldValueSource(PlainTextFieldValue);
}
