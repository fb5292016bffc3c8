// The XML object stream: three-position navigation over a pugixml document and the
// writer of the program's own layout.
#include "Quillora/gui/linktracker/ObjectStream.h"

#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"

#include <mutex>

namespace ObjectStream {

namespace {

// Turns objects into an XML tree and back, with m_parent, m_current and m_child marking the place
// reached. On saving, SaveObject adds an element, moves onto it and lets the object's WriteTo fill
// it, so held objects recurse through the same stream. On loading, LoadFromText puts the cursors
// at the root, and ReadFrom moves them with paired EnterElement and LeaveElement calls. LoadObject
// picks the class by the child's tag from a process-wide registry, which this mutex guards.
std::mutex &RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The function-local static is built on the first call, so a registration made during another
// file's static initialisation finds the list ready.
std::vector<const IStreamableObjectTypeInfo *> &Registry()
{
    static std::vector<const IStreamableObjectTypeInfo *> registry;
    return registry;
}

void AppendElement(const pugi::xml_node &node, std::string &out)
{
    out.push_back('<');
    out.append(node.name());
    for (const pugi::xml_attribute &attribute : node.attributes()) {
        out.push_back(' ');
        out.append(attribute.name());
        out.append("=\"");
        out.append(EscapeXmlAttribute(attribute.value()));
        out.push_back('"');
    }
    // Text and comment nodes are skipped here and below, so an element holding nothing but text is
    // printed as an empty tag and its text is dropped.
    pugi::xml_node child = node.first_child();
    while (child && child.type() != pugi::node_element)
        child = child.next_sibling();
    if (!child) {
        out.append("/>");
        return;
    }
    out.append(">\r\n");
    for (; child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        AppendElement(child, out);
        out.append("\r\n");
    }
    out.append("</");
    out.append(node.name());
    out.push_back('>');
}

pugi::xml_node FirstChildElement(const pugi::xml_node &node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return child;
    return pugi::xml_node();
}

pugi::xml_node NextSiblingElement(const pugi::xml_node &node)
{
    for (pugi::xml_node next = node.next_sibling(); next; next = next.next_sibling())
        if (next.type() == pugi::node_element)
            return next;
    return pugi::xml_node();
}

} // namespace

bool RegisterTypeInfo(const IStreamableObjectTypeInfo *typeInfo)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(typeInfo);
    return true;
}

const std::vector<const IStreamableObjectTypeInfo *> &GetRegisteredTypeInfos()
{
    return Registry();
}

