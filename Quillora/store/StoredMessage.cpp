// Messages of rules and follow-ups and their files (see StoredMessage.h).
#include "Quillora/store/StoredMessage.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TypedTable.h"

#include <cerrno>

CStoredMessageFile::CStoredMessageFile(const std::string& path, bool readOnly)
    : m_path(path), m_readOnly(readOnly), m_mutex(kTableMutexName)
{
    Platform::NamedMutexLock lock(m_mutex);
    // A missing file is an empty message, not an error to leave behind for the caller.
    if (StoreFiles::Exists(m_path))
        (void)m_message.LoadFromFile(m_path);
}

void CStoredMessageFile::Save()
{
    if (m_readOnly)
        ThrowVekException("Internal error: Attempt to save readonly CMessageTemplate instance.", 0);
    Platform::NamedMutexLock lock(m_mutex);
    if (!m_message.SaveToFile(m_path))
        ThrowVekException(GetLastErrorText(), GetLastPlatformError());
}

void CStoredMessageFile::Delete()
{
    if (m_readOnly)
        ThrowVekException("Internal error: Attempt to delete readonly message template.", 0);
    Platform::NamedMutexLock lock(m_mutex);
    if (!StoreFiles::Remove(m_path))
        ThrowStoreFileError("delete", m_path, errno);
}

void StoreMessageInTemplate(const CMimeMessage& message, CStoredMessageFile& stored)
{
    stored.GetMessage().Parse(message.ToString());
    StoreFaultPoint("message file save");
    stored.Save();
}
