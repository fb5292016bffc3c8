// A whole file mapped into memory for reading and writing (see MappedFile.h).
#include "Platform/MappedFile.h"

#include "Platform/PlatformError.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// One lock per path for the whole process. Entries are never dropped: the set of index
// files of a run is small, and a dropped entry could be re-created while an old holder
// still waits on it, which would give one path two locks.
std::shared_ptr<std::mutex> LockForPath(const std::string& path)
{
    static std::mutex registryLock;
    static std::map<std::string, std::shared_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> guard(registryLock);
    auto& entry = locks[path];
    if (!entry)
        entry = std::make_shared<std::mutex>();
    return entry;
}

}  // namespace

CMemMapFile::~CMemMapFile()
{
    Unmap();
}

bool CMemMapFile::Map(const std::string& path)
{
    Unmap();
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        PlatformErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        PlatformErrorFromErrno(errno);
        ::close(fd);
        return false;
    }
    if (st.st_size <= 0) {
        // Nothing to map: an empty file has no view.
        SetLastPlatformError(kErrorInvalidParameter);
        ::close(fd);
        return false;
    }
    void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        PlatformErrorFromErrno(errno);
        ::close(fd);
        return false;
    }
    m_path = path;
    m_fd = fd;
    m_view = static_cast<uint8_t*>(view);
    m_size = static_cast<size_t>(st.st_size);
    m_pathLock = LockForPath(path);
    return true;
}

uint8_t* CMemMapFile::Lock()
{
    if (!m_view)
        return nullptr;
    if (!m_locked) {
        m_pathLock->lock();
        m_locked = true;
    }
    return m_view;
}

void CMemMapFile::Unlock()
{
    if (m_locked) {
        m_locked = false;
        m_pathLock->unlock();
    }
}

void CMemMapFile::Unmap()
{
    Unlock();
    if (m_view) {
        // A shared mapping is the file's page cache: the bytes are the file's once the
        // view goes, whether or not they reach the disk before the process ends.
        ::munmap(m_view, m_size);
        m_view = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
    m_pathLock.reset();
    m_path.clear();
}

}  // namespace Platform
