// CSMemosInfo: the memo store beside a table file (see MemoStore.h).
#include "Quillora/store/MemoStore.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TableFile.h"
#include "Quillora/store/TableLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

// The free-block table: {unused text(1), offset, unused byte, capacity, unused byte}.
const CSTableColumnDef kFreeTableSchema[] = {
    {kColumnText, 1, 4096, ""},
    {kColumnBinary, 4, 4096, ""},
    {kColumnBinary, 1, 4096, ""},
    {kColumnBinary, 4, 4096, ""},
    {kColumnBinary, 1, 4096, ""},
    {0, 0, 0, nullptr},
};
constexpr int kFreeRecordSize = 13;
constexpr int kFreeOffsetAt = 3;    // offset, byte 7, capacity: bytes 3 to 11
constexpr int64_t kBlockHeader = 8;  // capacity and length
// The length field of a block found cut short (see MemoStore.h). No write stores a length
// below 0, so the mark never meets a text.
constexpr int32_t kCutMark = INT32_MIN;

std::recursive_mutex& StoresLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::map<std::string, std::weak_ptr<CSMemosInfo>>& Stores()
{
    static auto* stores = new std::map<std::string, std::weak_ptr<CSMemosInfo>>();
    return *stores;
}

// The offset, an unused zero byte and the capacity, as one write into a free record.
void FreeRecordTail(uint8_t* bytes, int32_t offset, int32_t capacity)
{
    StoreLE32(bytes, static_cast<uint32_t>(offset));
    bytes[4] = 0;
    StoreLE32(bytes + 5, static_cast<uint32_t>(capacity));
}

}  // namespace

std::shared_ptr<CSMemosInfo> CreateMemosInfo(const std::string& dataPath, const std::string& freeTablePath)
{
    const std::string key = StoreFiles::PathKey(dataPath);
    std::lock_guard<std::recursive_mutex> guard(StoresLock());
    if (auto existing = Stores()[key].lock())
        return existing;

    // The last holder closes the store while no new opener can pick it up half-closed.
    std::shared_ptr<CSMemosInfo> store(new CSMemosInfo(), [key](CSMemosInfo* info) {
        std::lock_guard<std::recursive_mutex> lock(StoresLock());
        auto it = Stores().find(key);
        if (it != Stores().end() && it->second.expired())
            Stores().erase(it);
        delete info;
    });
    store->m_dataPath = dataPath;
    store->m_fd = ::open(dataPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (store->m_fd < 0) {
        PlatformErrorFromErrno(errno);
        return nullptr;
    }
    store->m_freeTable = std::make_unique<CSTable>();
    // The store serves the tables of every thread, while a flag belongs to the thread that
    // made the object and only that thread's validation clears it: a flag set here would
    // stop the other thread's memo writes for good. The tables' own flags guard them.
    UnregisterValidation(store->m_freeTable.get());
    store->m_freeTable->Validate();
    // A free table that must be created (or its version file rewritten) on a full disk
    // throws: the store is then one that cannot be opened, like any other, and its table
    // reads its memos as the empty text and refuses to write them.
    bool opened = false;
    try {
        opened = store->m_freeTable->Open(freeTablePath, kFreeTableSchema, false, true);
    } catch (const CException&) {
    }
    if (!opened) {
        const uint32_t code = GetLastPlatformError();
        store.reset();  // closes what was opened; deletes a data file it created empty
        SetLastPlatformError(code);
        return nullptr;
    }
    store->LoadFreeBlocks();
    Stores()[key] = store;
    return store;
}

CSMemosInfo::~CSMemosInfo()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; the files are closed as far as they could be.
    }
}

namespace {

// The free block that a record of the free table lists: false for a record that was
// handed out, and for one that cannot describe a block (such a record is never handed
// out).
bool ListedFreeBlock(const uint8_t* record, int32_t& offset, int32_t& capacity)
{
    if (record[0] == 'Y')
        return false;
    offset = static_cast<int32_t>(LoadLE32(record + kFreeOffsetAt));
    capacity = static_cast<int32_t>(LoadLE32(record + kFreeOffsetAt + 5));
    return offset >= 0 && capacity > 0;
}

}  // namespace

void CSMemosInfo::LoadFreeBlocks()
{
    m_free.clear();
    if (m_freeTable->GetRecordSize() != kFreeRecordSize)
        return;  // a free table without its columns lists nothing
    m_freeTable->ScanRecords([this](int record, const uint8_t* bytes) {
        int32_t offset = 0;
        int32_t capacity = 0;
        if (ListedFreeBlock(bytes, offset, capacity))
            m_free.push_back({record, offset, capacity});
        return true;
    });
}

