// A rule's word and address lists. In memory an address list knows how to test an address
// against itself; on disk both kinds of list are small tables next to the rules table.
//
// Word tables (CRuleWords: ".%u.suw" subject words, ".%u.bow" body words) have one text
// column of 512 characters; address tables (CRuleAddresses) one of 128: ".%u.fra" holds
// the From list, ".%u.toa" the To list, ".%u.foa" the forward-to and ".%u.sma" the
// send-to list; both since file version 0x200. Rows stand in list order; a deleted row is
// skipped when a list is read, and a table left without rows is deleted from disk when it
// is closed.
//
// A list is saved in place (Write, RowsInPlace.h): the table is packed, the rows it
// already has take the new entries, further entries are appended, the rows left over are
// deleted and the table is packed again. Nothing is emptied first, so a save that fails
// part-way leaves a readable list.
#pragma once

#include "Quillora/store/RulePattern.h"
#include "Quillora/store/TypedTable.h"

#include <string>
#include <vector>

using CStringArray = std::vector<std::string>;

// A rule's address list. Entries are plain addresses, which may contain data-field
// placeholders, or, when the owning rule switches regex on for this list, Perl-syntax
// patterns.
class CAddressesInMem : public CStringArray {
public:
    // The switch the owning rule stores with the list (From or To condition, forward, or
    // signing of the forwarded copy for the send-to list).
    int Switch = 0;

    // Whether the entry at index matches the address. Its data fields are expanded first.
    // Without useRegex: equal to the address ignoring case, whole text against whole text.
    // With it: the expanded entry, compiled once, matches the whole address, case counting;
    // field values are matched as literals. An index out of range is the invalid-arguments
    // error; a pattern that does not compile throws the regular-expression error.
    bool MatchAt(int index, const std::string& address, bool useRegex) const;
    // Compiles every entry as a pattern; throws the error of the first that does not compile.
    void CheckPatterns() const;

    bool operator==(const CAddressesInMem& other) const = default;

private:
    // Patterns are compiled again by a copy, which may live on another thread.
    CPatternCache m_patterns;
};

class CRuleWordRecord : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();
    std::string GetText() { return GetString(1); }
    // Cut to the column's width at a character's end (CSSRecord::SetString).
    void SetText(const std::string& text) { SetString(1, text); }
    void Clear() { SetString(1, {}); }
    void Reset() { Clear(); }
};

class CRuleAddressRecord : public CRuleWordRecord {
public:
    using CRuleWordRecord::CRuleWordRecord;
    static const CSTableColumnDef* GetColumns();
};

template <class TRecord>
class CRuleListTable : public CSSArray<TRecord> {
public:
    using CSSArray<TRecord>::CSSArray;
    static const CSTableColumnDef* GetSchema() { return TRecord::GetColumns(); }
    // The live rows' texts in row order.
    CStringArray Read();
    // Writes the entries in place (see above).
    void Write(const CStringArray& entries);
};

class CRuleWords : public CRuleListTable<CRuleWordRecord> {
public:
    using CRuleListTable<CRuleWordRecord>::CRuleListTable;
    static constexpr int GetTextMaxLength() { return 512; }
};

class CRuleAddresses : public CRuleListTable<CRuleAddressRecord> {
public:
    using CRuleListTable<CRuleAddressRecord>::CRuleListTable;
};

extern template class CRuleListTable<CRuleWordRecord>;
extern template class CRuleListTable<CRuleAddressRecord>;
