// The two custom-field tables of an autoresponder.
//
// "%u.MCF" (CMemberCustomFields): one row of 64 names (64 characters each); name i is
// the data field under which custom value i of every prospect (Members.h) is put into
// messages and filled from incoming mail. A table without a row is given one with the
// names "Field0" ... "Field63" when it is opened.
//
// "%u.CFD" (CCustomFields, rows CCustomFieldRecord): extra data fields of the replies,
// each a fixed value (column 2) or, with the fixed-value flag 0, the first match of a
// regular expression (column 5) in the received body formatted with column 6. Rows of
// files older than 0x700 read as fixed values.
#pragma once

#include "Quillora/store/TypedTable.h"

#include <string>
#include <vector>

// The extension of an autoresponder's "%u.CFD" table.
inline constexpr const char* kCustomFieldsFileExtension = "CFD";

class CMemberCustomFields : public CSSArrayBase {
public:
    static constexpr int kFieldCount = 64;

    CMemberCustomFields(const std::string& path, bool readOnly);
    CMemberCustomFields(const CMemberCustomFields& other) = default;
    static const CSTableColumnDef* GetSchema();

    // Appends the row of default names when the table has none.
    void EnsureDefaultNames();
    static int GetFieldCount() { return kFieldCount; }
    static constexpr int GetMaxFieldNameLength() { return 64; }
    // Name i (0-63) of the table's one row.
    std::string GetFieldName(int i);
    void SetFieldName(int i, const std::string& name);
    std::vector<std::string> GetFieldNames();
    // The table takes every name of the other (which has its default row if it was empty).
    void CopyFrom(CMemberCustomFields& other);
};

inline constexpr int kCustomFieldNameColumn = 1;
inline constexpr int kCustomFieldValueColumn = 2;
inline constexpr int kCustomFieldHtmlColumn = 3;
inline constexpr int kCustomFieldFixedColumn = 4;
inline constexpr int kCustomFieldExpressionColumn = 5;
inline constexpr int kCustomFieldFormatColumn = 6;

class CCustomFieldRecord : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();

    std::string GetName() { return GetString(kCustomFieldNameColumn); }
    void SetName(const std::string& name) { SetString(kCustomFieldNameColumn, name); }
    std::string GetValue() { return GetString(kCustomFieldValueColumn); }
    void SetValue(const std::string& value) { SetString(kCustomFieldValueColumn, value); }
    bool IsHtml() { return GetInt(kCustomFieldHtmlColumn) != 0; }
    void SetHtml(bool html) { SetInt(kCustomFieldHtmlColumn, html ? 1 : 0); }
    bool IsFixedValue() { return GetInt(kCustomFieldFixedColumn) != 0; }
    void SetFixedValue(bool fixed) { SetInt(kCustomFieldFixedColumn, fixed ? 1 : 0); }
    std::string GetExpression() { return GetString(kCustomFieldExpressionColumn); }
    void SetExpression(const std::string& expression) { SetString(kCustomFieldExpressionColumn, expression); }
    std::string GetFormat() { return GetString(kCustomFieldFormatColumn); }
    void SetFormat(const std::string& format) { SetString(kCustomFieldFormatColumn, format); }

    // Empty name, value, expression and format; not HTML; a fixed value.
    void SetDefaults();
    // Every column; the two flags as 0 or 1.
    void CopyFrom(CCustomFieldRecord& other);
};

class CCustomFields : public CSSArray<CCustomFieldRecord> {
public:
    using CSSArray<CCustomFieldRecord>::CSSArray;
    static const CSTableColumnDef* GetSchema() { return CCustomFieldRecord::GetColumns(); }

    // RemoveAll, then a copy of each live row of the other in row order.
    void CopyFrom(CCustomFields& other);
};
