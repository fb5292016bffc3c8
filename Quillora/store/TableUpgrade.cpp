// The version file of a table and the crash-safe upgrade of an older table file
// (see TableUpgrade.h).
#include "Quillora/store/TableUpgrade.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/OpenFiles.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TableFile.h"
#include "Quillora/store/TableLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// The files that travel with a table, by their suffix after P (or P + ".new").
const char* const kCompanions[] = {".dat1", ".dat2", ".dat2.ver"};

// The first line of every marker; the companions follow, one suffix a line.
const char* const kMarkerHeader = "upgrade to 8192";

std::string MarkerPath(const std::string& tablePath)
{
    return tablePath + ".upgrade";
}

// The files of an upgrade copy that never reached its marker: the old table is untouched.
void RemoveUpgradeCopy(const std::string& tablePath)
{
    const std::string newPath = tablePath + ".new";
    StoreFiles::Remove(newPath);
    StoreFiles::Remove(newPath + ".ver");
    for (const char* suffix : kCompanions)
        StoreFiles::Remove(newPath + suffix);
}

[[noreturn]] void CommitFailed(const std::string& tablePath)
{
    ThrowVekException("Error upgrading file \"" + tablePath + "\"", GetLastPlatformError());
}

// Every step can be repeated: a crash anywhere in it is finished by running it again.
void FinishUpgrade(const std::string& tablePath, const std::vector<std::string>& listed)
{
    const std::string newPath = tablePath + ".new";
    for (const char* suffix : kCompanions) {
        const std::string target = tablePath + suffix;
        bool isListed = false;
        for (const std::string& name : listed)
            isListed = isListed || name == suffix;
        if (isListed) {
            const std::string source = newPath + suffix;
            if (StoreFiles::Exists(source) && !StoreFiles::Rename(source, target))
                CommitFailed(tablePath);
        } else if (!StoreFiles::Remove(target)) {
            // The new table has no such file: the old one would describe the old layout.
            CommitFailed(tablePath);
        }
        StoreFaultPoint("upgrade-companion");
    }
    if (StoreFiles::Exists(newPath) && !StoreFiles::Rename(newPath, tablePath))
        CommitFailed(tablePath);
    StoreFiles::SyncFolderOf(tablePath);
    StoreFaultPoint("upgrade-table");
    WriteTableVersion(tablePath, kTableVersionCurrent);
    StoreFaultPoint("upgrade-version");
    StoreFiles::Remove(newPath + ".ver");
    StoreFiles::SyncFolderOf(tablePath);
    StoreFaultPoint("upgrade-cleanup");
    if (!StoreFiles::Remove(MarkerPath(tablePath)))
        CommitFailed(tablePath);
    StoreFiles::SyncFolderOf(tablePath);
}

// The companions that the marker lists. A marker that cannot be read whole is a failure,
// never an empty list: finishing with an empty list would delete the old memo files and
// leave the new ones behind, so every record would lose its memos.
std::vector<std::string> ReadMarker(const std::string& tablePath)
{
    const std::string markerPath = MarkerPath(tablePath);
    const int64_t length = StoreFiles::Length(markerPath);
    const int fd = ::open(markerPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        PlatformErrorFromErrno(errno);
        CommitFailed(tablePath);
    }
    std::string text(static_cast<size_t>(std::max<int64_t>(length, 0)), '\0');
    const bool whole = length > 0 && StoreFiles::ReadAt(fd, text.data(), text.size(), 0) == text.size();
    ::close(fd);
    std::istringstream lines(text);
    std::string line;
    if (!whole || !std::getline(lines, line) || line != kMarkerHeader) {
        SetLastPlatformError(Platform::kErrorFileCorrupt);
        CommitFailed(tablePath);
    }
    std::vector<std::string> listed;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] == '.')
            listed.push_back(line);
    return listed;
}

// The files of a table that an upgrade replaces or that belong with them, by suffix.
const char* const kKeptSuffixes[] = {"", ".ver", ".dat1", ".dat2", ".dat2.ver", ".IDX"};

