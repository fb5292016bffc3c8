// CMimeHeader: the ordered header fields of one MIME part, and the same list working
// directly on the header block of a message file (MimeHeaderFile.cpp).
//
// A field keeps its name as given and a stored value: the text written after "name: ",
// which keeps the folding of parsed continuation lines and, for the address and subject
// fields, the encoded words. Readers get the unfolded, decoded value. Names compare
// without regard to ASCII case. Values the program sets pass through one door,
// CMimeHeaderField::SetValue, which cannot produce a new header line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// "From", "To", "Reply-To", "CC", "BCC" and "Subject": the fields whose values are encoded.
bool IsEncodableHeaderName(std::string_view name);
// The encodable fields that hold addresses: only their display names are encoded.
bool IsAddressHeaderName(std::string_view name);
// The name begins with "Content-".
bool IsContentHeaderName(std::string_view name);
// A field of free text, which encoded words may carry whole: "Subject", "Comments",
// "Thread-Topic", "Organization" and every "X-" field (RFC 5322 3.6.5 and 3.6.8).
bool IsUnstructuredHeaderName(std::string_view name);
// A name the program may set: not empty, and no CR, LF, colon, blank, TAB or other
// control byte, any of which would let the name write a second header line.
bool IsValidHeaderName(std::string_view name);

// The most octets a line of mail may hold before its CR LF (RFC 5322 2.1.1); strict
// servers refuse a message with a longer one. A header line written longer than this is
// folded before a blank or TAB; where that is not enough, an unstructured value is
// written as encoded words, and an address field's long display names too
// (AppendLineTo). Any other field may still give a longer line: FitsMailLines tells.
constexpr size_t kMaxMailLineOctets = 998;

// The most of a header block that is read from a file. A stored message whose header
// never ends is read this far, not to its end.
constexpr size_t kMaxHeaderBlockBytes = 1024 * 1024;

// Name and value around the first colon, each trimmed of blanks, TABs, CRs and LFs.
// A line without a colon clears the last-error text and answers false.
bool SplitHeaderLine(std::string_view line, std::string &name, std::string &value);

// Every line feed followed by a TAB or blank, with that character, becomes one blank,
// until no such pair is left.
std::string UnfoldHeaderValue(std::string_view text);

// Where a part's header block ends: at whichever of "\n\n" and "\r\n\r\n" comes first,
// or at once when the text starts with its empty line (a part without fields).
// If neither occurs, everything counts as header and the body is empty.
struct HeaderBlockBounds
{
    size_t headerEnd;  // length of the header block
    size_t bodyStart;  // first character of the body
    bool hasBody;      // false when no separator was found
};
HeaderBlockBounds FindHeaderBlockEnd(std::string_view text);

class CMimeHeaderField
{
public:
    CMimeHeaderField(std::string name, std::string_view value);

    const std::string &GetName() const { return m_name; }
    // The stored value, as it is written out.
    const std::string &GetStoredValue() const { return m_value; }

    // The program's way in: CRs are dropped, a line feed that does not start a folded
    // line with text on it becomes a blank, and encodable fields are encoded.
    void SetValue(std::string_view text);
    // A parsed continuation ("\n", its first white-space character, the line) is kept raw.
    void AppendContinuation(std::string_view text);
    std::string GetDecodedValue() const;
    // "name: stored value\n", folded where a line would be longer than kMaxMailLineOctets
    // (see there).
    std::string ToLine() const;
    void AppendLineTo(std::string &out) const;
    // Every line that AppendLineTo writes holds at most kMaxMailLineOctets octets.
    bool FitsMailLines() const;

private:
    // Folds the field's lines from start on in out, written too long, as far as it can.
    void FoldLongLinesOfValue(std::string &out, size_t start) const;

    std::string m_name;
    std::string m_value;
};

class CMimeHeader
{
public:
    using Fields = std::vector<CMimeHeaderField>;
    using Callback = std::function<void(const std::string &name, const std::string &decodedValue)>;

    void Clear()
    {
        m_fields.clear();
        ++m_changes;
    }
    // Clears the list and reads the header block of a part or message text.
    bool Parse(std::string_view text);
    // The non-empty lines of the header block, each without its line end (LF or CR LF).
    static std::vector<std::string_view> SplitText(std::string_view text);
    bool ParseLines(const std::vector<std::string_view> &lines);

    Fields::iterator FindFirst(std::string_view name);
    Fields::const_iterator FindFirst(std::string_view name) const;
    // The last field of that name, or end().
    Fields::iterator FindLast(std::string_view name);
    bool HasHeader(std::string_view name) const;
    // Looks up the earliest field with this name and decodes its value; "" if it is
    // absent.
    bool GetHeader(std::string_view name, std::string &out) const;
    std::string GetHeader(std::string_view name) const;
    // Setting "" deletes the earliest field with this name. Any other value replaces that
    // field's value, or is added as a new field at the end when there is none yet. A name
    // that is not valid (IsValidHeaderName) is refused with a value: false, the last-error
    // text set and the list unchanged.
    bool SetHeader(std::string_view name, std::string_view value);
    bool ToString(std::string &out) const;
    // Calls back with every field of a snapshot, so the callback may change this list.
    // A CException thrown by the callback becomes the last-error text and the answer is
    // false; other exceptions pass through.
    bool ForEach(const Callback &callback) const;
    // Adds every field of source, other than Content- fields, whose name is missing here.
    bool CopyMissingFrom(const CMimeHeader &source);
    // Removes every field but the Content- ones, in one pass.
    void RemoveNonContentFields();
    // For a part that takes the place of the container around it: the container's fields
    // other than Content- ones come first, in their order, and this list's fields follow,
    // less those (other than Content- ones) whose names the container's list holds.
    void TakeFieldsOfContainer(const CMimeHeader &container);
    // The field at that position gets the value (encoded as SetHeader would); an empty
    // value removes it. False when there is no field at that position.
    bool SetValueAt(size_t index, std::string_view value);

    const Fields &GetFields() const { return m_fields; }
    // Grows with every change of the list, and with every hand-out of a field that may be
    // changed through it (the non-const look-ups): equal counts mean an unchanged list.
    uint64_t GetChangeCount() const { return m_changes; }
    Fields::iterator end() { return m_fields.end(); }
    Fields::const_iterator end() const { return m_fields.end(); }

    // Header-block files. All four answer false with a last-error text; none throws.
    // Loading reads at most kMaxHeaderBlockBytes. Saving replaces the file in one step:
    // a symbolic link at the path is replaced, never written through. Rewriting gives
    // this header block with the source file's body, as a file or as text with line
    // feeds alone.
    bool LoadFromFile(std::string_view path);
    bool SaveToFile(std::string_view path) const;
    bool RewriteMessageFile(std::string_view sourcePath, std::string_view targetPath) const;
    bool RewriteMessageText(std::string_view sourcePath, std::string &text) const;
    // The same two for a message text already in memory, with line feeds alone (as
    // ReadMessageFileText gives it), so that a file read once serves both.
    bool LoadFromText(std::string_view text);
    void RewriteText(std::string_view source, std::string &text) const;

private:
    Fields m_fields;
    uint64_t m_changes = 0;
};
