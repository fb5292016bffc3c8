// The shared mapping of a store file (see FileMapping.h).
#include "Quillora/store/FileMapping.h"

#include "Quillora/store/PerFileObjects.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/StoreServices.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mappings of the files most recently opened stay made after their last holder goes:
// the tables of every list are opened and closed again for each received message, and a
// new mapping costs its map and unmap and a fault for each page touched again.
constexpr size_t kMappingsKeptAfterUse = 32;

CPerFileObjects<CFileMapping, kMappingsKeptAfterUse>& Mappings()
{
    // Never destroyed: a mapping may go after the registry's own static would have.
    static auto* mappings = new CPerFileObjects<CFileMapping, kMappingsKeptAfterUse>();
    return *mappings;
}

// Room for the file and for growth by half its length (at least 64 KiB), in whole pages.
size_t RoomFor(size_t length)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t wanted = length + std::max<size_t>(length / 2, 65536);
    return (wanted + page - 1) / page * page;
}

}  // namespace

std::shared_ptr<CFileMapping> CFileMapping::Of(const std::string& path, Use use)
{
    return Mappings().Of(StoreFiles::PathKey(path), [&] { return new CFileMapping(path, use); });
}

void CFileMapping::ForgetFilesUnder(const std::string& folder)
{
    std::string prefix = StoreFiles::PathKey(folder);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    Mappings().ForgetKept(prefix);
}

CFileMapping::~CFileMapping()
{
    Release();
}

void CFileMapping::Release()
{
    // A shared mapping is the file's page cache: its bytes are the file's once it goes.
    if (m_view)
        ::munmap(m_view, m_room);
    if (m_fd >= 0)
        ::close(m_fd);
    m_view = nullptr;
    m_room = 0;
    m_fd = -1;
}

size_t CFileMapping::Refresh()
{
    struct stat st {};
    // The file mapped has a name still: nothing in the store renames a file away from its
    // path without unlinking it (a file replaced through a rename, or removed, has none
    // left), and code that moves store files by renaming them or their folder lets go of
    // their mappings (ForgetFilesUnder), so it is still the file at the path and its length
    // is looked up through the descriptor, without a walk of the path for every view.
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_nlink > 0) {
        const auto length = static_cast<size_t>(st.st_size);
        if (length <= m_room)
            return length;
    }
    if (::stat(m_path.c_str(), &st) != 0) {
        if (m_use == Use::TableKeys) {
            Release();
            return 0;
        }
        if (errno != ENOENT)
            ThrowStoreFileError("open", m_path, errno);
        // A missing index is created empty, as every index operation finds it.
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            ThrowStoreFileError("open", m_path, errno);
        ::close(fd);
        Release();
        return 0;
    }
    const auto length = static_cast<size_t>(st.st_size);
    if (length == 0)
        return 0;
    const bool replaced = m_fd < 0 || st.st_dev != m_device || st.st_ino != m_inode;
    if (!replaced && length <= m_room)
        return length;
    Release();
    const int fd = ::open(m_path.c_str(), (m_use == Use::Index ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        if (m_use == Use::TableKeys)
            return 0;
        ThrowStoreFileError("open", m_path, errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_size <= 0) {
        // Emptied between the two looks: nothing to map.
        ::close(fd);
        return 0;
    }
    const size_t room = RoomFor(static_cast<size_t>(opened.st_size));
    const int protection = m_use == Use::Index ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = ::mmap(nullptr, room, protection, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        if (m_use == Use::TableKeys)
            return 0;
        // Answering "empty" for a file that could not be mapped would put the next entry
        // out of order or skip a removal.
        ThrowStoreFileError("map", m_path, err);
    }
    m_fd = fd;
    m_view = static_cast<uint8_t*>(view);
    m_room = room;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    return static_cast<size_t>(opened.st_size);
}

CFileMapping::CView::CView(CFileMapping& mapping) : m_hold(mapping.m_lock)
{
    m_length = mapping.Refresh();
    m_data = m_length > 0 ? mapping.m_view : nullptr;
}
