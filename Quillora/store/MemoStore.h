// CSMemosInfo: the memo store beside a table file P with memo columns.
//
// P + ".dat1" is a sequence of blocks {capacity, length, text bytes}, addressed by the
// offset of their header (signed 32-bit little-endian numbers, no file header); it only
// grows until the table is emptied. P + ".dat2" is a table file of 13-byte records that
// lists the free blocks (offset and capacity); later writes take space from it first fit,
// splitting a block when more than 8 bytes would be left over.
//
// A block whose header and capacity run past the end of the data file (a file cut short)
// is never taken as a block: it reads as a failure, is never rewritten in place and never
// listed as free, and no new block is placed inside the range it claims. The blocks that
// the records name are told to the store by its table before the first block is written
// (ClaimBlocks); new blocks at the end start past the furthest end they claim and past
// every listed free block.
//
// A later block at the end grows the file past a cut block, whose missing bytes would
// then read as zeros of a whole block. So a cut block is marked as damaged in its header
// (its length field; a header that is not whole becomes capacity 0 with the mark) when
// ClaimBlocks, or a read of a block whose header is whole, finds it cut. A marked block
// reads as a failure until its record writes it again; readers that do not know the mark
// take it as an empty text (a length below 0).
//
// One store object serves every table object of the process on that file: its in-memory
// list of the live free blocks (kept so allocations never rescan the free table from
// disk) must be the only one, or two tables could hand out the same block. The store is
// used only under the table mutex; its file is closed, and deleted when empty, when its
// last table lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSTable;

class CSMemosInfo {
public:
    CSMemosInfo(const CSMemosInfo&) = delete;
    CSMemosInfo& operator=(const CSMemosInfo&) = delete;
    ~CSMemosInfo();

    bool Read(int32_t offset, std::string& text);
    // false when the header cannot be read or the block runs past the end of the file.
    bool GetCapacity(int32_t offset, int32_t& capacity);
    bool Rewrite(int32_t offset, const std::string& text);
    bool Write(const std::string& text, int32_t& offset);
    bool Free(int32_t offset);
    void RemoveAll();
    // Drops the free table's handed-out records and reloads the list of free blocks.
    void PackFreeTable();
    void Close();

    // Whether the blocks that the records name have been told yet.
    bool ClaimsKnown() const { return m_claimedEnd >= 0; }
    // The blocks (offsets) that the records name: marks those cut short, and keeps new
    // blocks at the end past the furthest end they claim. Throws the store's file error
    // when a mark cannot be written (a block placed after it would hide the damage).
    void ClaimBlocks(std::vector<int32_t> offsets);

    const std::string& GetDataPath() const { return m_dataPath; }
    size_t GetFreeBlockCount() const { return m_free.size(); }

private:
    friend std::shared_ptr<CSMemosInfo> CreateMemosInfo(const std::string&, const std::string&);
    CSMemosInfo() = default;
    void LoadFreeBlocks();
    // The end of the range that the block at offset claims, read from its header (its
    // header alone when the capacity cannot be read or cannot be a block's).
    int64_t ClaimedEnd(int32_t offset);
    // Writes the damage mark into the header of a block found cut short by a file of
    // fileLength bytes; false when the write failed.
    bool MarkCut(int32_t offset, int64_t fileLength);

    struct CFreeBlock {
        int record;
        int32_t offset;
        int32_t capacity;
    };

    std::string m_dataPath;
    int m_fd = -1;
    std::unique_ptr<CSTable> m_freeTable;
    std::vector<CFreeBlock> m_free;  // live records of the free table, in record order
    int64_t m_claimedEnd = -1;       // -1 until the table has told it
};

// The store of a data file and free table, opened (both writable, created when missing)
// or shared with the table objects that already use it; nothing (last platform error
// set) when either file cannot be opened.
std::shared_ptr<CSMemosInfo> CreateMemosInfo(const std::string& dataPath, const std::string& freeTablePath);

// The blocks of a data file, found by following the headers from offset 0 (each block is
// followed by the next one, since blocks are only ever added at the end or split). For
// telling whether an offset that a record would hold names a block, and which blocks
// the records should name; it only reads.
// A block whose end lies past the end of the file (a file cut short) still counts as a
// block. Where a header cannot be a block's (the chain is broken), an offset past that
// point counts when its own header describes a block that fits in the file.
class CMemoBlockMap {
public:
    explicit CMemoBlockMap(const std::string& dataPath);
    ~CMemoBlockMap();
    CMemoBlockMap(const CMemoBlockMap&) = delete;
    CMemoBlockMap& operator=(const CMemoBlockMap&) = delete;

    bool IsBlockStart(int32_t offset) const;
    // The blocks of the chain, ascending, that the free table at freeTablePath (the
    // store's P + ".dat2") does not list as free: those that some record should name.
    // Blocks past a broken chain are not among them.
    std::vector<int32_t> BlocksInUse(const std::string& freeTablePath) const;

private:
    int m_fd = -1;
    int64_t m_length = 0;
    std::vector<int32_t> m_starts;  // ascending
    int64_t m_brokenAt = -1;        // where the chain met a header that is no block's; -1: none
};
