// CMimeMultipart: the base of every multipart/* part. It keeps the ordered children, the
// boundary (in its own Content-Type value, nowhere else), produces and parses the
// multipart body, folds a nested multipart into its parent where the two kinds allow it,
// and finds children by media type. The concrete kinds (alternative, mixed, related)
// decide where parts go.
//
// Received mail is outside input, so reading is bounded: a container keeps at most
// kMaxMultipartChildren children (the rest of its text stays in the last one; a nested
// container that would take it past that is not flattened into it) and the
// parser keeps multiparts nested deeper than kMaxMultipartNesting as one opaque part.
// A body that cannot be split is kept whole and written back unchanged.
// A delimiter is found anywhere in a line, but only where no longer boundary goes on
// from it ("--b" in "--b2" is not a delimiter of "b").
#pragma once

#include "Quillora/Shared/Mime/MimeEntity.h"

#include <vector>

inline constexpr size_t kMaxMultipartChildren = 1000;
inline constexpr int kMaxMultipartNesting = 64;

class CMimeMultipart : public CMimeEntity
{
public:
    using Children = std::vector<CMimeEntityPtr>;

    // Content-Type "multipart/mixed" with a fresh boundary.
    CMimeMultipart();
    ~CMimeMultipart() override;

    bool Merge(const CMimeEntityPtr &other) override;
    void Normalize() override;
    void WriteText(TextSink &sink) const override;
    // Returns false if the body could not be split into parts; the header is kept anyway
    // and the entire body is stored as the preamble.
    bool Parse(std::string_view text) override;

    // Where a part goes is the kind's decision; false when the kind refuses the part.
    virtual bool AddPart(const CMimeEntityPtr &part) = 0;
    virtual void SetText(std::string_view text, bool isHtml) = 0;
    virtual CMimeEntityPtr CreatePart(std::string_view text);

    // "--next_part%u" with a new unique number.
    static std::string MakeBoundary();
    std::string GetBoundary() const;
    void SetBoundary(std::string_view boundary);

    size_t GetPartCount() const { return m_children.size(); }
    CMimeEntityPtr GetPart(size_t index) const { return m_children[index]; }
    const Children &GetParts() const { return m_children; }
    bool AppendPart(const CMimeEntityPtr &part);
    // Puts a part back where it was taken from.
    void InsertPart(size_t index, const CMimeEntityPtr &part);
    void RemovePart(size_t index);
    void RemoveAllParts();
    void MovePartToFront(size_t index);
    // Index of the first direct child of that type and subtype (attachments skipped
    // unless asked for); -1 when none.
    int FindPart(std::string_view type, std::string_view subtype, bool includeAttachments = false,
                 CMimeMultipart **container = nullptr) const;
    bool CanMerge(const CMimeMultipart &other) const;
    static bool IsBodyTextPart(const CMimeEntityPtr &part);
    // Content-Type "own-type/own-subtype;\n\ttype=\"type/subtype\"" with the old boundary.
    void SetTypeParameter(std::string_view type, std::string_view subtype);

    // Helpers of the kinds' rules.
    bool MoveBodyTextPartsTo(CMimeMultipart &alternative);
    void MoveAttachmentsToEnd();
    void MoveHtmlPartLast();
    void RemoveUnreferencedAttachments();
    static bool IsReferencedBy(std::string_view identifier, const CMimeEntityPtr &part);

protected:
    // Normalizes every child.
    void NormalizeChildren();

private:
    struct Range
    {
        size_t begin;
        size_t end;
    };
    bool SplitChildRanges(std::string_view text, std::string_view delimiter, size_t preambleEnd,
                          std::vector<Range> &ranges) const;
    void KeepUnsplitBody(std::string_view text, const HeaderBlockBounds &bounds);

    Children m_children;
    // Set when a parsed body could not be split: it is then written back as it came.
    bool m_unsplit = false;
};

// The nesting level of the multipart being parsed on this thread; the parser reads it.
int CurrentMultipartNesting();
