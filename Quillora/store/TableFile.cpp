// CSTable: one fixed-record table file with its column schema (see TableFile.h).
#include "Quillora/store/TableFile.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MemoStore.h"
#include "Quillora/store/OpenFiles.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TableLayout.h"
#include "Quillora/store/TableLayoutCheck.h"
#include "Quillora/store/TableUpgrade.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes moved per read or write when records are copied inside the file.
constexpr size_t kCopyChunk = 262144;

}  // namespace

CSTable::CSTable()
{
    RegisterValidation(this);
}

CSTable::~CSTable()
{
    UnregisterValidation(this);
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the file is closed as far as it could be.
    }
}

std::string CSTable::GetFileName() const
{
    const size_t slash = m_path.find_last_of("/\\");
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void CSTable::Guard()
{
    if (m_guardHolds == 0)
        GuardValidation();
    Refresh();
}

void CSTable::Refresh()
{
    if (!m_fileState || m_fd < 0)
        return;
    const uint64_t generation = m_fileState->generation.load();
    if (generation == m_generation)
        return;
    // Another object replaced the file (a pack): this descriptor still reads the old one.
    const int fd = ::open(m_path.c_str(), (m_readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        FileError("open");
    ::close(m_fd);
    m_fd = fd;
    m_keptRecord = -1;
    m_generation = generation;
    m_recordsSeen = 0;
}

void CSTable::FollowReplacedFile()
{
    if (m_fd < 0 || m_readOnly || !m_fileState)
        return;
    // A pack renames a new file over the name, which leaves this descriptor on a file
    // that no name leads to: every write through it would be lost with it, and a record
    // number counted in it would name another record of the new file.
    struct stat held {};
    if (::fstat(m_fd, &held) != 0 || held.st_nlink > 0)
        return;
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        FileError("open");  // the table was deleted: the write fails rather than vanish
    ::close(m_fd);
    m_fd = fd;
    m_keptRecord = -1;
    // The other objects of this process on the file still read the old one: they open
    // the name again at their next call.
    m_generation = ++m_fileState->generation;
    m_recordsSeen = 0;
}

void CSTable::FileError(const char* operation)
{
    ThrowStoreFileError(operation, m_path, errno);
}

bool CSTable::Open(const std::string& path, const CSTableColumnDef* schema, bool readOnly, bool create)
{
    StoreTrace("### Opening table: %s\n", path.c_str());
    if (IsOpen() || m_fd >= 0)
        Close();
    m_readOnly = readOnly;

    // An upgrade that a crash interrupted is finished (or rolled back) before anything
    // reads the version; one that cannot be finished keeps the file closed.
    if (!RecoverTableUpgrade(path))
        return false;

    uint32_t version = kTableVersionCurrent;
    // A new table's version file is not forced to the disk here: most tables opened this
    // way are read and closed empty (and then deleted), and syncing each one cost a
    // received message dozens of fsyncs. The first record syncs it before it is written.
    if (create && !StoreFiles::Exists(path))
        WriteTableVersion(path, kTableVersionCurrent, false);
    else
        version = ReadTableVersion(path);
    StoreTrace("### Version of %s: %u\n", path.c_str(), version);

    int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        PlatformErrorFromErrno(errno);
        return false;
    }

    // A file of the current layout whose version file went missing or names an older
    // version would be read scrambled, and a writable open would upgrade it into a
    // sound-looking table of garbage rows. Only a file whose records are those of its
    // version's layout is opened; any other is reported and none of its files is touched.
    if (version < kTableVersionCurrent) {
        const CLayoutJudgement judgement = JudgeTableLayout(fd, path, schema, version);
        if (judgement.verdict != LayoutVerdict::Older) {
            StoreTrace("### %s does not hold the records of version %u\n", path.c_str(), version);
            ::close(fd);
            ReportLayoutRefusal(judgement, path, version);
            SetLastPlatformError(Platform::kErrorFileCorrupt);
            return false;
        }
    }

    int holdersBefore = 0;
    m_fileState = COpenFiles::Hold(path, &holdersBefore);
    m_generation = m_fileState->generation.load();
    m_recordsSeen = 0;
    m_fd = fd;
    m_keptRecord = -1;
    m_path = path;
    m_schema = schema;
    LayOut(version);

    if (m_hasMemoColumns)
        OpenMemoStore();

    if (m_recordSize == 1 && StoreFiles::Length(m_fd) >= 1)
        ThrowInternalError("stable", 176);

    StoreTrace("### Record size in %s: %i\n", GetFileName().c_str(), m_recordSize);
    m_current = 0;

    bool countersDone = false;
    if (m_version < kTableVersionCurrent && !m_readOnly && !m_skipUpgrade) {
        countersDone = Upgrade();
        if (!IsOpen())
            return false;
    }
    if (!countersDone)
        ComputeCounters(holdersBefore);

    if (StoreDebugMode() != 0) {
        int live = 0;
        ScanRecords([&](int, const uint8_t* record) {
            if (record[0] != 'Y')
                ++live;
            return true;
        });
        m_current = 0;
        StoreTrace("### %s opened successfully (file-length: %i, max-records: %i, records: %i)\n",
                   GetFileName().c_str(), static_cast<int>(StoreFiles::Length(m_fd)), RecordCount(), live);
    }
    return true;
}

void CSTable::LayOut(uint32_t version)
{
    m_version = version;
    m_columns.clear();
    m_layoutOfSchema.assign(1, 0);
    m_hasMemoColumns = false;
    CSTableColumn status;
    m_columns.push_back(status);
    int32_t offset = 1;
    int32_t widest = 1;
    for (int i = 0; m_schema[i].size != 0; ++i) {
        const CSTableColumnDef& def = m_schema[i];
        // Compared as signed numbers, as the version file stores them.
        if (def.minimumVersion > static_cast<int32_t>(version)) {
            m_layoutOfSchema.push_back(-1);
            continue;
        }
        CSTableColumn column;
        column.type = def.type;
        column.width = StoredColumnWidth(def);
        column.minimumVersion = def.minimumVersion;
        column.defaultText = def.defaultText ? def.defaultText : "";
        column.offset = offset;
        column.schemaColumn = i + 1;
        offset += column.width;
        widest = std::max(widest, column.width);
        m_hasMemoColumns = m_hasMemoColumns || def.type == kColumnMemo;
        m_layoutOfSchema.push_back(static_cast<int>(m_columns.size()));
        m_columns.push_back(column);
    }
    m_recordSize = offset;
    m_buffer.assign(static_cast<size_t>(widest), 0);
}

bool CSTable::OpenMemoStore()
{
    m_memos = CreateMemosInfo(m_path + ".dat1", m_path + ".dat2");
    if (!m_memos)
        m_memoOpenError = GetLastPlatformError();
    return m_memos != nullptr;
}

void CSTable::ComputeCounters(int holdersBefore)
{
    std::vector<const CSTableColumn*> counters;
    for (const CSTableColumn& column : m_columns)
        if (column.type == kColumnCounter)
            counters.push_back(&column);
    if (counters.empty())
        return;
    std::vector<uint32_t> highest(counters.size(), 0);
    ScanRecords([&](int, const uint8_t* record) {
        for (size_t i = 0; i < counters.size(); ++i)
            highest[i] = std::max(highest[i], LoadLE32(record + counters[i]->offset));
        return true;
    });
    m_current = 0;
    std::lock_guard<std::mutex> guard(m_fileState->lock);
    for (size_t i = 0; i < counters.size(); ++i) {
        uint32_t& last = m_fileState->counterLast[counters[i]->schemaColumn];
        // Another object of this process may already have handed out higher numbers
        // (records it appended and packed away again): never go below those.
        last = holdersBefore > 0 ? std::max(last, highest[i]) : highest[i];
    }
}

void CSTable::Close()
{
    // A new record still held in memory was never appended: it goes unwritten.
    m_newRecord.clear();
    m_newRecordNumber = -1;
    m_keptRecord = -1;
    if (m_fd < 0 && m_recordSize == 0) {
        m_memos.reset();
        return;
    }
    const std::string path = m_path;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_recordSize = 0;
    m_buffer.clear();
    m_columns.clear();
    m_layoutOfSchema.clear();
    m_fileState.reset();
    // An emptied table leaves no files behind, but only once no other object of the
    // process has it open: unlinking it under a holder would make that holder's later
    // writes vanish with the file.
    COpenFiles::Release(path, [&path] {
        if (StoreFiles::Length(path) == 0 && StoreFiles::Remove(path))
            StoreFiles::Remove(path + ".ver");
    });
    m_memos.reset();
}

int CSTable::RecordCount() const
{
    if (m_newRecordNumber >= 0)
        return m_newRecordNumber + 1;
    return FileRecordCount();
}

int CSTable::FileRecordCount() const
{
    if (m_recordSize == 0)
        return 0;
    const int64_t length = StoreFiles::Length(m_fd);
    return length < 0 ? 0 : static_cast<int>(length / m_recordSize);
}

int CSTable::GetRecordCount()
{
    Guard();
    return RecordCount();
}

const CSTableColumn* CSTable::Column(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_layoutOfSchema.size()))
        ThrowInvalidArgumentsError("stable", __LINE__);
    const int index = m_layoutOfSchema[static_cast<size_t>(column)];
    return index < 0 ? nullptr : &m_columns[static_cast<size_t>(index)];
}

