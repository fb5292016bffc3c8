// The header list working on message files without a message object: reading a file's
// header block, writing a header block, and rewriting a message file with a new header
// block and its old body. Failures are reported by flag and last-error text.
#include "Quillora/Shared/Mime/MimeHeader.h"

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The line number that names this check in the program's internal-error texts.
constexpr int kSameFileErrorLine = 371;

// Reads the file up to and including its first empty line (either line-end form), so a
// large message is not read whole for its header, and never more than
// kMaxHeaderBlockBytes: a stored file whose header never ends costs no more than that.
// False with the platform error set.
bool ReadHeaderBlockBytes(std::string_view path, std::string &bytes)
{
    const int fd = ::open(ToSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Platform::PlatformErrorFromErrno(errno, true);
        return false;
    }
    char buffer[65536];
    bytes.clear();
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Platform::PlatformErrorFromErrno(errno, true);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        const size_t searchFrom = bytes.size() >= 2 ? bytes.size() - 2 : 0;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.front() == '\n' || bytes.rfind("\r\n", 0) == 0 ||
            bytes.find("\n\n", searchFrom) != std::string::npos ||
            bytes.find("\n\r\n", searchFrom) != std::string::npos)
            break;
        if (bytes.size() >= kMaxHeaderBlockBytes) {
            bytes.resize(kMaxHeaderBlockBytes);
            break;
        }
    }
    ::close(fd);
    return true;
}

// The body of a message text: everything after its first empty line ("" without one).
std::string_view BodyAfterFirstEmptyLine(std::string_view text)
{
    if (!text.empty() && text.front() == '\n')
        return text.substr(1);
    const size_t blank = text.find("\n\n");
    return blank == std::string_view::npos ? std::string_view() : text.substr(blank + 2);
}

} // namespace

bool CMimeHeader::LoadFromFile(std::string_view path)
{
    Clear();
    std::string bytes;
    if (!ReadHeaderBlockBytes(path, bytes)) {
        SetLastErrorToReadFileError(path);
        return false;
    }
    const std::string text = Platform::FromCrLf(bytes);
    return ParseLines(SplitText(text)); // the lines before the first empty one
}

bool CMimeHeader::SaveToFile(std::string_view path) const
{
    std::string text;
    ToString(text);
    if (WriteMessageFileText(path, text) != FileWriteResult::Written) {
        SetLastErrorToSaveFileError(path);
        return false;
    }
    return true;
}

bool CMimeHeader::RewriteMessageText(std::string_view sourcePath, std::string &text) const
{
    std::string source;
    if (!ReadMessageFileText(sourcePath, source)) {
        SetLastErrorToReadFileError(sourcePath);
        return false;
    }
    RewriteText(source, text);
    return true;
}

bool CMimeHeader::LoadFromText(std::string_view text)
{
    Clear();
    return ParseLines(SplitText(text.substr(0, kMaxHeaderBlockBytes)));
}

void CMimeHeader::RewriteText(std::string_view source, std::string &text) const
{
    text.clear();
    ToString(text);
    text.push_back('\n'); // the empty line between header and body
    const std::string_view body = BodyAfterFirstEmptyLine(source);
    text.append(body);
    if (!body.empty() && body.back() != '\n')
        text.push_back('\n'); // every copied line ends with a line end
}

bool CMimeHeader::RewriteMessageFile(std::string_view sourcePath, std::string_view targetPath) const
{
    if (IsSamePath(sourcePath, targetPath)) {
        SetLastErrorToInvalidArguments("MimeHeader", kSameFileErrorLine);
        return false;
    }
    std::string text;
    if (!RewriteMessageText(sourcePath, text)) {
        ::unlink(ToSystemPath(targetPath).c_str());
        return false;
    }
    if (WriteMessageFileText(targetPath, text) != FileWriteResult::Written) {
        SetLastErrorToSaveFileError(targetPath);
        ::unlink(ToSystemPath(targetPath).c_str());
        return false;
    }
    return true;
}
