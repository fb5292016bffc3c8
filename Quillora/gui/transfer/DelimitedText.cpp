// The reader of tab- and comma-delimited text files (see DelimitedText.h).
#include "Quillora/gui/transfer/DelimitedText.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ImportAddresses {

namespace {

// Import pulls lines through CLineReader, cuts them with TakeFields and hands each completed
// record to the target by way of Deliver and ColumnName. When a line ends inside a quoted field,
// Import keeps the open text, adds the next line and calls TakeFields again. SplitLine of the
// derived classes reaches the same splitter for a single line. The target and file name have to be
// set before Import runs.
constexpr char kQuote = '"';

// The text of a quoted field, its enclosing quotes included: without them, and every
// doubled quote made one.
std::string Unquote(std::string_view quoted)
{
    std::string field;
    field.reserve(quoted.size());
    // TakeFields passes both enclosing quotes, so at least two characters arrive. For "a""b" inner
    // is a""b and the result a"b.
    const std::string_view inner = quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0);
    for (size_t i = 0; i < inner.size(); ++i) {
        field.push_back(inner[i]);
        if (inner[i] == kQuote && i + 1 < inner.size() && inner[i + 1] == kQuote)
            ++i;
    }
    return field;
}

void SetFileError(const char* operation, const std::string& path, int err)
{
    // err comes in as a value read right after the failed call, before the string building here
    // could change errno.
    SetLastErrorFromException(CVekException(std::string("Cannot ") + operation + " the file \"" + path + "\"",
                                            PlatformErrorFromErrno(err, true)));
}

// The lines of an open file without their line ends (LF, or CR LF), the byte order mark
// of UTF-8 dropped from the first.
class CLineReader {
public:
    explicit CLineReader(std::FILE* file) : m_file(file) {}
    // getline allocates and grows the buffer with malloc, hence free. A copy would free the same
    // buffer twice, so copying is deleted.
    ~CLineReader() { std::free(m_buffer); }
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    bool Next(std::string& line)
    {
        // A negative result means end of file or a read error alike; Import tells them apart
        // afterwards with ferror.
        const ssize_t got = ::getline(&m_buffer, &m_capacity, m_file);
        if (got < 0)
            return false;
        size_t length = static_cast<size_t>(got);
        // The last line may lack its LF and is returned all the same. A CR is dropped only in
        // front of an LF, so "ab\r\n" gives length 4, then 3, then 2.
        if (length > 0 && m_buffer[length - 1] == '\n') {
            --length;
            if (length > 0 && m_buffer[length - 1] == '\r')
                --length;
        }
        size_t start = 0;
        if (m_first && length >= 3 && std::string_view(m_buffer, 3) == "\xEF\xBB\xBF")
            start = 3;
        m_first = false;
        line.assign(m_buffer + start, length - start);
        return true;
    }

private:
    std::FILE* m_file;
    char* m_buffer = nullptr;
    size_t m_capacity = 0;
    bool m_first = true;
};

struct CFileCloser {
    // Must not be null, as fclose needs an open stream; Import creates the closer only after fopen
    // succeeded, and every later return then closes the file.
    std::FILE* file;
    ~CFileCloser() { std::fclose(file); }
};

}  // namespace

bool TakeFields(std::string_view text, char separator, size_t from, size_t quoteSearchFrom,
                std::vector<std::string>& fields, size_t& openField)
{
    size_t pos = from;
    bool firstField = true;
    while (pos < text.size()) {
        // Only a quote at the very start of a field opens a quoted one. With a comma as separator,
        // ab"c,d" gives the two fields ab"c and d".
        if (text[pos] == kQuote) {
            // quoteSearchFrom applies to the first field alone, the one carried over from earlier
            // lines; later fields are searched from just after their opening quote.
            size_t close = text.find(kQuote, firstField && quoteSearchFrom > pos ? quoteSearchFrom : pos + 1);
            // A doubled quote is part of the field; the search goes on after the pair.
            while (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == kQuote)
                close = text.find(kQuote, close + 2);
            // The fields before the open one stay in the vector, so the caller must resume at
            // openField and not from the start, or they would be added twice.
            if (close == std::string_view::npos) {
                openField = pos;
                return false;
            }
            fields.push_back(Unquote(text.substr(pos, close + 1 - pos)));
            // The character after the closing quote is the separator, whatever it is.
            pos = close + 2;
        } else {
            const size_t end = text.find(separator, pos);
            if (end == std::string_view::npos) {
                fields.emplace_back(text.substr(pos));
                break;
            }
            fields.emplace_back(text.substr(pos, end - pos));
            pos = end + 1;
        }
        firstField = false;
    }
    return true;
}

