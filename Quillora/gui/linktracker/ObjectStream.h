// ObjectStream: the small object persistence of the program. Objects write themselves as
// XML elements (attributes for their fields, child elements for the objects they hold)
// and read themselves back through a stream that moves over the document keeping three
// cursors: one on the enclosing element, one on the element being read, and one on that
// element's child being visited.
//
// Reading uses pugixml, so any well-formed document with any white space, attribute order
// or entity spelling is read the same. Writing builds the same kind of tree and prints it
// with the program's own layout: every element on a line of its own, lines separated by
// CR LF, an element without children as one empty-element tag, no declaration and no
// line break after the root's end tag.
//
// Streams are used by one thread at a time.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ObjectStream {

class IObjectStream;
class IStreamableObjectTypeInfo;

class IStreamableObject
{
public:
    virtual ~IStreamableObject() = default;
    virtual bool GetTypeInfo(const IStreamableObjectTypeInfo **typeInfo) const = 0;
    virtual bool ReadFrom(IObjectStream &stream) = 0;
    virtual bool WriteTo(IObjectStream &stream) const = 0;
};

class IStreamableObjectTypeInfo
{
public:
    virtual ~IStreamableObjectTypeInfo() = default;
    virtual bool GetTypeName(std::string &name) const = 0;
    // A new object with default values in *object (the one held before is deleted).
    virtual bool CreateObject(IStreamableObject **object) const = 0;
};

template <class T>
class CStreamableObjectTypeInfoImpl : public IStreamableObjectTypeInfo
{
public:
    explicit CStreamableObjectTypeInfoImpl(std::string typeName) : m_typeName(std::move(typeName)) {}
    bool GetTypeName(std::string &name) const override
    {
        name = m_typeName;
        return true;
    }
    bool CreateObject(IStreamableObject **object) const override
    {
        IStreamableObject *created = new T();
        if (*object != nullptr && *object != created)
            delete *object;
        *object = created;
        return true;
    }

private:
    std::string m_typeName;
};

// The process-wide list of known types, in registration order. Entries are never removed.
bool RegisterTypeInfo(const IStreamableObjectTypeInfo *typeInfo);
const std::vector<const IStreamableObjectTypeInfo *> &GetRegisteredTypeInfos();

class IObjectStream
{
public:
    virtual ~IObjectStream() = default;
    virtual bool SaveObject(const IStreamableObject &object) = 0;
    // A new object of the type that the current child names (owned by the caller).
    virtual bool LoadObject(IStreamableObject **object) = 0;
    virtual bool LoadPreCreatedObject(IStreamableObject &object) = 0;
    virtual bool AddTypeInfo(const IStreamableObjectTypeInfo *typeInfo) = 0;
    virtual bool BeginWriteObject() = 0;
    virtual bool EndWriteObject() = 0;
    virtual bool WriteAttribute(std::string_view name, std::string_view value) = 0;
    virtual bool BeginReadObject() = 0;
    virtual bool EndReadObject() = 0;
    virtual bool ReadAttribute(std::string_view name, std::string &value) = 0;
};

class CXmlObjectStream2 : public IObjectStream
{
public:
    // The document "<ObjectStreamRoot/>", positioned on its root element.
    CXmlObjectStream2();

    bool SaveObject(const IStreamableObject &object) override;
    bool LoadObject(IStreamableObject **object) override;
    bool LoadPreCreatedObject(IStreamableObject &object) override;
    bool AddTypeInfo(const IStreamableObjectTypeInfo *typeInfo) override;
    bool BeginWriteObject() override { return true; }
    bool EndWriteObject() override { return true; }
    bool WriteAttribute(std::string_view name, std::string_view value) override;
    bool BeginReadObject() override { return EnterElement(""); }
    bool EndReadObject() override { return LeaveElement(); }
    // The decoded value; "" when the attribute is missing. Always true.
    bool ReadAttribute(std::string_view name, std::string &value) override;

    bool EnterElement(std::string_view expectedName);
    bool LeaveElement();

    // Replaces the document with the file's text (read in text mode). False, with the
    // last error set, when the file cannot be read or is not a well-formed document.
    bool LoadFromFile(std::string_view path);
    bool LoadFromText(std::string_view text);
    // The document in the program's layout (lines separated by CR LF).
    std::string GetDocumentText() const;
    // Writes GetDocumentText in text mode (each LF as CR LF) to a temporary file that is
    // renamed into place. False with the last error set.
    bool SaveToFile(std::string_view path) const;

private:
    bool FindTypeInfo(std::string_view name, const IStreamableObjectTypeInfo **typeInfo) const;

    std::vector<const IStreamableObjectTypeInfo *> m_typeInfos;
    pugi::xml_document m_document;
    pugi::xml_node m_parent;
    pugi::xml_node m_current;
    pugi::xml_node m_child;
};

// "&amp;", "&lt;", "&gt;", "&apos;" and "&quot;" for the five characters.
std::string EscapeXmlAttribute(std::string_view value);

} // namespace ObjectStream
