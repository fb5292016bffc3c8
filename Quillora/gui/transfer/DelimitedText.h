// The reader of tab- and comma-delimited text files (prospect lists to import).
//
// The file is read line by line; a line ending CR LF counts as LF, and a UTF-8 byte order
// mark at the very start is skipped. Bytes are otherwise taken as they are. A record is
// split into fields at the separator (TAB or comma): a field that begins with a double
// quote runs to the closing quote, a doubled quote inside standing for one, and may hold
// separators and line breaks (a record then runs over several lines, joined by LF). The
// character right after a closing quote is taken as the separator, whatever it is. An
// empty line yields no fields at all; a trailing separator does not add an empty field at
// the end, while two adjacent separators do produce an empty field between them.
//
// Every record is handed to the target as a map from column name to field text: the names
// of the first line when it holds names, else (and for columns beyond them, or with an
// empty name) "Column <n>" counting from 1. Of two fields with one name the later wins.
//
// Failures answer false with the reason as the calling thread's last-error text; nothing
// is thrown. A quoted field still open at the end of the file is such a failure, naming
// the line where it began; the records before it have been handed on.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ImportAddresses {

using CRecord = std::map<std::string, std::string>;

class IImportTarget {
public:
    virtual ~IImportTarget() = default;
    // The reader does not look at the answer.
    virtual bool OnRecord(const CRecord& record) = 0;
};

class ITextFile {
public:
    virtual ~ITextFile() = default;
    // Reads the whole file from its start and hands every record to the target.
    virtual bool Import() = 0;
    virtual bool SetTarget(IImportTarget* target) = 0;
    virtual bool SetFirstLineHasNames(bool hasNames) = 0;
    virtual bool SetFileName(const std::string& path) = 0;
    // The fields of one line; false (last error "Need next line") when a quoted field is
    // still open at its end.
    virtual bool SplitLine(const std::string& line, std::vector<std::string>& fields) = 0;
};

inline constexpr const char* kNeedNextLine = "Need next line";

class CTextFile : public ITextFile {
public:
    bool Import() override;
    bool SetTarget(IImportTarget* target) override;
    bool SetFirstLineHasNames(bool hasNames) override;
    bool SetFileName(const std::string& path) override;

protected:
    explicit CTextFile(char separator) : m_separator(separator) {}
    bool SplitWithSeparator(const std::string& line, std::vector<std::string>& fields);

private:
    std::string ColumnName(size_t column) const;
    bool Deliver(const std::vector<std::string>& fields);

    char m_separator;
    IImportTarget* m_target = nullptr;
    std::map<size_t, std::string> m_columnNames;
    bool m_firstLineHasNames = false;
    std::string m_fileName;
};

class CTabDelimitedTextFile : public CTextFile {
public:
    CTabDelimitedTextFile() : CTextFile('\t') {}
    bool SplitLine(const std::string& line, std::vector<std::string>& fields) override
    {
        return SplitWithSeparator(line, fields);
    }
};

class CCommaDelimitedTextFile : public CTextFile {
public:
    CCommaDelimitedTextFile() : CTextFile(',') {}
    bool SplitLine(const std::string& line, std::vector<std::string>& fields) override
    {
        return SplitWithSeparator(line, fields);
    }
};

// The splitting itself, for a record that may continue on later lines. From position
// `from` of text, fields are appended until the text ends (true) or a quoted field is
// left open (false, with openField its start). quoteSearchFrom lets a caller that
// already searched the first field's text for its closing quote go on where it stopped.
bool TakeFields(std::string_view text, char separator, size_t from, size_t quoteSearchFrom,
                std::vector<std::string>& fields, size_t& openField);

}  // namespace ImportAddresses