int CSTable::ColumnOffset(int column) const
{
    const CSTableColumn* layout = Column(column);
    return layout ? layout->offset : -1;
}

uint8_t* CSTable::HeldNewRecord(int record)
{
    return record == m_newRecordNumber && record >= 0 ? m_newRecord.data() : nullptr;
}

void CSTable::NoteWrite()
{
    ++m_fileState->writes;
}

const uint8_t* CSTable::CurrentRecordBytes()
{
    if (m_current < 0 || m_fd < 0 || !m_fileState)
        return nullptr;
    // Taken before the read: a write that lands after it makes the next call read again.
    const uint64_t writes = m_fileState->writes.load();
    const bool kept = m_keptRecord == m_current && m_kept.size() == static_cast<size_t>(m_recordSize) &&
                      m_keptFd == m_fd && m_keptGeneration == m_generation && m_keptWrites == writes;
    if (kept)
        return m_kept.data();
    m_keptRecord = -1;
    m_kept.resize(static_cast<size_t>(m_recordSize));
    const int64_t position = static_cast<int64_t>(m_current) * m_recordSize;
    if (StoreFiles::ReadAt(m_fd, m_kept.data(), m_kept.size(), position) != m_kept.size())
        return nullptr;
    m_keptRecord = m_current;
    m_keptFd = m_fd;
    m_keptGeneration = m_generation;
    m_keptWrites = writes;
    return m_kept.data();
}