namespace {

// The end of a block of this capacity; 0 for one that no write can have made (a
// negative capacity, or an end past the largest offset a record can hold).
int64_t BlockEnd(int32_t offset, int32_t capacity)
{
    const int64_t end = int64_t{offset} + kBlockHeader + capacity;
    return capacity < 0 || end > INT32_MAX ? 0 : end;
}

}  // namespace

bool CSMemosInfo::Read(int32_t offset, std::string& text)
{
    uint8_t header[kBlockHeader];
    if (offset < 0 || StoreFiles::ReadAt(m_fd, header, sizeof header, offset) != sizeof header)
        return false;
    const auto capacity = static_cast<int32_t>(LoadLE32(header));
    const auto length = static_cast<int32_t>(LoadLE32(header + 4));
    // A block cut short by the end of the file is no block, whatever its length says. Its
    // header is whole here, so the mark goes in without growing the file; should it fail,
    // the first new block still marks it (ClaimBlocks).
    const int64_t fileLength = StoreFiles::Length(m_fd);
    if (int64_t{offset} + kBlockHeader + capacity > fileLength) {
        if (length != kCutMark)
            MarkCut(offset, fileLength);
        return false;
    }
    if (length == kCutMark)
        return false;
    if (length <= 0) {
        text.clear();
        return true;
    }
    // A length beyond the end of the file is a short read, not a huge allocation.
    if (int64_t{offset} + kBlockHeader + length > fileLength)
        return false;
    text.assign(static_cast<size_t>(length), '\0');
    return StoreFiles::ReadAt(m_fd, text.data(), text.size(), int64_t{offset} + kBlockHeader) == text.size();
}

bool CSMemosInfo::GetCapacity(int32_t offset, int32_t& capacity)
{
    uint8_t bytes[4];
    if (offset < 0 || StoreFiles::ReadAt(m_fd, bytes, 4, offset) != 4)
        return false;
    capacity = static_cast<int32_t>(LoadLE32(bytes));
    // Rewriting a block cut short in place would write over whatever was placed past the
    // cut end since; listing it as free would hand that range out again.
    return int64_t{offset} + kBlockHeader + capacity <= StoreFiles::Length(m_fd);
}

int64_t CSMemosInfo::ClaimedEnd(int32_t offset)
{
    uint8_t bytes[4];
    if (offset < 0)
        return 0;
    if (StoreFiles::ReadAt(m_fd, bytes, 4, offset) != 4)
        return int64_t{offset} + kBlockHeader;
    return std::max(BlockEnd(offset, static_cast<int32_t>(LoadLE32(bytes))), int64_t{offset} + kBlockHeader);
}

bool CSMemosInfo::MarkCut(int32_t offset, int64_t fileLength)
{
    uint8_t header[kBlockHeader];
    StoreLE32(header, 0);
    StoreLE32(header + 4, static_cast<uint32_t>(kCutMark));
    // A capacity that can be read stays: the block keeps claiming its range.
    if (int64_t{offset} + 4 <= fileLength)
        return StoreFiles::WriteAt(m_fd, header + 4, 4, int64_t{offset} + 4);
    return StoreFiles::WriteAt(m_fd, header, sizeof header, offset);
}

void CSMemosInfo::ClaimBlocks(std::vector<int32_t> offsets)
{
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    const int64_t fileLength = StoreFiles::Length(m_fd);
    // Blocks never overlap, so the highest one claims the furthest end, and the blocks
    // that a short file cut are the highest ones, down to the first whole block.
    const int64_t end = offsets.empty() ? 0 : ClaimedEnd(offsets.back());
    size_t firstCut = offsets.size();
    while (firstCut > 0 && offsets[firstCut - 1] >= 0 && ClaimedEnd(offsets[firstCut - 1]) > fileLength)
        --firstCut;
    // From the lowest up: the mark of a block whose header is past the end grows the file,
    // and must never make a cut block below it look whole before that one is marked.
    for (size_t i = firstCut; i < offsets.size(); ++i)
        if (!MarkCut(offsets[i], fileLength))
            ThrowStoreFileError("write", m_dataPath, errno);
    m_claimedEnd = std::max({m_claimedEnd, end, int64_t{0}});
}

bool CSMemosInfo::Rewrite(int32_t offset, const std::string& text)
{
    int32_t capacity = 0;
    if (!GetCapacity(offset, capacity) || static_cast<int64_t>(text.size()) > capacity)
        return false;
    // Length and text in one write.
    std::string bytes(4, '\0');
    StoreLE32(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(text.size()));
    bytes += text;
    if (!StoreFiles::WriteAt(m_fd, bytes.data(), bytes.size(), int64_t{offset} + 4))
        ThrowStoreFileError("write", m_dataPath, errno);
    return true;
}

