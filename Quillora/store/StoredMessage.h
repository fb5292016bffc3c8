// The messages that rules and follow-ups keep: CMessageInMem, a message held in memory
// while a rule or a follow-up series is edited or applied, and CStoredMessageFile, one
// such message bound to its file beside the tables (a rule's ".%u.rte", a follow-up's
// ".%s.fum" and the like).
//
// CStoredMessageFile is the little the store needs of a stored message template: load
// when made (a missing or empty file gives an empty message), save to the same file in
// one step (a reader sees the old file or the new one), delete, and refuse both when the
// owning table was opened read-only. Every step runs under the table mutex.
#pragma once

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/Folders.h"

#include <string>

class CMessageInMem : public CMimeMessage {
public:
    CMessageInMem() = default;
    CMessageInMem(const CMessageInMem& other) = default;
    CMessageInMem& operator=(const CMessageInMem& other) = default;

    // Replaces the content by the other message's full text, parsed again.
    void CopyFrom(const CMimeMessage& message) { Parse(message.ToString()); }

    // The same text form.
    bool operator==(const CMessageInMem& other) const { return ToString() == other.ToString(); }
};

class CStoredMessageFile {
public:
    CStoredMessageFile(const std::string& path, bool readOnly);
    CStoredMessageFile(const CStoredMessageFile&) = delete;
    CStoredMessageFile& operator=(const CStoredMessageFile&) = delete;

    CMimeMessage& GetMessage() { return m_message; }
    const std::string& GetPath() const { return m_path; }
    bool IsReadOnly() const { return m_readOnly; }
    // Throws CVekException when the file cannot be written or the template is read-only.
    void Save();
    // A missing file is no error. Read-only: throws.
    void Delete();

private:
    std::string m_path;
    bool m_readOnly;
    CSafeMutex m_mutex;
    CMimeMessage m_message;
};

// Parses the message's full text into the template and saves the template to its file.
void StoreMessageInTemplate(const CMimeMessage& message, CStoredMessageFile& stored);
