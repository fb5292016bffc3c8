// Fuzz target of the delimited text reader. The first byte chooses the separator and
// whether the first line holds names; the rest is the file. Besides surviving any input,
// the reader must hand on exactly the records that the plain rule gives: join the lines of
// a record while its split answers "Need next line", split the joined text again each time.
#include "Quillora/gui/transfer/DelimitedText.h"

#include "Quillora/Shared/Utility/LastError.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

class CKeep : public ImportAddresses::IImportTarget {
public:
    bool OnRecord(const ImportAddresses::CRecord& record) override
    {
        records.push_back(record);
        return true;
    }
    std::vector<ImportAddresses::CRecord> records;
};

// The reader takes a file name: the input is written to a file that lives in memory only
// (memfd), opened by the reader through /proc, so no run leaves a file behind, however it
// ends (fork-mode jobs are killed at the end of the run).
int ScratchFile()
{
    static const int fd = [] {
        const int made = ::memfd_create("fuzz_delimited_text", MFD_CLOEXEC);
        if (made < 0)
            std::abort();
        return made;
    }();
    return fd;
}

const std::string& ScratchPath()
{
    static const std::string path = "/proc/self/fd/" + std::to_string(ScratchFile());
    return path;
}

void WriteScratch(const std::string& text)
{
    if (::ftruncate(ScratchFile(), 0) != 0)
        std::abort();
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::pwrite(ScratchFile(), text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (n <= 0)
            std::abort();
        written += static_cast<size_t>(n);
    }
}

// The lines as the reader sees them: LF ends a line, a CR before it goes, the UTF-8 byte
// order mark opening the file goes, a last line without LF counts.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (lines.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string Name(const std::vector<std::string>& names, size_t i)
{
    return i < names.size() && !names[i].empty() ? names[i] : "Column " + std::to_string(i + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool tab = data[0] & 1;
    const bool names = data[0] & 2;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    WriteScratch(text);

    ImportAddresses::CTabDelimitedTextFile tabReader;
    ImportAddresses::CCommaDelimitedTextFile commaReader;
    ImportAddresses::CTextFile& reader = tab ? static_cast<ImportAddresses::CTextFile&>(tabReader) : commaReader;
    CKeep target;
    reader.SetTarget(&target);
    reader.SetFileName(ScratchPath());
    reader.SetFirstLineHasNames(names);
    const bool imported = reader.Import();

    if (text.size() > 8192)
        return 0;  // the plain rule below is quadratic
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> columnNames;
    std::vector<ImportAddresses::CRecord> expected;
    size_t next = 0;
    std::vector<std::string> fields;
    if (names && !lines.empty()) {
        if (!reader.SplitLine(lines[next++], fields)) {
            if (imported || !target.records.empty())
                std::abort();
            return 0;
        }
        columnNames = fields;
    }
    std::string pending;
    for (; next < lines.size(); ++next) {
        pending = pending.empty() ? lines[next] : pending + "\n" + lines[next];
        if (!reader.SplitLine(pending, fields))
            continue;
        ImportAddresses::CRecord record;
        for (size_t i = 0; i < fields.size(); ++i)
            record[Name(columnNames, i)] = fields[i];
        expected.push_back(record);
        pending.clear();
    }
    if (expected != target.records || imported != pending.empty())
        std::abort();
    return 0;
}
