// Parse fields of a rule: values lifted out of the matched message into data fields.
//
// In memory a rule keeps them as an ordered CParseFieldList of CParseField. They are
// stored in ".%u.rpf" next to the rules table (CParseFields, rows CParseFieldRecord), a
// row per field, in list order. Columns (text, empty default): 1 name (64), 2 source (1:
// 0 header lines, 1 body as plain text), 3 expression (1024), 4 format (1024), 5 trim
// (1), all since 0x700; 6 default value (1024) since 0x1500, so an older file opened
// read-only reads empty defaults.
//
// The list is saved in place (RowsInPlace.h): the table is never emptied first, and holds
// no deleted row after a save.
#pragma once

#include "Quillora/store/TypedTable.h"

#include <string>
#include <vector>

class CParseFieldRecord;

class CParseField {
public:
    std::string Name;
    int Source = 0;
    std::string Expression;
    std::string Format;
    std::string DefaultValue;
    int TrimWhitespace = 0;

    const std::string& GetName() const { return Name; }
    int GetSource() const { return Source; }
    const std::string& GetExpression() const { return Expression; }
    const std::string& GetFormat() const { return Format; }
    std::string GetDefaultValue() const { return DefaultValue; }
    int GetTrimWhitespace() const { return TrimWhitespace; }

    void LoadFrom(CParseFieldRecord& row);
    // Writes the columns in the order 1, 2, 3, 4, 6, 5; trim as 0 or 1.
    void StoreTo(CParseFieldRecord& row) const;

    bool operator==(const CParseField& other) const = default;
};

class CParseFieldRecord : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();
    // Name empty, source 0, expression, format and default empty, trim 0.
    void Reset();
};

class CParseFields : public CSSArray<CParseFieldRecord> {
public:
    using CSSArray<CParseFieldRecord>::CSSArray;
    static const CSTableColumnDef* GetSchema() { return CParseFieldRecord::GetColumns(); }
};

class CParseFieldList : public std::vector<CParseField> {
public:
    // Saves in place under the table lock (see above).
    void SaveTo(CParseFields& table) const;
    // Empties the list and reads every live row in order, under the table lock.
    void LoadFrom(CParseFields& table);
};
