// CMessageTemplate: a stored message bound to its file beside the table files (a rule's
// reply, a follow-up message, a header or footer text). The constructor loads the file;
// Save writes back to that path and Delete removes it, and neither is allowed when the
// owning table was opened read-only.
//
// The GUI thread (editing) and the worker thread (sending) make templates over the same
// files, so load, save and delete each run under the table mutex, and a save writes a
// temporary file that is renamed into place: a reader gets the old file or the new one,
// never an empty or partial one.
#pragma once

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/messaging/Message.h"

#include <string>
#include <string_view>

class CMessageTemplate : public CMessage
{
public:
    // When the file is absent, empty or cannot be read, the template starts out empty
    // but still remembers this path.
    CMessageTemplate(std::string_view path, bool readOnly);
    CMessageTemplate(const CMessageTemplate &) = delete;
    CMessageTemplate &operator=(const CMessageTemplate &) = delete;
    ~CMessageTemplate();

    // False when the file cannot be created; a failure while writing throws. Read-only:
    // throws "Internal error: Attempt to save readonly CMessageTemplate instance.".
    bool Save();
    // A file that does not exist is no error. Read-only: throws "Internal error: Attempt
    // to delete readonly message template.".
    void Delete();
    bool IsReadOnly() const { return m_readOnly; }

private:
    bool m_readOnly;
    CSafeMutex m_mutex;
    std::string m_templatePath;
};