bool CTextFile::SetTarget(IImportTarget* target)
{
    m_target = target;
    return true;
}

bool CTextFile::SetFirstLineHasNames(bool hasNames)
{
    m_firstLineHasNames = hasNames;
    return true;
}

bool CTextFile::SetFileName(const std::string& path)
{
    m_fileName = path;
    return true;
}

bool CTextFile::SplitWithSeparator(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    size_t openField = 0;
    // The position of the open field is dropped here, so a caller cannot resume from it; Import
    // therefore calls TakeFields itself for records.
    if (!TakeFields(line, m_separator, 0, 0, fields, openField)) {
        SetLastErrorText(std::string(kNeedNextLine));
        return false;
    }
    ClearLastErrorText();
    return true;
}

std::string CTextFile::ColumnName(size_t column) const
{
    const auto named = m_columnNames.find(column);
    if (named != m_columnNames.end() && !named->second.empty())
        return named->second;
    return "Column " + std::to_string(column + 1);
}

bool CTextFile::Deliver(const std::vector<std::string>& fields)
{
    CRecord record;
    for (size_t i = 0; i < fields.size(); ++i)
        record[ColumnName(i)] = fields[i];
    m_target->OnRecord(record);
    return true;
}

bool CTextFile::Import()
{
    if (!m_target) {
        SetLastErrorText(std::string("Import target is not set."));
        return false;
    }
    std::FILE* file = std::fopen(m_fileName.c_str(), "rb");
    if (!file) {
        SetFileError("open", m_fileName, errno);
        return false;
    }
    CFileCloser closer{file};
    CLineReader lines(file);
    std::string line;
    size_t lineNumber = 0;
    std::vector<std::string> fields;

    if (m_firstLineHasNames && lines.Next(line)) {
        ++lineNumber;
        // The line of names has to be complete in itself: a quoted name that runs on to the next
        // line ends the import with kNeedNextLine.
        if (!SplitLine(line, fields))
            return false;
        m_columnNames.clear();
        for (size_t i = 0; i < fields.size(); ++i)
            m_columnNames[i] = fields[i];
    }

    // A record that runs over several lines: the fields taken so far, and the text from
    // the quoted field still open (searched for its closing quote up to searchedTo).
    std::string open;
    size_t searchedTo = 0;
    size_t openLine = 0;
    while (lines.Next(line)) {
        ++lineNumber;
        size_t openField = 0;
        bool complete;
        // An empty text means no field is open, since an open one holds at least its opening
        // quote.
        if (open.empty()) {
            fields.clear();
            complete = TakeFields(line, m_separator, 0, 0, fields, openField);
            if (!complete) {
                open.assign(line, openField);
                openLine = lineNumber;
            }
        } else {
            // Next removed the line end, so the break inside the field is put back as LF.
            open.push_back('\n');
            open += line;
            complete = TakeFields(open, m_separator, 0, searchedTo, fields, openField);
            // At openField 0 the same field is still open and keeps its text and starting line.
            if (!complete && openField > 0) {
                // The field closed and a later one opened on this line.
                open.erase(0, openField);
                openLine = lineNumber;
            }
        }
        if (complete) {
            open.clear();
            Deliver(fields);
        } else {
            // Everything up to here holds no closing quote, so a long field is not searched again
            // for each added line.
            searchedTo = open.size();
        }
    }
    // The read error is checked first; otherwise a file cut off by it inside a quoted field would
    // be reported as an unclosed quote.
    if (std::ferror(file)) {
        SetFileError("read", m_fileName, errno);
        return false;
    }
    if (!open.empty()) {
        SetLastErrorText("The quoted field that begins on line %zu is not closed before the end of the file.",
                         openLine);
        return false;
    }
    return true;
}

}  // namespace ImportAddresses