bool CSTable::ReadColumn(const CSTableColumn& column)
{
    const uint8_t* whole = HeldNewRecord(m_current);
    if (!whole)
        whole = CurrentRecordBytes();
    if (whole) {
        std::memcpy(m_buffer.data(), whole + column.offset, static_cast<size_t>(column.width));
        return true;
    }
    const int64_t position = static_cast<int64_t>(m_current) * m_recordSize + column.offset;
    const size_t width = static_cast<size_t>(column.width);
    if (m_current >= 0 && StoreFiles::ReadAt(m_fd, m_buffer.data(), width, position) == width)
        return true;
    // Never hand out what an earlier read of another column left in the buffer.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    Invalidate();
    Guard();
    return false;
}

bool CSTable::ReadRecordBytes(int record, int offsetInRecord, void* data, size_t size)
{
    Guard();
    if (record < 0 || offsetInRecord < 0 || offsetInRecord + static_cast<int64_t>(size) > m_recordSize)
        return false;
    if (const uint8_t* held = HeldNewRecord(record)) {
        std::memcpy(data, held + offsetInRecord, size);
        return true;
    }
    const int64_t position = static_cast<int64_t>(record) * m_recordSize + offsetInRecord;
    return StoreFiles::ReadAt(m_fd, data, size, position) == size;
}

