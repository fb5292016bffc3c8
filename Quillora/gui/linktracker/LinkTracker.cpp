// Links, the link store and the editing models.
#include "Quillora/gui/linktracker/LinkTracker.h"

#include "Platform/HttpGet.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace LinkTracker {

namespace {

// Keeps tracked links in an XML object file and supports editing them. The type infos registered
// here tie the two classes to their names in the stream; a collection writes its links one after
// another and reads them until the stream yields no more. Load and Save turn stream failures into
// exceptions, while LoadLinkStoreOrEmpty turns a damaged file into an empty collection and a
// warning. The editors work on a link or a collection of their own and show it through an optional
// view when UpdateView is called.
const ObjectStream::CStreamableObjectTypeInfoImpl<CLink> kLinkTypeInfo("LinkTracker-Link");
const ObjectStream::CStreamableObjectTypeInfoImpl<CLinkCollection> kCollectionTypeInfo("LinkTracker-LinkCollection");
// Registered at start-up, the link first.
const bool kLinkRegistered = ObjectStream::RegisterTypeInfo(&kLinkTypeInfo);
// Objects in one source file are initialised from top to bottom, so both type infos exist by now.
// The && skips the collection when registering the link has failed.
const bool kCollectionRegistered = kLinkRegistered && ObjectStream::RegisterTypeInfo(&kCollectionTypeInfo);

constexpr CSettingKey kTrackingScriptSetting{"LinkTracker", "TrackingScriptUrl",
                                             "http://clicks.quillora.invalid/track.php", 0};

bool IsBlank(char c)
{
    // A fixed set of characters, so the result does not depend on the locale as isspace does.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

// Accepts a whole decimal number that fits 32 bits, with an optional sign and trailing blanks: "12
// " gives 12, while "", " 12" and "12a" are refused. A refusal leaves value untouched. The leading
// blank is tested here because strtol would skip it silently.
bool ParseLinkCount(std::string_view text, int32_t &value)
{
    if (text.empty() || IsBlank(text.front()))
        return false;
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    const std::string digits(text.substr(0, end));
    if (digits.empty())
        return false;
    // strtol sets errno on overflow but does not reset it on success, so an older ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    char *stop = nullptr;
    const long parsed = std::strtol(digits.c_str(), &stop, 10);
    // No digits at all, leftover characters and overflow are refused in turn. Where long has 64
    // bits, 2147483648 parses without ERANGE and is caught by the INT32_MAX test.
    if (stop == digits.c_str() || *stop != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

CLink::CLink(std::string name, std::string url, int32_t impressions, int32_t clicks)
    : m_name(std::move(name)), m_url(std::move(url)), m_impressions(impressions), m_clicks(clicks)
{
}

bool CLink::GetTypeInfo(const ObjectStream::IStreamableObjectTypeInfo **typeInfo) const
{
    *typeInfo = &kLinkTypeInfo;
    return true;
}

bool CLink::WriteTo(ObjectStream::IObjectStream &stream) const
{
    // The chain stops at the first failure. ReadFrom asks for the attributes in this same order,
    // so a change here has to be made there too.
    return stream.BeginWriteObject() && stream.WriteAttribute("id", m_name) && stream.WriteAttribute("url", m_url) &&
           stream.WriteAttribute("impressions", std::to_string(m_impressions)) &&
           stream.WriteAttribute("clicks", std::to_string(m_clicks)) &&
           stream.WriteAttribute("remote-id", m_remoteId) && stream.EndWriteObject();
}

bool CLink::ReadFrom(ObjectStream::IObjectStream &stream)
{
    std::string impressions, clicks;
    const bool read = stream.BeginReadObject() && stream.ReadAttribute("id", m_name) &&
                      stream.ReadAttribute("url", m_url) && stream.ReadAttribute("impressions", impressions) &&
                      stream.ReadAttribute("clicks", clicks) && stream.ReadAttribute("remote-id", m_remoteId) &&
                      stream.EndReadObject();
    if (!read)
        return false;
    // A bad count throws instead of returning false, because CLinkCollection::ReadFrom takes false
    // as the end of its links and would quietly drop the rest. The name and URL may already have
    // been overwritten by then.
    if (!ParseLinkCount(impressions, m_impressions) || !ParseLinkCount(clicks, m_clicks))
        throw CLinkCountError();
    return true;
}

bool CLinkCollection::GetTypeInfo(const ObjectStream::IStreamableObjectTypeInfo **typeInfo) const
{
    *typeInfo = &kCollectionTypeInfo;
    return true;
}

bool CLinkCollection::WriteTo(ObjectStream::IObjectStream &stream) const
{
    if (!stream.BeginWriteObject())
        return false;
    for (const CLink &link : m_links)
        if (!stream.SaveObject(link))
            return false;
    return stream.EndWriteObject();
}

bool CLinkCollection::ReadFrom(ObjectStream::IObjectStream &stream)
{
    if (!stream.BeginReadObject())
        return false;
    // The old links go only once the object has been opened, so a failed start leaves the
    // collection as it was.
    m_links.clear();
    CLink scratch;
    // The loop cannot tell the end of the list from a link that failed to read; EndReadObject
    // decides whether the read as a whole succeeded.
    while (stream.LoadPreCreatedObject(scratch))
        m_links.push_back(scratch);
    return stream.EndReadObject();
}

void CLinkCollection::Load(std::string_view path)
{
    ObjectStream::CXmlObjectStream2 stream;
    bool loaded = false;
    try {
        loaded = stream.LoadFromFile(path) && stream.LoadPreCreatedObject(*this);
    } catch (const CLinkCountError &) {
        // A malformed count is treated like any other unreadable file, so callers meet one kind of
        // error. The collection may hold the links read before the fault and should not be used
        // after a throw.
        loaded = false;
    }
    if (!loaded)
        ThrowVekException("Error loading click tracking data", 0);
}

void CLinkCollection::Save(std::string_view path) const
{
    ObjectStream::CXmlObjectStream2 stream;
    // The links are first written into the stream in memory; if that fails, SaveToFile is not
    // called.
    if (!stream.SaveObject(*this) || !stream.SaveToFile(path))
        ThrowVekException("Error saving click tracking data", 0);
}

void CLinkCollection::Synchronize(CLinkTracker::IRemoteRepository &repository)
{
    for (size_t i = 0; i < m_links.size(); ++i)
        m_links[i] = repository.Synchronize(CLink(m_links[i]));
}

size_t CLinkCollection::SetVariables(CLinkTracker::IVariableSetter &setter) const
{
    for (const CLink &link : m_links)
        setter.SetVariable(CLink(link));
    return m_links.size();
}

CLinkCollection LoadLinkStoreOrEmpty(std::string_view path)
{
    CLinkCollection links;
    // A store that does not exist yet counts as empty and causes no warning.
    if (!PathExists(path))
        return links;
    try {
        links.Load(path);
        return links;
    } catch (const CException &) {
    }
    // One warning for each damaged version of the file, not one per message prepared.
    static std::mutex mutex;
    static std::string reportedKey;
    struct stat info {};
    // The key is path, size and modification time, such as "links.xml|420|1000.25", so a rewritten
    // file that is still damaged is reported again. If stat fails, the path alone serves.
    std::string key(path);
    if (::stat(ToSystemPath(path).c_str(), &info) == 0)
        key += "|" + std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec);
    bool report = false;
    {
        // Comparing and replacing the key under one lock lets only one of several threads that
        // meet the same damaged file report it. The log is written after the lock is released.
        std::lock_guard<std::mutex> lock(mutex);
        report = key != reportedKey;
        reportedKey = key;
    }
    if (report)
        WriteEventLog(LOG_WARNING, "The click tracking data \"" + std::string(path) +
                                       "\" is damaged and was not loaded; it is kept until the links are saved again.");
    // Returns a new collection, because links may hold what was read before the fault.
    return CLinkCollection();
}

std::string GetTrackingScriptUrl()
{
    return ReadStringSettingByKey(kTrackingScriptSetting);
}

std::string GetLinkTrackingUrl(const CLink &link)
{
    // The identifier is the service's text: encoded, so no "&" or "#" in it can cut the address.
    return GetTrackingScriptUrl() + "?i=" + Platform::PercentEncode(link.GetRemoteId());
}

void CLinkEditor::UpdateView()
{
    if (m_view == nullptr)
        return;
    m_view->SetName(m_link.GetName());
    m_view->SetUrl(m_link.GetUrl());
    m_view->SetImpressions(m_link.GetImpressions());
    m_view->SetClicks(m_link.GetClicks());
}

void CLinkEditor::SetName(std::string_view name)
{
    // Trimming serves only the test: a name of nothing but blanks is refused, but an accepted one
    // is stored with its outer blanks.
    if (TrimText(name).empty())
        ThrowVekException("Name of the link must not be empty", 0);
    m_link.SetName(name);
}

void CLinkEditor::SetUrl(std::string_view url)
{
    if (TrimText(url).empty())
        ThrowVekException("The URL must not be empty", 0);
    m_link.SetUrl(url);
}

void CLinkCollectionEditor::UpdateView()
{
    if (m_view != nullptr)
        m_view->ShowLinks(*this, m_selected);
}

bool CLinkCollectionEditor::Select(int index)
{
    // -1 stands for no selection. With 3 links, -1 to 2 are accepted; any other index returns
    // false and keeps the current selection.
    if (index < -1 || index >= static_cast<int>(m_links.GetCount()))
        return false;
    m_selected = index;
    return true;
}

CLink CLinkCollectionEditor::GetSelected() const
{
    // Without a selection the caller gets a default-constructed link, so it cannot tell from the
    // result alone that nothing was selected.
    return m_selected < 0 ? CLink() : m_links.GetLink(static_cast<size_t>(m_selected));
}

void CLinkCollectionEditor::UpdateSelected(const CLink &link)
{
    if (m_selected >= 0)
        m_links.SetLink(static_cast<size_t>(m_selected), link);
}

// Appends the link and selects it: the fourth link gets index 3. The view is not refreshed here,
// so the caller has to follow with UpdateView.
void CLinkCollectionEditor::Add(const CLink &link)
{
    m_links.Add(link);
    m_selected = static_cast<int>(m_links.GetCount()) - 1;
}

void CLinkCollectionEditor::DeleteSelected()
{
    if (m_selected < 0)
        return;
    m_links.Erase(static_cast<size_t>(m_selected));
    const int count = static_cast<int>(m_links.GetCount());
    // The index stays, so the selection passes to the link that moved up, unless the last one was
    // deleted. Of links 0 to 2, deleting 1 keeps index 1, the former link 2; deleting 2 moves the
    // selection to 1; deleting the only link gives -1.
    if (count == 0)
        m_selected = -1;
    else if (m_selected >= count)
        m_selected = count - 1;
}

} // namespace LinkTracker
