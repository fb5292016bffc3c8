// Message templates: load, save and delete under the table mutex.
#include "Quillora/messaging/MessageTemplate.h"

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <unistd.h>

namespace {

// The one table mutex of the record store, which every table file is opened under.
constexpr const char *kTableMutexName = "Brandvik.Quillora.3.SSArray";

} // namespace

CMessageTemplate::CMessageTemplate(std::string_view path, bool readOnly)
    : m_readOnly(readOnly), m_mutex(kTableMutexName), m_templatePath(path)
{
    Platform::NamedMutexLock lock(m_mutex);
    try {
        LoadFromFile(path);
    } catch (const CException &) {
        // An unreadable file is an empty template.
    }
}

CMessageTemplate::~CMessageTemplate() = default;

bool CMessageTemplate::Save()
{
    if (m_readOnly)
        ThrowVekException("Internal error: Attempt to save readonly CMessageTemplate instance.", 0);
    Platform::NamedMutexLock lock(m_mutex);
    return SaveToFile(GetPath());
}

void CMessageTemplate::Delete()
{
    if (m_readOnly)
        ThrowVekException("Internal error: Attempt to delete readonly message template.", 0);
    Platform::NamedMutexLock lock(m_mutex);
    ::unlink(ToSystemPath(GetPath()).c_str());
}