void CSTable::WriteColumnBytes(const CSTableColumn& column, const void* data, size_t size)
{
    WriteRecordBytes(column.offset, data, size);
}

void CSTable::RequireCurrentRecord()
{
    if (HeldNewRecord(m_current))
        return;
    Refresh();
    FollowReplacedFile();
    // A write to a record past the end would grow the file with zero-filled records that
    // read as live (a cursor kept across a pack that took its record away). The records
    // seen once stay until the file shrinks, which every object of the process hears of
    // (ShrinkTo), so the length is looked up again only for a record beyond them.
    if (m_current >= 0 && m_current < m_recordsSeen)
        return;
    m_recordsSeen = RecordCount();
    if (m_current < 0 || m_current >= m_recordsSeen)
        ThrowInvalidArgumentsError("stable", __LINE__);
}

void CSTable::WriteRecordBytes(int offsetInRecord, const void* data, size_t size)
{
    if (offsetInRecord < 0 || offsetInRecord + static_cast<int64_t>(size) > m_recordSize)
        ThrowInvalidArgumentsError("stable", __LINE__);
    RequireCurrentRecord();
    if (uint8_t* held = HeldNewRecord(m_current)) {
        std::memcpy(held + offsetInRecord, data, size);
        return;
    }
    const int64_t position = static_cast<int64_t>(m_current) * m_recordSize + offsetInRecord;
    const bool written = StoreFiles::WriteAt(m_fd, data, size, position);
    NoteWrite();  // also a failed write may have changed part of the record
    if (!written)
        FileError("write");
}

std::string CSTable::GetString(int column)
{
    Guard();
    const CSTableColumn* layout = Column(column);
    if (!layout) {
        // A read-only open of an older file: the column is not in its records.
        const CSTableColumnDef& def = m_schema[column - 1];
        return def.defaultText ? def.defaultText : "";
    }
    switch (layout->type) {
    case kColumnText: {
        if (!ReadColumn(*layout))
            return {};
        const char* bytes = reinterpret_cast<const char*>(m_buffer.data());
        return std::string(bytes, strnlen(bytes, static_cast<size_t>(layout->width)));
    }
    case kColumnMemo: {
        if (!ReadColumn(*layout))
            return {};
        const int32_t offset = static_cast<int32_t>(LoadLE32(m_buffer.data()));
        if (offset < 0)
            return {};
        std::string text;
        if (!m_memos || !m_memos->Read(offset, text)) {
            Invalidate();
            Guard();
            return {};
        }
        return text;
    }
    case kColumnCounter: {
        if (!ReadColumn(*layout))
            return "0";
        return std::to_string(LoadLE32(m_buffer.data()));
    }
    case kColumnBinary:
        ThrowInternalError("stable", 1130);
    default:
        return {};
    }
}

void CSTable::SetString(int column, const std::string& text)
{
    Guard();
    const CSTableColumn* layout = Column(column);
    if (!layout)
        return;  // not in this file's records (read-only open of an older file)
    switch (layout->type) {
    case kColumnText: {
        const size_t size = static_cast<size_t>(layout->width - 1);
        std::string stored = text.substr(0, std::min(size, text.size()));
        stored.push_back('\0');
        WriteColumnBytes(*layout, stored.data(), stored.size());
        return;
    }
    case kColumnMemo:
        SetMemo(*layout, text);
        return;
    case kColumnCounter: {
        uint8_t bytes[4];
        StoreLE32(bytes, static_cast<uint32_t>(std::atoi(text.c_str())));
        WriteColumnBytes(*layout, bytes, sizeof bytes);
        return;
    }
    case kColumnBinary:
        ThrowInternalError("stable", 1125);
    default:
        return;
    }
}

