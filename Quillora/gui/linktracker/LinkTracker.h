// The click-tracking data model: tracked links, their ordered collection with the link
// store file "LinkTracker.dat", and the editing models that the click-tracking view
// drives. Headless: the view and the client of the tracking service live with the GUI.
//
// The store is an object stream (ObjectStream.h): a root "ObjectStreamRoot" holding one
// "LinkTracker-LinkCollection" holding one "LinkTracker-Link" per link, with the
// attributes id, url, impressions, clicks and remote-id. It is saved through a temporary
// file renamed into place, so a reader never meets half a file.
#pragma once

#include "Quillora/gui/linktracker/ObjectStream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LinkTracker {

class CLink : public ObjectStream::IStreamableObject
{
public:
    CLink() = default;
    CLink(std::string name, std::string url, int32_t impressions, int32_t clicks);

    bool GetTypeInfo(const ObjectStream::IStreamableObjectTypeInfo **typeInfo) const override;
    // A count that is not a decimal number (optional sign, trailing white space only)
    // fails the whole load: it throws CLinkCountError, which Load turns into its error.
    bool ReadFrom(ObjectStream::IObjectStream &stream) override;
    bool WriteTo(ObjectStream::IObjectStream &stream) const override;

    const std::string &GetId() const { return m_name; }
    const std::string &GetName() const { return m_name; }
    void SetName(std::string_view name) { m_name = name; }
    const std::string &GetUrl() const { return m_url; }
    void SetUrl(std::string_view url) { m_url = url; }
    const std::string &GetRemoteId() const { return m_remoteId; }
    void SetRemoteId(std::string_view remoteId) { m_remoteId = remoteId; }
    int32_t GetImpressions() const { return m_impressions; }
    void SetImpressions(int32_t impressions) { m_impressions = impressions; }
    int32_t GetClicks() const { return m_clicks; }
    void SetClicks(int32_t clicks) { m_clicks = clicks; }

private:
    std::string m_name;
    std::string m_url;
    std::string m_remoteId;
    int32_t m_impressions = 0;
    int32_t m_clicks = 0;
};

struct CLinkCountError
{
};

// Parses a stored count: optional sign, decimal digits, and then only trailing white
// space. White space before the number, or anything else, makes it return false.
bool ParseLinkCount(std::string_view text, int32_t &value);

class CLinkTracker
{
public:
    class IVariableSetter
    {
    public:
        virtual void SetVariable(const CLink &link) = 0;
        virtual ~IVariableSetter() = default;
    };

    class IRemoteRepository
    {
    public:
        // The link as the tracking service now knows it.
        virtual CLink Synchronize(const CLink &link) = 0;
        virtual ~IRemoteRepository() = default;
    };
};

class CLinkCollection : public ObjectStream::IStreamableObject
{
public:
    bool GetTypeInfo(const ObjectStream::IStreamableObjectTypeInfo **typeInfo) const override;
    bool ReadFrom(ObjectStream::IObjectStream &stream) override;
    bool WriteTo(ObjectStream::IObjectStream &stream) const override;

    // Throws CVekException "Error loading click tracking data" when the file cannot be
    // read or parsed, its collection element is missing, or a count does not convert.
    void Load(std::string_view path);
    // Throws CVekException "Error saving click tracking data".
    void Save(std::string_view path) const;
    // Replaces each link by what the repository gives for it; an exception ends the walk
    // and the links replaced so far stay replaced.
    void Synchronize(CLinkTracker::IRemoteRepository &repository);
    // Calls the setter with a copy of every link in order; the number of links.
    size_t SetVariables(CLinkTracker::IVariableSetter &setter) const;

    size_t GetCount() const { return m_links.size(); }
    CLink GetLink(size_t index) const { return m_links.at(index); }
    void SetLink(size_t index, const CLink &link) { m_links.at(index) = link; }
    void Add(const CLink &link) { m_links.push_back(link); }
    void Erase(size_t index) { m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(index)); }
    void Assign(const CLinkCollection &other) { m_links = other.m_links; }

private:
    std::vector<CLink> m_links;
};

// The store as its users open it: a missing file gives an empty collection silently; a
// damaged one gives an empty collection and one event-log warning (once per version of
// the file), and is left as it is until the user saves a new one.
CLinkCollection LoadLinkStoreOrEmpty(std::string_view path);

// The address of the tracking service's script: setting [LinkTracker] TrackingScriptUrl.
std::string GetTrackingScriptUrl();
// The script's address with "?i=" and the link's remote identifier, percent-encoded.
std::string GetLinkTrackingUrl(const CLink &link);

class CLinkEditor
{
public:
    class IView
    {
    public:
        virtual void SetClicks(int32_t clicks) = 0;
        virtual void SetImpressions(int32_t impressions) = 0;
        virtual void SetName(const std::string &name) = 0;
        virtual void SetUrl(const std::string &url) = 0;
        virtual ~IView() = default;
    };

    explicit CLinkEditor(const CLink &link) : m_link(link) {}
    void SetView(IView *view) { m_view = view; }
    void UpdateView();
    // Throw CVekException "Name of the link must not be empty" / "The URL must not be
    // empty" for a text that is empty after trimming; the text is kept untrimmed.
    void SetName(std::string_view name);
    void SetUrl(std::string_view url);
    CLink GetLink() const { return m_link; }

private:
    CLink m_link;
    IView *m_view = nullptr;
};

class CLinkCollectionEditor
{
public:
    class IView
    {
    public:
        virtual void ShowLinks(const CLinkCollectionEditor &editor, int selected) = 0;
        virtual ~IView() = default;
    };

    CLinkCollectionEditor() = default;
    explicit CLinkCollectionEditor(const CLinkCollection &links) { m_links.Assign(links); }
    void SetView(IView *view) { m_view = view; }
    void UpdateView();
    // -1 or a link's index; false for anything else, the selection unchanged.
    bool Select(int index);
    int GetSelectedIndex() const { return m_selected; }
    CLink GetSelected() const;
    void UpdateSelected(const CLink &link);
    void Add(const CLink &link);
    void DeleteSelected();
    const CLinkCollection &GetLinks() const { return m_links; }

private:
    CLinkCollection m_links;
    IView *m_view = nullptr;
    int m_selected = -1;
};

} // namespace LinkTracker