bool CSMemosInfo::Write(const std::string& text, int32_t& offset)
{
    const int64_t needed = static_cast<int64_t>(text.size());
    const int64_t fileLength = StoreFiles::Length(m_fd);
    int64_t blockOffset = -1;
    int64_t capacity = needed;
    // New blocks at the end go past every range that a block claims (see MemoStore.h).
    int64_t end = std::max(fileLength, m_claimedEnd);
    for (const CFreeBlock& block : m_free)
        end = std::max(end, BlockEnd(block.offset, block.capacity));
    for (size_t i = 0; i < m_free.size(); ++i) {
        CFreeBlock& block = m_free[i];
        // A free block that runs past the end of the file is handed out once the file
        // has grown past it, never before: its text would read as a block cut short.
        if (block.capacity < needed || block.offset + kBlockHeader + block.capacity > fileLength)
            continue;
        if (block.record >= m_freeTable->GetRecordCount()) {
            SetLastErrorToInvalidArguments("SMemosInfo", 80);
            return false;
        }
        m_freeTable->SetCurrent(block.record);
        blockOffset = block.offset;
        if (block.capacity <= needed + kBlockHeader) {
            // Too little would be left to hold a block: hand out the whole block.
            capacity = block.capacity;
            m_freeTable->MarkDeleted();
            m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            const int64_t restOffset = block.offset + needed + kBlockHeader;
            const int64_t restCapacity = block.capacity - needed - kBlockHeader;
            // The rest's header goes first: until the free record names it, those bytes
            // belong to no one.
            uint8_t header[8];
            StoreLE32(header, static_cast<uint32_t>(restCapacity));
            StoreLE32(header + 4, 0);
            if (!StoreFiles::WriteAt(m_fd, header, sizeof header, restOffset))
                ThrowStoreFileError("write", m_dataPath, errno);
            uint8_t tail[9];
            FreeRecordTail(tail, static_cast<int32_t>(restOffset), static_cast<int32_t>(restCapacity));
            m_freeTable->WriteRecordBytes(kFreeOffsetAt, tail, sizeof tail);
            block.offset = static_cast<int32_t>(restOffset);
            block.capacity = static_cast<int32_t>(restCapacity);
        }
        break;
    }
    const bool atEnd = blockOffset < 0;
    if (atEnd) {
        blockOffset = end;
        if (fileLength < 0 || blockOffset + kBlockHeader + needed > INT32_MAX)
            return false;  // offsets are signed 32-bit numbers
    }
    std::string bytes(8, '\0');
    StoreLE32(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(capacity));
    StoreLE32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, static_cast<uint32_t>(needed));
    bytes += text;
    if (!StoreFiles::WriteAt(m_fd, bytes.data(), bytes.size(), blockOffset)) {
        const int err = errno;
        // A full disk lets part of a new block through: no record names it, so it goes
        // again rather than stay as space that no one can ever use.
        if (atEnd && ::ftruncate(m_fd, static_cast<off_t>(fileLength)) != 0)
            StoreTrace("### Cannot cut the part block off %s\n", m_dataPath.c_str());
        ThrowStoreFileError("write", m_dataPath, err);
    }
    offset = static_cast<int32_t>(blockOffset);
    return true;
}

bool CSMemosInfo::Free(int32_t offset)
{
    int32_t capacity = 0;
    if (!GetCapacity(offset, capacity))
        return true;  // no whole block to list
    uint8_t record[kFreeRecordSize] = {};
    record[0] = 'N';
    FreeRecordTail(record + kFreeOffsetAt, offset, capacity);
    // One write of the whole record: a free record is never seen half-filled.
    const int number = m_freeTable->AppendRaw(record);
    if (capacity > 0)
        m_free.push_back({number, offset, capacity});
    return true;
}

void CSMemosInfo::RemoveAll()
{
    if (::ftruncate(m_fd, 0) != 0)
        ThrowStoreFileError("set the length of", m_dataPath, errno);
    m_freeTable->RemoveAll();
    m_free.clear();
    m_claimedEnd = 0;  // no record names a block any more
}

void CSMemosInfo::PackFreeTable()
{
    if (m_freeTable->Pack() > 0)
        LoadFreeBlocks();
}

void CSMemosInfo::Close()
{
    if (m_freeTable) {
        m_freeTable->Close();
        m_freeTable.reset();
    }
    if (m_fd >= 0) {
        const int64_t length = StoreFiles::Length(m_fd);
        ::close(m_fd);
        m_fd = -1;
        if (length == 0)
            StoreFiles::Remove(m_dataPath);
    }
    m_free.clear();
}