CSMemosInfo& CSTable::Memos()
{
    if (!m_memos) {
        std::string message = "Error opening file \"" + m_path + ".dat1\"";
        ThrowVekException(message, m_memoOpenError);
    }
    return *m_memos;
}

void CSTable::SetMemo(const CSTableColumn& layout, const std::string& text)
{
    RequireCurrentRecord();  // before a block is written that no record would name
    if (!ReadColumn(layout))
        return;
    const int32_t offset = static_cast<int32_t>(LoadLE32(m_buffer.data()));
    if (offset < 0 && text.empty())
        return;
    CSMemosInfo& memos = Memos();
    auto fail = [this] {
        Invalidate();
        Guard();
    };
    // A block that cannot be read whole (the data file was cut short) counts as none: the
    // text goes to a new block, and the cut one is neither rewritten nor freed.
    int32_t capacity = 0;
    const bool hasBlock = offset >= 0 && memos.GetCapacity(offset, capacity);
    if (hasBlock && static_cast<int64_t>(text.size()) <= capacity) {
        if (!memos.Rewrite(offset, text))
            fail();
        return;
    }
    if (!memos.ClaimsKnown())
        memos.ClaimBlocks(NamedMemoBlocks());
    int32_t newOffset = -1;
    if (!memos.Write(text, newOffset)) {
        fail();
        return;
    }
    StoreFaultPoint("memo-written");
    uint8_t bytes[4];
    StoreLE32(bytes, static_cast<uint32_t>(newOffset));
    WriteColumnBytes(layout, bytes, sizeof bytes);
    StoreFaultPoint("memo-stored");
    // Freed only once the record points at its new block: a crash before this line
    // leaks the old block, it never leaves the record on a block that is free.
    if (hasBlock && !memos.Free(offset))
        fail();
}

std::vector<int32_t> CSTable::NamedMemoBlocks()
{
    std::vector<int32_t> offsets;
    ScanRecords([&](int, const uint8_t* record) {
        for (int32_t offset : MemoOffsets(record))
            offsets.push_back(offset);
        return true;
    });
    return offsets;
}

bool CSTable::ReadBinary(int column, void* data, size_t size)
{
    Guard();
    const CSTableColumn* layout = Column(column);
    if (!layout || !ReadColumn(*layout))
        return false;
    std::memcpy(data, m_buffer.data(), std::min(size, static_cast<size_t>(layout->width)));
    return true;
}

void CSTable::WriteBinary(int column, const void* data, size_t size)
{
    Guard();
    const CSTableColumn* layout = Column(column);
    if (!layout)
        return;
    WriteColumnBytes(*layout, data, std::min(size, static_cast<size_t>(layout->width)));
}

std::vector<uint8_t> CSTable::NewRecordBytes()
{
    std::vector<uint8_t> record(static_cast<size_t>(m_recordSize), 0);
    record[0] = 'N';
    std::lock_guard<std::mutex> guard(m_fileState->lock);
    for (const CSTableColumn& column : m_columns) {
        if (column.type == kColumnCounter)
            StoreLE32(&record[static_cast<size_t>(column.offset)], ++m_fileState->counterLast[column.schemaColumn]);
        else if (column.type == kColumnMemo)
            StoreLE32(&record[static_cast<size_t>(column.offset)], 0xFFFFFFFFu);
    }
    return record;
}

