// Attachments: loading a file into a base64 part.
#include "Quillora/Shared/Mime/MimeAttachment.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/TransferCoding.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a file on disk into a base64 part. LoadFile reads the file whole into memory, encodes it,
// and then sets three headers and the body, so reading can no longer fail once the part is
// touched. The reading helper saves errno before it closes the descriptor, since close may
// overwrite it, and throws after that.
[[noreturn]] void ThrowReadError(std::string_view path, int err)
{
    Platform::PlatformErrorFromErrno(err, true);
    ThrowVekException(ReadFileErrorText(path), 0);
}

// The whole file; a file that ends before its length is a failure, never a shorter
// attachment.
std::string ReadWholeFileExactly(std::string_view path)
{
    const int fd = ::open(ToSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ThrowReadError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        ThrowReadError(path, err);
    }
    // The length taken here fixes how much is read: bytes added to the file later are left out,
    // and a length of 0 skips the loop and gives an empty string.
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read of 0 bytes sets no errno, so 0 marks the early end and leads to the
            // end-of-file error below.
            const int err = n < 0 ? errno : 0;
            ::close(fd);
            if (err != 0)
                ThrowReadError(path, err);
            Platform::SetLastPlatformError(Platform::kErrorHandleEof);
            ThrowVekException(ReadFileErrorText(path), 0);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

} // namespace

CMimeAttachment::~CMimeAttachment() = default;

std::string CMimeAttachment::GetBody() const
{
    return std::string();
}

void CMimeAttachment::SetBody(std::string_view)
{
}

void CMimeAttachment::AppendBody(std::string_view)
{
}

void CMimeAttachment::PrependBody(std::string_view)
{
}

void CMimeAttachment::LoadFile(std::string_view path)
{
    const std::string bytes = ReadWholeFileExactly(path);
    const std::string name = GetFileName(path);
    std::string body;
    Base64EncodeBytes(bytes.data(), bytes.size(), body);
    SetHeader("Content-Type", "application/octet-stream; name=\"" + name + "\"");
    SetHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
    SetHeader("Content-Transfer-Encoding", "base64");
    // SetBody does nothing in this class, so the base64 text goes in through SetEntityBody.
    SetEntityBody(body);
}
