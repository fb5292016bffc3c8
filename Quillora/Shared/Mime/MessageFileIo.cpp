// Message file input and output over POSIX calls; see MessageFileIo.h.
#include "Quillora/Shared/Mime/MessageFileIo.h"

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A new file beside the target, made with O_EXCL so no other writer shares it.
int CreateTemporaryBeside(const std::string &target, std::string &temporaryPath)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = target + ".tmp" + std::to_string(random() % 1000000000ULL);
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool ReadMessageFileText(std::string_view path, std::string &text)
{
    std::string bytes;
    if (!Platform::ReadWholeFile(ToSystemPath(path), bytes))
        return false;
    text = Platform::FromCrLf(bytes);
    return true;
}

FileWriteResult WriteFileReplacing(std::string_view path, std::string_view bytes)
{
    const std::string target = ToSystemPath(path);
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, temporary);
    if (fd < 0) {
        Platform::PlatformErrorFromErrno(errno, true);
        return FileWriteResult::CannotCreate;
    }
    bool ok = WriteAll(fd, bytes);
    int savedErrno = errno;
    // A file's creation time is kept in its modification time; replacing the file must
    // not make an old message look new (expiry of failed messages goes by it).
    struct stat before {};
    if (ok && ::stat(target.c_str(), &before) == 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        ::futimens(fd, times);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        Platform::PlatformErrorFromErrno(savedErrno, true);
        return FileWriteResult::WriteFailed;
    }
    return FileWriteResult::Written;
}

FileWriteResult WriteMessageFileText(std::string_view path, std::string_view text)
{
    return WriteFileReplacing(path, Platform::ToCrLf(text));
}