int CSTable::Append()
{
    Guard();
    FollowReplacedFile();
    StoreTrace("### Appending new record to %s\n", GetFileName().c_str());
    const int count = RecordCount();
    WriteNewRecord(NewRecordBytes().data(), count);
    m_current = count;
    return count;
}

int CSTable::BeginNewRecord()
{
    Guard();
    if (m_newRecordNumber >= 0)
        ThrowInternalError("stable", __LINE__);
    FollowReplacedFile();
    StoreTrace("### Appending new record to %s\n", GetFileName().c_str());
    const int count = RecordCount();
    m_newRecord = NewRecordBytes();
    m_newRecordNumber = count;
    m_current = count;
    return count;
}

void CSTable::EndNewRecord()
{
    if (m_newRecordNumber < 0)
        return;
    const int record = m_newRecordNumber;
    const std::vector<uint8_t> bytes = std::move(m_newRecord);
    m_newRecord.clear();
    m_newRecordNumber = -1;
    WriteNewRecord(bytes.data(), record);
}

int CSTable::AppendRaw(const uint8_t* record)
{
    Guard();
    FollowReplacedFile();
    const int count = RecordCount();
    WriteNewRecord(record, count);
    m_current = count;
    return count;
}

void CSTable::WriteNewRecord(const uint8_t* record, int count)
{
    // One write of the whole record at the end: it also overwrites a trailing partial
    // record, so the length becomes exactly (count + 1) records.
    const int64_t end = static_cast<int64_t>(count) * m_recordSize;
    // The version file of a table made empty was written without a sync; a record that
    // reached the disk without it would be read in the oldest layout after a crash.
    if (count == 0) {
        StoreFiles::SyncFile(m_path + ".ver");
        StoreFiles::SyncFolderOf(m_path);
    }
    const bool written = StoreFiles::WriteAt(m_fd, record, static_cast<size_t>(m_recordSize), end);
    NoteWrite();
    if (written) {
        // This descriptor's file now holds the record: its writes need not look again.
        m_recordsSeen = std::max(m_recordsSeen, count + 1);
        return;
    }
    // A full disk lets part of the record through: cut it off again. In a table still in
    // an older layout a stray tail could make up a sound record of the current one, and
    // the next open could refuse the file.
    const int err = errno;
    if (::ftruncate(m_fd, static_cast<off_t>(end)) != 0)
        StoreTrace("### Cannot cut the part record off %s\n", GetFileName().c_str());
    errno = err;
    FileError("append to");
}

bool CSTable::IsDeleted()
{
    Guard();
    const uint8_t* whole = HeldNewRecord(m_current);
    if (!whole)
        whole = CurrentRecordBytes();
    if (whole)
        return whole[0] == 'Y';
    uint8_t status = 0;
    const int64_t position = static_cast<int64_t>(m_current) * m_recordSize;
    if (m_current < 0 || StoreFiles::ReadAt(m_fd, &status, 1, position) != 1) {
        Invalidate();
        Guard();
        return false;
    }
    return status == 'Y';
}

void CSTable::MarkDeleted()
{
    Guard();
    const uint8_t status = 'Y';
    WriteRecordBytes(0, &status, 1);
}

void CSTable::MarkLive()
{
    Guard();
    const uint8_t status = 'N';
    WriteRecordBytes(0, &status, 1);
}

void CSTable::ShrinkTo(int64_t length)
{
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        FileError("set the length of");
    // Every object of the process on this file looks at its length again.
    m_generation = ++m_fileState->generation;
    m_recordsSeen = 0;
}

void CSTable::CopyRecords(int from, int to)
{
    StoreTrace("### Copying records (from: %i, to: %i) in %s\n", from, to, GetFileName().c_str());
    std::vector<uint8_t> chunk(kCopyChunk);
    int64_t source = static_cast<int64_t>(from) * m_recordSize;
    int64_t target = static_cast<int64_t>(to) * m_recordSize;
    const int64_t end = static_cast<int64_t>(RecordCount()) * m_recordSize;
    while (source < end) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(kCopyChunk, end - source));
        const size_t got = StoreFiles::ReadAt(m_fd, chunk.data(), want, source);
        if (got == 0)
            break;
        const bool written = StoreFiles::WriteAt(m_fd, chunk.data(), got, target);
        NoteWrite();
        if (!written)
            FileError("write");
        source += static_cast<int64_t>(got);
        target += static_cast<int64_t>(got);
    }
}