std::string KeptFolder(const std::string& tablePath, int number)
{
    return tablePath + ".before-upgrade" + (number > 1 ? "-" + std::to_string(number) : std::string());
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files of the table worth keeping: those that hold bytes. An empty free table (with
// its ".ver") is what opening the memo store made of a missing one, not a file of before.
std::vector<std::string> FilesToKeep(const std::string& tablePath)
{
    std::vector<std::string> files;
    const bool freeTableKept = StoreFiles::Length(tablePath + ".dat2") > 0;
    for (const char* suffix : kKeptSuffixes) {
        const std::string file = tablePath + suffix;
        if (StoreFiles::Length(file) > 0 && (std::strcmp(suffix, ".dat2.ver") != 0 || freeTableKept))
            files.push_back(file);
    }
    return files;
}

// Whether the folder keeps exactly these files of the table, with their bytes of now.
bool KeepsTheseFiles(const std::string& folder, const std::string& tablePath, const std::vector<std::string>& files)
{
    for (const char* suffix : kKeptSuffixes) {
        const std::string file = tablePath + suffix;
        const std::string kept = folder + "/" + FileName(file);
        const bool toKeep = std::find(files.begin(), files.end(), file) != files.end();
        if (toKeep ? !StoreFiles::SameContents(file, kept) : StoreFiles::Exists(kept))
            return false;
    }
    return true;
}

}  // namespace

std::string KeepTableFilesAside(const std::string& tablePath)
{
    const std::vector<std::string> files = FilesToKeep(tablePath);
    int taken = 0;
    while (StoreFiles::Exists(KeptFolder(tablePath, taken + 1)))
        ++taken;
    if (taken > 0 && KeepsTheseFiles(KeptFolder(tablePath, taken), tablePath, files))
        return KeptFolder(tablePath, taken);
    const std::string building = KeptFolder(tablePath, 1) + ".tmp";
    auto fail = [&building] {
        const uint32_t code = GetLastPlatformError();
        StoreFiles::RemoveFolder(building);
        SetLastPlatformError(code);
        return std::string();
    };
    // What a crash left of an earlier copy is no copy of anything.
    if (!StoreFiles::RemoveFolder(building) || !StoreFiles::MakeFolder(building))
        return fail();
    for (const std::string& file : files) {
        if (!StoreFiles::CopyFile(file, building + "/" + FileName(file)))
            return fail();
        StoreFaultPoint("upgrade-keep-file");
    }
    const std::string kept = KeptFolder(tablePath, taken + 1);
    if (!StoreFiles::SyncFolderOf(building + "/") || !StoreFiles::Rename(building, kept))
        return fail();
    StoreFiles::SyncFolderOf(kept);
    return kept;
}

uint32_t ReadTableVersion(const std::string& tablePath)
{
    const int fd = ::open((tablePath + ".ver").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        StoreTrace("### No version file! Assuming Ludra 2.0 Professional Edition.\n");
        return kTableVersionNoFile;
    }
    uint8_t bytes[4] = {};
    // A read that meets the end of the file leaves errno alone: cleared first, so a short
    // file reports the end of the file rather than whatever an earlier call left there.
    errno = 0;
    const size_t got = StoreFiles::ReadAt(fd, bytes, sizeof bytes, 0);
    const int err = errno;
    ::close(fd);
    if (got != sizeof bytes) {
        const uint32_t code = err != 0 ? PlatformErrorFromErrno(err) : Platform::kErrorHandleEof;
        ThrowInternalError("stable", 892, code);
    }
    return LoadLE32(bytes);
}

void WriteTableVersion(const std::string& tablePath, uint32_t version, bool sync)
{
    uint8_t bytes[4];
    StoreLE32(bytes, version);
    // A full disk or a read-only folder is no fault of the program: the failure names the
    // file and the reason, and is thrown as a failure of the storage.
    if (!StoreFiles::ReplaceFileContents(tablePath + ".ver", bytes, sizeof bytes, sync))
        ThrowVekException("Cannot write file \"" + tablePath + ".ver\"", GetLastPlatformError());
}

bool RecoverTableUpgrade(const std::string& tablePath)
{
    const std::string marker = MarkerPath(tablePath);
    StoreFiles::Remove(marker + ".tmp");
    // A pack that stopped before its rename: the table itself is untouched.
    if (COpenFiles::Holders(tablePath) == 0)
        StoreFiles::Remove(tablePath + ".pack");
    if (StoreFiles::Exists(marker)) {
        try {
            FinishUpgrade(tablePath, ReadMarker(tablePath));
        } catch (const CException&) {
            return false;
        }
        return true;
    }
    // No marker: an upgrade stopped before its commit. Its copy is incomplete and the
    // old table is untouched, so the copy goes.
    const std::string newPath = tablePath + ".new";
    if ((StoreFiles::Exists(newPath) || StoreFiles::Exists(newPath + ".ver")) && COpenFiles::Holders(newPath) == 0)
        RemoveUpgradeCopy(tablePath);
    return true;
}

void CommitTableUpgrade(const std::string& tablePath)
{
    const std::string newPath = tablePath + ".new";
    std::string marker = kMarkerHeader;
    marker += '\n';
    // The marker makes the copy the table. A copy whose bytes may not have reached the
    // disk must never get one: after a power cut the renames would put a part-written
    // file in the old table's place, so such a copy goes and the old table stays.
    bool synced = StoreFiles::SyncFile(newPath);
    for (const char* suffix : kCompanions) {
        if (!synced || !StoreFiles::Exists(newPath + suffix))
            continue;
        synced = StoreFiles::SyncFile(newPath + suffix);
        marker += suffix;
        marker += '\n';
    }
    synced = synced && StoreFiles::SyncFolderOf(newPath);
    // From here on the new table is the table: every later open finishes the commit.
    if (!synced || !StoreFiles::ReplaceFileContents(MarkerPath(tablePath), marker.data(), marker.size())) {
        const uint32_t code = GetLastPlatformError();
        RemoveUpgradeCopy(tablePath);
        SetLastPlatformError(code);
        CommitFailed(tablePath);
    }
    StoreFaultPoint("upgrade-marker");
    FinishUpgrade(tablePath, ReadMarker(tablePath));
}

bool CSTable::Upgrade()
{
    // Another object of this process reads the file with the old layout (a read-only
    // open): rewriting the file under it would make it misread every record, and the
    // memo store it shares by path would keep serving the old ".dat1" to the new layout.
    // The table keeps its old layout for this open, as when the copy cannot be made; an
    // open while no one else holds the file upgrades it.
    if (COpenFiles::Holders(m_path) > 1)
        return false;
    const int count = RecordCount();
    // Without its memo store every memo reads as the empty text, and the commit would put
    // a copy without them in the old store's place: the table keeps its old layout until
    // an open finds the store.
    if (count > 0 && m_hasMemoColumns && !m_memos)
        return false;
    // The files as they are go aside first: should the records not have been those of
    // the older layout after all, nothing is lost. Equal layouts only change ".ver".
    const int64_t length = StoreFiles::Length(m_fd);
    const bool layoutChanges = m_recordSize != TableRecordSize(m_schema, kTableVersionCurrent);
    const std::string path = m_path;
    const uint32_t olderVersion = m_version;
    std::string kept;  // where the files went, once the event log says the table is being upgraded
    // From that line on, an upgrade that stops with the table in its older layout says so
    // in a WARNING: the INFO line alone would stand for an upgrade that never happened.
    auto stopped = [&](std::string reason) {
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
            reason.pop_back();  // the line goes on after it
        if (!kept.empty())
            WriteEventLog(LOG_WARNING, "The upgrade of the table \"" + path + "\" stopped: " + reason +
                                           ". The table stays at version " + std::to_string(olderVersion) +
                                           " and is upgraded again when it is next opened for writing; its files as "
                                           "they were stay in the folder \"" + kept + "\".");
        return false;
    };
    if (length != 0 && layoutChanges) {
        kept = KeepTableFilesAside(m_path);
        if (kept.empty()) {
            StoreTrace("### Cannot keep the files of %s aside\n", GetFileName().c_str());
            return false;  // the table waits in its old layout, untouched
        }
        WriteEventLog(LOG_INFO, "Upgrading the table \"" + m_path + "\" from version " + std::to_string(m_version) +
                                    " to version " + std::to_string(kTableVersionCurrent) +
                                    "; its files as they were are kept in the folder \"" + kept + "\".");
        StoreFaultPoint("upgrade-kept");
    }
    if (count == 0) {
        // A part record of the old layout that a power cut left is all the file holds:
        // the table starts empty in the new layout.
        try {
            if (length > 0 && layoutChanges)
                ShrinkTo(0);
            WriteTableVersion(m_path, kTableVersionCurrent, false);  // the first record syncs it
        } catch (const std::exception& e) {
            stopped(e.what());
            throw;
        }
        LayOut(kTableVersionCurrent);
        if (m_hasMemoColumns && !m_memos)
            OpenMemoStore();
        return false;
    }
    const CSTableColumnDef* schema = m_schema;
    StoreTrace("### Upgrading version of %s to %u\n", GetFileName().c_str(), kTableVersionCurrent);
    CStoreProgress progress;
    progress.Show("Upgrading database table to current version", count);

    auto copy = std::make_unique<CSTable>();
    try {
        if (!copy->Open(path + ".new", schema, false, true))  // the table stays in its old layout
            return stopped("its new copy \"" + path + ".new\" could not be opened: " +
                           PlatformErrorText(GetLastPlatformError()));
    } catch (const std::exception& e) {
        // Its version file or memo store could not be written (a full disk): the same.
        return stopped(e.what());
    }
    bool closed = false;
    std::string commitError;
    try {
        // A copy without its memo store would commit every memo as the empty text (or,
        // with a default text, stop half-built): it waits, as the table does for its own.
        if (copy->m_hasMemoColumns && !copy->m_memos)
            ThrowVekException("Error opening file \"" + path + ".new.dat1\"", copy->m_memoOpenError);
        copy->RemoveAll();  // a leftover of an interrupted upgrade starts empty
        if (copy->m_columns.size() == m_columns.size()) {
            WriteTableVersion(path, kTableVersionCurrent);
            m_version = kTableVersionCurrent;
            return false;
        }
        for (int record = 0; record < count; ++record) {
            // The copy's record is filled in memory and appended in one write; the old
            // record is read whole once (see TableFile.h).
            copy->BeginNewRecord();
            m_current = record;
            if (IsDeleted()) {
                copy->MarkDeleted();
                // The row keeps its numbers: the reopened table counts on from the highest
                // number stored, and one handed out before must never be handed out again.
                for (const CSTableColumn& column : m_columns) {
                    uint8_t number[4];
                    if (column.type == kColumnCounter && ReadBinary(column.schemaColumn, number, sizeof number))
                        copy->WriteBinary(column.schemaColumn, number, sizeof number);
                }
            } else {
                for (const CSTableColumn& column : copy->m_columns)
                    if (column.type != 0 && column.type != kColumnBinary)
                        copy->SetString(column.schemaColumn, column.defaultText);
                for (const CSTableColumn& column : m_columns) {
                    if (column.type == 0)
                        continue;
                    if (column.type == kColumnBinary) {
                        std::vector<uint8_t> bytes(static_cast<size_t>(column.width));
                        if (ReadBinary(column.schemaColumn, bytes.data(), bytes.size()))
                            copy->WriteBinary(column.schemaColumn, bytes.data(), bytes.size());
                    } else {
                        copy->SetString(column.schemaColumn, GetString(column.schemaColumn));
                    }
                }
            }
            copy->EndNewRecord();
            StorePump();
            progress.Step();
            StoreFaultPoint("upgrade-record");
        }
        copy->Close();
        copy.reset();
        StoreFaultPoint("upgrade-built");
        Close();
        closed = true;
        CommitTableUpgrade(path);
    } catch (const std::exception& e) {
        if (!closed) {
            // Before the commit the old table is untouched: drop the copy and carry on.
            try {
                if (copy) {
                    copy->RemoveAll();
                    copy->Close();
                }
            } catch (const std::exception&) {
            }
            return stopped(e.what());
        }
        // The commit failed: before its marker the copy is gone and the old table
        // stands; after it the reopen below finishes the commit. Either way this open
        // must not start another upgrade.
        commitError = e.what();
    }
    m_skipUpgrade = true;
    const bool reopened = Open(path, schema, false, true);
    m_skipUpgrade = false;
    // A marker that stays (the reopen could not finish the commit) finishes it at the next
    // open: only without one does the older table stand.
    const bool olderStands = reopened ? m_version < kTableVersionCurrent : !StoreFiles::Exists(MarkerPath(path));
    if (!commitError.empty() && olderStands)
        stopped(commitError);
    return reopened;
}
