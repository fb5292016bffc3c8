// Message file input and output over POSIX calls; see MessageFileIo.h.
#include "Quillora/Shared/Mime/MessageFileIo.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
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

// Reads the whole file, turning every CR LF pair into a line feed as Platform::FromCrLf
// does (a lone CR stays) while each piece is still in the cache: the text is written
// once, in its final form, and no second copy of a large file is ever made.
bool ReadConvertingCrLf(int fd, std::string &text)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    text.clear();
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    // A CR at the end of one piece waits for the next to tell whether a line feed
    // follows it; it is kept in front of the next piece.
    size_t carried = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + carried, sizeof buffer - carried);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        const bool atEnd = got == 0;
        const char *p = buffer;
        const char *const end = buffer + carried + static_cast<size_t>(got);
        while (p < end) {
            const auto *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
            if (cr == nullptr) {
                text.append(p, static_cast<size_t>(end - p));
                p = end;
                break;
            }
            text.append(p, static_cast<size_t>(cr - p));
            if (cr + 1 == end && !atEnd) {
                p = cr; // the next piece decides
                break;
            }
            if (cr + 1 == end || cr[1] != '\n')
                text.push_back('\r');
            p = cr + 1;
        }
        carried = static_cast<size_t>(end - p);
        if (carried > 0)
            buffer[0] = *p;
        if (atEnd)
            return true;
    }
}

// Passes the pieces on with every line feed as CR LF (Platform::ToCrLf's rule: a line
// feed after a CR gains one too) through a fixed buffer, to `write` (false with errno
// set on failure: a descriptor) or to a string. After a failed write it takes nothing
// more; Finish() tells the outcome with errno set.
// The sink's buffer, as a base so that it is made before TextSink takes it.
struct PendingText
{
    std::string m_pending;
};

class CrLfSink : private PendingText, public TextSink
{
public:
    explicit CrLfSink(std::function<bool(std::string_view)> write) : TextSink(m_pending), m_write(std::move(write)) {}

    void Append(std::string_view text) override
    {
        Convert(m_pending);
        m_pending.clear();
        Convert(text);
    }

    bool Finish()
    {
        Convert(m_pending);
        m_pending.clear();
        Flush();
        if (!m_ok)
            errno = m_errno;
        return m_ok;
    }

private:
    void Convert(std::string_view text)
    {
        while (!text.empty() && m_ok) {
            // A byte takes at most two places in the buffer.
            const size_t room = (sizeof m_buffer - m_used) / 2;
            if (room == 0) {
                Flush();
                continue;
            }
            const std::string_view piece = text.substr(0, room);
            text.remove_prefix(piece.size());
            for (const char *p = piece.data(), *end = p + piece.size(); p < end;) {
                const auto *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                const char *runEnd = lf == nullptr ? end : lf;
                std::memcpy(m_buffer + m_used, p, static_cast<size_t>(runEnd - p));
                m_used += static_cast<size_t>(runEnd - p);
                if (lf == nullptr)
                    break;
                m_buffer[m_used++] = '\r';
                m_buffer[m_used++] = '\n';
                p = lf + 1;
            }
        }
    }

    void Flush()
    {
        if (m_ok && m_used > 0 && !m_write(std::string_view(m_buffer, m_used))) {
            m_ok = false;
            m_errno = errno;
        }
        m_used = 0;
    }

    std::function<bool(std::string_view)> m_write;
    char m_buffer[1 << 16];
    size_t m_used = 0;
    bool m_ok = true;
    int m_errno = 0;
};

// Writes through `write` (false with errno set on failure) to a temporary file beside
// the target and renames it into place.
FileWriteResult ReplaceFileWith(std::string_view path, const std::function<bool(int)> &write)
{
    const std::string target = ToSystemPath(path);
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, temporary);
    if (fd < 0) {
        Platform::PlatformErrorFromErrno(errno, true);
        return FileWriteResult::CannotCreate;
    }
    bool ok = false;
    try {
        ok = write(fd);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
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

} // namespace

bool ReadMessageFileText(std::string_view path, std::string &text)
{
    const int fd = ::open(ToSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Platform::PlatformErrorFromErrno(errno);
        return false;
    }
    std::string read;
    const bool ok = ReadConvertingCrLf(fd, read);
    const int err = errno;
    ::close(fd);
    if (!ok) {
        Platform::PlatformErrorFromErrno(err);
        return false;
    }
    text = std::move(read);
    return true;
}

FileWriteResult WriteFileReplacing(std::string_view path, std::string_view bytes)
{
    return ReplaceFileWith(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

FileWriteResult WriteMessageFile(std::string_view path, const std::function<void(TextSink &)> &produce)
{
    return ReplaceFileWith(path, [&produce](int fd) {
        CrLfSink sink([fd](std::string_view bytes) { return WriteAll(fd, bytes); });
        produce(sink);
        return sink.Finish();
    });
}

std::string MessageFileBytes(const std::function<void(TextSink &)> &produce, size_t sizeHint)
{
    std::string bytes;
    bytes.reserve(sizeHint);
    CrLfSink sink([&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    produce(sink);
    sink.Finish();
    return bytes;
}

FileWriteResult WriteMessageFileText(std::string_view path, std::string_view text)
{
    return WriteMessageFile(path, [text](TextSink &sink) { sink.Append(text); });
}