namespace {

// Whether a header read at offset can be a block's: a capacity of 0 or more, a length
// no larger than it (the cut mark and other lengths below 0 read as an empty text).
bool CanBeBlockHeader(const uint8_t* header)
{
    const auto capacity = static_cast<int32_t>(LoadLE32(header));
    const auto length = static_cast<int32_t>(LoadLE32(header + 4));
    return capacity >= 0 && length <= capacity;
}

}  // namespace

CMemoBlockMap::CMemoBlockMap(const std::string& dataPath)
{
    m_fd = ::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;  // no store: no block
    m_length = std::max<int64_t>(StoreFiles::Length(m_fd), 0);
    // The headers are read through a large buffer: a store of many small texts has
    // thousands of them in each.
    std::vector<uint8_t> buffer(size_t{1} << 20);
    int64_t bufferAt = 0;
    int64_t bufferEnd = 0;
    int64_t at = 0;
    while (at < m_length && at <= INT32_MAX) {
        if (at + kBlockHeader > bufferEnd) {
            bufferAt = at;
            bufferEnd = at + static_cast<int64_t>(StoreFiles::ReadAt(m_fd, buffer.data(), buffer.size(), at));
        }
        const uint8_t* header = buffer.data() + (at - bufferAt);
        if (at + kBlockHeader > bufferEnd) {
            // A header that the end of the file cuts is still where a block began; one
            // that a failed read cuts tells nothing about what follows.
            if (bufferEnd == m_length)
                m_starts.push_back(static_cast<int32_t>(at));
            else
                m_brokenAt = at;
            return;
        }
        if (!CanBeBlockHeader(header)) {
            m_brokenAt = at;
            return;
        }
        m_starts.push_back(static_cast<int32_t>(at));
        // A block that runs past the end of the file is the last one (cut short).
        at += kBlockHeader + static_cast<int32_t>(LoadLE32(header));
    }
}

CMemoBlockMap::~CMemoBlockMap()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// The offsets of the blocks that the free table lists, as a store opened on it would load
// them: its whole records, when its version lays out the 13-byte record (a missing
// version file stands for one that lays out none).
std::vector<int32_t> ListedFreeOffsets(const std::string& freeTablePath)
{
    uint32_t version = kTableVersionNoFile;
    const int versionFd = ::open((freeTablePath + ".ver").c_str(), O_RDONLY | O_CLOEXEC);
    if (versionFd >= 0) {
        uint8_t bytes[4];
        const bool whole = StoreFiles::ReadAt(versionFd, bytes, sizeof bytes, 0) == sizeof bytes;
        ::close(versionFd);
        if (!whole)
            return {};  // a version file that cannot be read: the store would not open
        version = LoadLE32(bytes);
    }
    if (TableRecordSize(kFreeTableSchema, version) != kFreeRecordSize)
        return {};
    const int fd = ::open(freeTablePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const int64_t length = StoreFiles::Length(fd);
    std::vector<uint8_t> records(static_cast<size_t>(std::max<int64_t>(length, 0) / kFreeRecordSize * kFreeRecordSize));
    const size_t got = StoreFiles::ReadAt(fd, records.data(), records.size(), 0);
    ::close(fd);
    std::vector<int32_t> offsets;
    for (size_t at = 0; at + kFreeRecordSize <= got; at += kFreeRecordSize) {
        int32_t offset = 0;
        int32_t capacity = 0;
        if (ListedFreeBlock(&records[at], offset, capacity))
            offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace

std::vector<int32_t> CMemoBlockMap::BlocksInUse(const std::string& freeTablePath) const
{
    if (m_starts.empty())
        return {};
    std::vector<int32_t> listed = ListedFreeOffsets(freeTablePath);
    std::sort(listed.begin(), listed.end());
    std::vector<int32_t> inUse;
    std::set_difference(m_starts.begin(), m_starts.end(), listed.begin(), listed.end(), std::back_inserter(inUse));
    return inUse;
}

bool CMemoBlockMap::IsBlockStart(int32_t offset) const
{
    if (offset < 0)
        return false;
    if (std::binary_search(m_starts.begin(), m_starts.end(), offset))
        return true;
    if (m_brokenAt < 0 || offset < m_brokenAt)
        return false;  // inside a block of the chain, or past the end of the file
    uint8_t header[kBlockHeader];
    return StoreFiles::ReadAt(m_fd, header, sizeof header, offset) == sizeof header && CanBeBlockHeader(header) &&
           offset + kBlockHeader + static_cast<int32_t>(LoadLE32(header)) <= m_length;
}
