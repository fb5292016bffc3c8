// Small POSIX file steps of the record store (see StoreFiles.h).
#include "Quillora/store/StoreFiles.h"

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace StoreFiles {

namespace {

// Shared by SyncFile and SyncFolderOf, which differ only in the extra open flags. A read-only
// descriptor is enough for fsync, so the file need not be opened for writing.
bool SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // Kept before close, which may overwrite errno and so hide why the open or the fsync failed.
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        PlatformErrorFromErrno(err);
    return synced;
}

}  // namespace

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool Remove(const std::string& path)
{
    // A file that is already missing counts as removed, so callers can clean up without first
    // asking whether it exists.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    PlatformErrorFromErrno(errno);
    return false;
}

bool Rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    PlatformErrorFromErrno(errno);
    return false;
}

bool SyncFile(const std::string& path)
{
    return SyncPath(path, 0);
}

bool SyncFolderOf(const std::string& path)
{
    // The folder is cut from the text itself: a path temporary here tripped GCC 12's
    // -Wrestrict at -O2 inside the library's string copy.
    const size_t slash = path.find_last_of('/');
    // "a/b.dat" gives "a", "/b.dat" gives "/", and "b.dat", which has no slash, keeps "." for the
    // current folder.
    std::string folder = ".";
    if (slash == 0)
        folder = "/";
    else if (slash != std::string::npos)
        folder.assign(path, 0, slash);
    return SyncPath(folder, O_DIRECTORY);
}

bool ReplaceFileContents(const std::string& path, const void* data, size_t size, bool sync)
{
    // The temporary file lies in the target's own folder because rename cannot move a file from
    // one file system to another.
    const std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        PlatformErrorFromErrno(errno);
        return false;
    }
    // The fsync must come before the rename: otherwise a crash could leave the new name on disk
    // leading to bytes that never got there.
    bool ok = WriteAt(fd, data, size, 0) && (!sync || ::fsync(fd) == 0);
    const int err = errno;
    ::close(fd);
    if (!ok) {
        PlatformErrorFromErrno(err);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!Rename(temporary, path)) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new contents already stand under the name here, so a failed folder flush does not change
    // the answer.
    if (sync)
        SyncFolderOf(path);
    return true;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        PlatformErrorFromErrno(errno);
        return false;
    }
    // The bytes go straight to the final name, unlike in ReplaceFileContents. After a failure a
    // partial target can remain, so its existence does not prove a complete copy.
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = target >= 0;
    if (!ok)
        PlatformErrorFromErrno(errno);
    ok = ok && Platform::CopyDescriptor(source, target);  // sets the last error itself
    if (ok && ::fsync(target) != 0) {
        PlatformErrorFromErrno(errno);
        ok = false;
    }
    ::close(source);
    if (target >= 0)
        ::close(target);
    return ok;
}

bool SameContents(const std::string& a, const std::string& b)
{
    const int first = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int second = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    // Different lengths settle the answer without reading any contents.
    bool same = first >= 0 && second >= 0 && Length(first) == Length(second);
    std::vector<char> left(65536);
    std::vector<char> right(left.size());
    for (int64_t at = 0; same;) {
        const size_t got = ReadAt(first, left.data(), left.size(), at);
        same = ReadAt(second, right.data(), right.size(), at) == got && std::memcmp(left.data(), right.data(), got) == 0;
        // A block that is not full ends the comparison. Two equal files of 131072 bytes take three
        // rounds, at 0, 65536 and 131072; the last reads 0 bytes, compares nothing and stops with
        // same still true.
        if (got < left.size())
            break;
        at += static_cast<int64_t>(got);
    }
    if (first >= 0)
        ::close(first);
    if (second >= 0)
        ::close(second);
    return same;
}

bool MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    PlatformErrorFromErrno(errno, true);
    return false;
}

bool RemoveFolder(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // present and goes on to DeleteTree.
    return (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) || Platform::DeleteTree(path);
}

int64_t Length(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        PlatformErrorFromErrno(errno);
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

int64_t Length(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        PlatformErrorFromErrno(errno);
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

size_t ReadAt(int fd, void* buffer, size_t size, int64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        // pread takes its own offset and leaves the descriptor's file position alone. After 100 of
        // 300 bytes at offset 1000, the next round asks for 200 bytes at 1100.
        ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        // A signal interrupted the call before it moved any bytes, so the same request is simply
        // made again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a negative value an error. Both just end the loop, and
        // the end of the file does not touch errno, so a caller sees only a short count.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool WriteAt(int fd, const void* data, size_t size, int64_t offset)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that moves nothing sets no errno, so one is supplied here; callers that
            // report errno would otherwise name some earlier, unrelated failure.
            if (n == 0)
                errno = EIO;
            // Bytes of earlier rounds stay in the file, so a failed write may have changed part of
            // the range.
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string PathKey(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    // Works on the text alone: in the folder /d, "a/../b" becomes "/d/b". Symbolic links are not
    // resolved, so a file reached through a link gets a different key.
    return absolute.lexically_normal().string();
}

}  // namespace StoreFiles
