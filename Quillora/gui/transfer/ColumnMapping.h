// Which prospect field one column of an imported text file fills, and the model that the
// column-mapping dialog edits.
//
// A column's mapping is a code: IMPORT_EMAIL, IMPORT_FULL_NAME, IMPORT_FIRST_NAME,
// IMPORT_LAST_NAME, IMPORT_IGNORE (also what every unmapped column gets), or 0 and up for
// the prospect's custom value of that index.
//
// CColumnMappingBuilder holds one column's name and code while the user chooses; the
// choice reaches its parent (the import builder) only through Apply, so a dialog that is
// cancelled after any number of clicks leaves the parent's mapping as it was. The setters
// always succeed except for a negative custom-field index. Failures answer false with the
// reason as the calling thread's last-error text.
#pragma once

#include <string>
#include <vector>

namespace ImportAddresses {

enum : int {
    IMPORT_FIRST_NAME = -5,
    IMPORT_LAST_NAME = -4,
    IMPORT_IGNORE = -3,
    IMPORT_EMAIL = -2,
    IMPORT_FULL_NAME = -1,
};

// What the mapping dialog shows; the model calls exactly one Show... after the names.
class IColumnMappingView {
public:
    virtual ~IColumnMappingView() = default;
    virtual void ShowEmail() = 0;
    virtual void ShowFullName() = 0;
    virtual void ShowFirstName() = 0;
    virtual void ShowLastName() = 0;
    virtual void ShowIgnore() = 0;
    virtual void ShowCustomField(int index) = 0;
    virtual void SetCustomFieldNames(const std::vector<std::string>& names) = 0;
};

// Receives the mapping of a column when the model is applied.
class IColumnMappingBuilderParent {
public:
    virtual ~IColumnMappingBuilderParent() = default;
    virtual void SetColumnMapping(const std::string& columnName, int code) = 0;
};

class CColumnMappingBuilder {
public:
    // The column, its current code, the custom field names to offer and where Apply goes.
    void Prepare(const std::string& columnName, int code, std::vector<std::string> customFieldNames,
                 IColumnMappingBuilderParent* parent);

    // The names, then the view's Show... of the current code (a negative code that names
    // no field shows as ignored).
    void InitView(IColumnMappingView& view) const;

    bool SetEmail() { return SetCode(IMPORT_EMAIL); }
    bool SetFullName() { return SetCode(IMPORT_FULL_NAME); }
    bool SetFirstName() { return SetCode(IMPORT_FIRST_NAME); }
    bool SetLastName() { return SetCode(IMPORT_LAST_NAME); }
    bool SetIgnore() { return SetCode(IMPORT_IGNORE); }
    // False (invalid arguments) for a negative index.
    bool SetCustomField(int index);

    // Hands the column's code to the parent; false when there is none.
    bool Apply();

    const std::string& GetColumnName() const { return m_columnName; }
    int GetCode() const { return m_code; }
    const std::vector<std::string>& GetCustomFieldNames() const { return m_customFieldNames; }

private:
    bool SetCode(int code)
    {
        m_code = code;
        return true;
    }

    std::string m_columnName;
    int m_code = IMPORT_IGNORE;
    std::vector<std::string> m_customFieldNames;
    IColumnMappingBuilderParent* m_parent = nullptr;
};

}  // namespace ImportAddresses