std::vector<int32_t> CSTable::MemoOffsets(const uint8_t* record) const
{
    std::vector<int32_t> offsets;
    for (const CSTableColumn& column : m_columns) {
        if (column.type != kColumnMemo)
            continue;
        const int32_t offset = static_cast<int32_t>(LoadLE32(record + column.offset));
        if (offset >= 0)
            offsets.push_back(offset);
    }
    return offsets;
}

void CSTable::RemoveRange(int count)
{
    Guard();
    FollowReplacedFile();
    const int total = RecordCount();
    const int first = m_current;
    StoreTrace("### RemoveRange (from: %i, count: %i) in %s\n", first, count, GetFileName().c_str());
    if (first < 0 || count <= 0 || first >= total)
        return;
    count = std::min(count, total - first);
    std::vector<int32_t> freed;
    if (m_hasMemoColumns) {
        std::vector<uint8_t> record(static_cast<size_t>(m_recordSize));
        for (int r = first; r < first + count; ++r) {
            const int64_t position = static_cast<int64_t>(r) * m_recordSize;
            if (StoreFiles::ReadAt(m_fd, record.data(), record.size(), position) == record.size())
                for (int32_t offset : MemoOffsets(record.data()))
                    freed.push_back(offset);
        }
    }
    m_current = first;
    if (first + count < total)
        CopyRecords(first + count, first);
    const int64_t oldLength = StoreFiles::Length(m_fd);
    const int64_t newLength = static_cast<int64_t>(m_recordSize) * (total - count);
    StoreTrace("### Setting length of %s to %i (old length: %i)\n", GetFileName().c_str(),
               static_cast<int>(newLength), static_cast<int>(oldLength));
    ShrinkTo(newLength);
    // The blocks are listed as free once no record names them any more.
    FreeMemoBlocks(freed);
}

void CSTable::FreeMemoBlocks(const std::vector<int32_t>& offsets)
{
    if (offsets.empty())
        return;
    CSMemosInfo& memos = Memos();
    for (int32_t offset : offsets)
        memos.Free(offset);
}

void CSTable::RemoveAll()
{
    Guard();
    FollowReplacedFile();
    StoreTrace("### Removing all records in %s\n", GetFileName().c_str());
    m_newRecord.clear();
    m_newRecordNumber = -1;
    ShrinkTo(0);
    m_current = 0;
    if (m_memos)
        m_memos->RemoveAll();
}