// Expects decoded text, because each '&' is escaped whatever follows it: "a&b" gives "a&amp;b",
// but "&amp;" gives "&amp;amp;". Bytes of multi-byte UTF-8 characters pass unchanged.
std::string EscapeXmlAttribute(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '\'': out.append("&apos;"); break;
        case '"': out.append("&quot;"); break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

CXmlObjectStream2::CXmlObjectStream2()
{
    m_document.load_string("<ObjectStreamRoot/>");
    m_current = m_document.document_element();
}

bool CXmlObjectStream2::AddTypeInfo(const IStreamableObjectTypeInfo *typeInfo)
{
    m_typeInfos.push_back(typeInfo);
    return true;
}

bool CXmlObjectStream2::SaveObject(const IStreamableObject &object)
{
    const IStreamableObjectTypeInfo *typeInfo = nullptr;
    std::string typeName;
    if (!object.GetTypeInfo(&typeInfo) || typeInfo == nullptr || !typeInfo->GetTypeName(typeName))
        return false;
    // m_child is the object saved last at this level, so inserting after it keeps the order of the
    // calls. With no child marked, the element goes to the end.
    pugi::xml_node element =
        m_child ? m_current.insert_child_after(typeName.c_str(), m_child) : m_current.append_child(typeName.c_str());
    if (!element)
        return false;
    m_parent = m_current;
    m_current = element;
    m_child = pugi::xml_node(); // a new element has no children yet
    const bool written = object.WriteTo(*this);
    // Nested saves have by now put m_current back on this element and m_parent on its parent.
    // Leaving m_child on the element makes the next save follow it. The cursors are restored even
    // when WriteTo fails.
    m_child = m_current;
    m_current = m_parent;
    m_parent = m_current.parent();
    return written;
}

bool CXmlObjectStream2::WriteAttribute(std::string_view name, std::string_view value)
{
    const std::string key(name);
    pugi::xml_attribute attribute = m_current.attribute(key.c_str());
    if (!attribute)
        attribute = m_current.append_attribute(key.c_str());
    return attribute.set_value(std::string(value).c_str());
}

bool CXmlObjectStream2::ReadAttribute(std::string_view name, std::string &value)
{
    value = m_current.attribute(std::string(name).c_str()).value();
    return true;
}

// The name is checked against the element the cursor is on before it moves down, not against the
// child being entered. An empty name skips the check.
bool CXmlObjectStream2::EnterElement(std::string_view expectedName)
{
    if (!expectedName.empty() && expectedName != m_current.name()) {
        SetLastErrorText(std::string("Unexpected element name"));
        return false;
    }
    if (!m_child)
        return false;
    m_parent = m_current;
    m_current = m_child;
    m_child = FirstChildElement(m_current);
    return true;
}

bool CXmlObjectStream2::LeaveElement()
{
    if (!m_parent)
        return false;
    // The element just left becomes the child first, so that its next sibling can be found from
    // it. With links L1 and L2, leaving L1 puts m_child on L2; leaving L2 makes it null, and the
    // next EnterElement returns false, which ends a reading loop.
    m_child = m_current;
    m_current = m_parent;
    // The root's parent is the document node; storing null instead makes LeaveElement fail at the
    // root rather than climb out of it.
    m_parent = m_current.parent().type() == pugi::node_element ? m_current.parent() : pugi::xml_node();
    m_child = NextSiblingElement(m_child);
    return true;
}

bool CXmlObjectStream2::LoadPreCreatedObject(IStreamableObject &object)
{
    const std::string tagName = m_child ? m_child.name() : "";
    const IStreamableObjectTypeInfo *typeInfo = nullptr;
    std::string typeName;
    if (!object.GetTypeInfo(&typeInfo) || typeInfo == nullptr || !typeInfo->GetTypeName(typeName)) {
        SetLastErrorText(std::string("Error in CXmlObjectStream::LoadPreCreatedObject() function"));
        return false;
    }
    if (typeName != tagName) {
        SetLastErrorText(
            std::string("Encountered object type doesn't match requested type in CXmlObjectStream::LoadPreCreatedObject()."));
        return false;
    }
    // The cursors still stand on the enclosing element here, unlike in SaveObject, so ReadFrom has
    // to enter the object's element itself.
    return object.ReadFrom(*this);
}

bool CXmlObjectStream2::FindTypeInfo(std::string_view name, const IStreamableObjectTypeInfo **typeInfo) const
{
    if (typeInfo == nullptr) {
        SetLastErrorText(std::string("Invalid arguments passed to CXmlObjectStream::FindTypeInfo()"));
        return false;
    }
    // The first match wins, so of two types registered under one name the earlier is used.
    for (const IStreamableObjectTypeInfo *known : m_typeInfos) {
        std::string knownName;
        if (known != nullptr && known->GetTypeName(knownName) && knownName == name) {
            *typeInfo = known;
            return true;
        }
    }
    return false;
}

bool CXmlObjectStream2::LoadObject(IStreamableObject **object)
{
    {
        // Copying under the lock lets the search below run without it while other threads register
        // types.
        std::lock_guard<std::mutex> lock(RegistryMutex());
        m_typeInfos = Registry();
    }
    const std::string tagName = m_child ? m_child.name() : "";
    const IStreamableObjectTypeInfo *typeInfo = nullptr;
    bool loaded = false;
    // CreateObject deletes what *object held, so the caller must pass null or a pointer it owns.
    // If ReadFrom fails, the new object stays in *object, still the caller's to delete.
    if (object != nullptr && FindTypeInfo(tagName, &typeInfo) && typeInfo->CreateObject(object))
        loaded = (*object)->ReadFrom(*this);
    ClearLastErrorText();
    return loaded;
}

bool CXmlObjectStream2::LoadFromText(std::string_view text)
{
    // Parsing into a local document keeps the present one and its cursors intact when the text is
    // malformed.
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!result || !document.document_element()) {
        SetLastErrorText(std::string(result ? "No document element" : result.description()));
        return false;
    }
    m_document.reset(document);
    // The reset destroyed the old nodes, so all three cursors must be set again from the new tree.
    m_parent = pugi::xml_node();
    m_current = m_document.document_element();
    m_child = FirstChildElement(m_current);
    return true;
}

bool CXmlObjectStream2::LoadFromFile(std::string_view path)
{
    std::string text;
    if (!TryReadTextFile(path, text))
        return false;
    return LoadFromText(text);
}

std::string CXmlObjectStream2::GetDocumentText() const
{
    std::string text;
    AppendElement(m_document.document_element(), text);
    return text;
}

bool CXmlObjectStream2::SaveToFile(std::string_view path) const
{
    if (WriteMessageFileText(path, GetDocumentText()) == FileWriteResult::Written)
        return true;
    SetLastErrorText(SaveFileErrorText(path));
    return false;
}

} // namespace ObjectStream
