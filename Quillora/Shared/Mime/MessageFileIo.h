// Reading and writing message files. On disk lines end in CR LF, in memory in a line
// feed alone. A file is written to a temporary name in its own folder and renamed into
// place, so a reader in another thread or process never sees half a message: message
// files are the only way messages cross threads and processes.
#pragma once

#include "Quillora/Shared/Mime/TextSink.h"

#include <functional>
#include <string>
#include <string_view>

// The file's bytes with every CR LF turned into a line feed. False, with the platform
// error set, when it cannot be opened or read.
bool ReadMessageFileText(std::string_view path, std::string &text);

// Outcome of writing a file in place.
enum class FileWriteResult
{
    Written,
    CannotCreate, // the temporary file could not be made (folder missing, no access)
    WriteFailed,  // writing or renaming failed after the file was created; nothing replaced
};

// Writes the text with every line feed as CR LF, replacing the file in one step (an
// existing file keeps its modification time, which stands for its creation time). The
// platform error tells why when the result is not Written.
FileWriteResult WriteMessageFileText(std::string_view path, std::string_view text);

// The same for a text that `produce` gives to the sink piece by piece; the file gets each
// piece as it comes, through a fixed buffer. An exception from `produce` removes the
// temporary file and goes on to the caller; nothing is replaced then.
FileWriteResult WriteMessageFile(std::string_view path, const std::function<void(TextSink &)> &produce);

// The bytes such a file gets, in memory, made in one pass; `sizeHint` is reserved.
std::string MessageFileBytes(const std::function<void(TextSink &)> &produce, size_t sizeHint);

// The same for bytes written as they are.
FileWriteResult WriteFileReplacing(std::string_view path, std::string_view bytes);