int CSTable::Pack()
{
    Guard();
    FollowReplacedFile();
    StoreTrace("### Packing %s\n", GetFileName().c_str());
    const int total = RecordCount();
    bool anyDeleted = false;
    ScanRecords([&anyDeleted](int, const uint8_t* record) {
        anyDeleted = record[0] == 'Y';
        return !anyDeleted;
    });
    if (!anyDeleted) {
        if (m_memos)
            m_memos->PackFreeTable();
        return 0;
    }
    if (m_readOnly) {
        errno = EBADF;
        FileError("write");
    }
    // The kept records go to a new file that replaces the table by one rename: a crash
    // leaves either the old file with its deleted records or the packed one, never a
    // half-moved file with records in it twice.
    const std::string packed = m_path + ".pack";
    const int fd = ::open(packed.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        ThrowStoreFileError("create", packed, errno);
    std::vector<uint8_t> out;
    out.reserve(kCopyChunk + static_cast<size_t>(m_recordSize));
    // The memo blocks of each run of deleted records, runs in file order.
    std::vector<std::vector<int32_t>> runs;
    bool inRun = false;
    int64_t written = 0;
    bool ok = true;
    auto flush = [&] {
        ok = ok && StoreFiles::WriteAt(fd, out.data(), out.size(), written);
        written += static_cast<int64_t>(out.size());
        out.clear();
    };
    int visited = 0;
    StoreFaultPoint("pack-scan");
    ScanRecords([&](int, const uint8_t* record) {
        ++visited;
        if (record[0] == 'Y') {
            StoreTrace("### Found a deleted record in %s\n", GetFileName().c_str());
            if (!inRun)
                runs.emplace_back();
            inRun = true;
            for (int32_t offset : MemoOffsets(record))
                runs.back().push_back(offset);
        } else {
            inRun = false;
            out.insert(out.end(), record, record + m_recordSize);
            if (out.size() >= kCopyChunk)
                flush();
        }
        return ok;
    });
    flush();
    if (ok && visited != total) {
        // The scan ended short (a read error): renaming what it saw over the table would
        // drop every record behind that point.
        ::close(fd);
        StoreFiles::Remove(packed);
        ThrowStoreFileError("read", m_path, EIO);
    }
    const int err = errno;
    if (!ok || ::fsync(fd) != 0) {
        ::close(fd);
        StoreFiles::Remove(packed);
        ThrowStoreFileError("write", packed, ok ? errno : err);
    }
    StoreFaultPoint("pack-written");
    if (!StoreFiles::Rename(packed, m_path)) {
        ::close(fd);
        StoreFiles::Remove(packed);
        ThrowStoreFileError("replace", m_path, errno);
    }
    StoreFiles::SyncFolderOf(m_path);
    StoreFaultPoint("pack-renamed");
    StoreTrace("### Setting length of %s to %i (old length: %i)\n", GetFileName().c_str(),
               static_cast<int>(written), static_cast<int>(static_cast<int64_t>(total) * m_recordSize));
    ::close(m_fd);
    m_fd = fd;
    m_keptRecord = -1;
    // Every other object of the process on this file opens it again at its next call.
    m_generation = ++m_fileState->generation;
    m_recordsSeen = 0;
    // The blocks are listed as free once no record names them any more, run by run from
    // the end of the table as removing the runs one by one would list them: the order of
    // the free list decides where later memos go.
    std::vector<int32_t> freed;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        freed.insert(freed.end(), run->begin(), run->end());
    FreeMemoBlocks(freed);
    if (m_memos)
        m_memos->PackFreeTable();
    m_current = 0;
    return total - static_cast<int>(written / m_recordSize);
}

void CSTable::ScanRecords(const std::function<bool(int, const uint8_t*)>& fn)
{
    Refresh();
    const int total = FileRecordCount();
    // The new record held in memory comes last, as it will in the file.
    auto held = [&] {
        if (m_newRecordNumber >= 0)
            fn(m_newRecordNumber, m_newRecord.data());
    };
    if (total == 0) {
        held();
        return;
    }
    const size_t recordSize = static_cast<size_t>(m_recordSize);
    const size_t perChunk = std::max<size_t>(1, kCopyChunk / recordSize);
    std::vector<uint8_t> chunk(perChunk * recordSize);
    for (int first = 0; first < total; first += static_cast<int>(perChunk)) {
        const int n = std::min<int>(static_cast<int>(perChunk), total - first);
        const size_t want = static_cast<size_t>(n) * recordSize;
        const size_t got = StoreFiles::ReadAt(m_fd, chunk.data(), want, static_cast<int64_t>(first) * m_recordSize);
        const int whole = static_cast<int>(got / recordSize);
        for (int i = 0; i < whole; ++i)
            if (!fn(first + i, &chunk[static_cast<size_t>(i) * recordSize]))
                return;
        if (got != want)
            return;
        StorePump();
    }
    held();
}
