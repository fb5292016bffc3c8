// CMimeMessage: an e-mail message held in memory. It owns the part tree (a single root),
// knows the path of the file it came from or goes to, and keeps a list of the parts that
// are attachments. Loading and saving use ".eml" files (the root written out as text with
// CR LF line ends). Header fields are read and set on the root. Attaching or detaching a
// file reshapes the tree as needed so it stays normalised (a root that is a multipart
// never holds just one child).
//
// A message read from a file (or given its text to keep) and not changed since writes back
// the text it was read from, whatever shape reading gave its tree: a multipart root with
// one child reduced to that child, nested containers flattened, texts joined or moved.
// Any change to any part of the tree (a field, a body, a child added, removed or moved,
// another root) ends that, and the tree is written as it then stands.
//
// Only the thread that created or loaded a message object may use it; to move a message
// to another thread or process, write it to a file.
#pragma once

#include "Quillora/Shared/Mime/MimeEntity.h"

#include <string>
#include <string_view>
#include <vector>

class CMimeMessage
{
public:
    // An empty text/plain root.
    CMimeMessage();
    // Copies are deep, made through the text form.
    CMimeMessage(const CMimeMessage &other);
    CMimeMessage &operator=(const CMimeMessage &other);
    ~CMimeMessage();

    std::string ToString() const;
    // Reads the text into a new tree, which is written as it stands (the text is not kept).
    void Parse(std::string_view text);
    // The same for a text that the message keeps: the parts' bodies refer to it instead
    // of holding copies of their own, until they are changed, and while nothing changes
    // the message writes this text back.
    void ParseOwnedText(std::string text);
    // The path becomes the given one, also on failure. False when the file cannot be read
    // or is empty; the message then keeps its old content.
    bool LoadFromFile(std::string_view path);
    // The bytes that SaveToFile writes (line ends CR LF), made in one pass over the
    // parts; "" when there is no root.
    std::string ToFileBytes() const;
    // Replaces the file in one step. False (last error set) when there is no root or the
    // file cannot be created; a failure while writing throws CVekException.
    bool SaveToFile(std::string_view path);
    const std::string &GetPath() const { return m_path; }

    CMimeEntityPtr GetRoot() const { return m_root; }
    void SetRoot(const CMimeEntityPtr &part) { m_root = part; }
    // The new root first takes over the old root's fields it lacks (not Content- ones).
    void ReplaceRoot(const CMimeEntityPtr &part);
    // A multipart root left with one child gives way to it; the child takes the root's
    // fields other than Content- ones in front of its own (CMimeHeader::TakeFieldsOfContainer).
    void Normalize();
    // For a message about to leave: every part whose body has a line longer than a line of
    // mail may be (kMaxMailLineOctets) gets a transfer encoding of short lines, its
    // content unchanged (CMimeEntity::EncodeBodyInShortLines); every other part stays
    // byte for byte. Containers are walked, never re-encoded. How many parts changed.
    int EncodeLongLineParts();
    // Depth-first in child order; the pictures inside a related container are not listed.
    static void CollectAttachments(const CMimeEntityPtr &part, std::vector<CMimeEntityPtr> &list);
    // The part itself, else its first matching direct child, else the first match inside
    // its multipart children in order; empty when none.
    static CMimeEntityPtr FindPart(const CMimeEntityPtr &part, std::string_view type, std::string_view subtype,
                                   bool includeAttachments);

    std::string GetHeader(std::string_view name) const;
    void SetHeader(std::string_view name, std::string_view value);
    void RemoveHeader(std::string_view name);
    std::string GetHeaderText() const;
    std::string GetFrom() const { return GetHeader("From"); }
    void SetFrom(std::string_view value) { SetHeader("From", value); }
    std::string GetTo() const { return GetHeader("To"); }
    void SetTo(std::string_view value) { SetHeader("To", value); }
    std::string GetCC() const { return GetHeader("CC"); }
    void SetCC(std::string_view value) { SetHeader("CC", value); }
    std::string GetReplyTo() const { return GetHeader("Reply-To"); }
    void SetReplyTo(std::string_view value) { SetHeader("Reply-To", value); }
    std::string GetSubject() const { return GetHeader("Subject"); }
    void SetSubject(std::string_view value) { SetHeader("Subject", value); }
    std::string GetDate() const { return GetHeader("Date"); }
    // The bare address of the first address of the field; "(none)" when empty.
    std::string GetFromEmail() const;
    std::string GetToEmail() const;
    std::string GetFromName() const;
    std::string GetToName() const;

    size_t GetAttachmentCount() const { return m_attachments.size(); }
    CMimeEntityPtr GetAttachment(size_t index) const;
    std::string GetAttachmentFileName(size_t index) const;
    // Reads the file into a new attachment of the first multipart/mixed part (made the
    // root when there is none). A file that cannot be read throws; nothing changes then.
    void AddAttachment(std::string_view filePath);
    void RemoveAttachment(size_t index);

    // Message text and pictures (MessageBody.cpp). The body is the first text/html part's
    // decoded text, else the first text/plain part's; setting it reshapes the tree: plain
    // text is one text part, HTML an alternative, pictures a related container,
    // attachments a mixed container.
    std::string GetBody() const;
    std::string GetPlainText() const;
    bool IsPlainText() const;
    bool IsRootOfType(std::string_view type, std::string_view subtype) const;
    void SetBody(std::string_view text, bool isHtml);
    void AppendToBody(std::string_view text, bool isHtml);
    void PrependToBody(std::string_view text, bool isHtml);
    bool ConvertToPlainText();
    // Adds the file as a picture of the related container and returns its content
    // identifier; a file that cannot be read throws and nothing changes.
    std::string EmbedImage(std::string_view filePath, std::string_view contentType);
    // Writes the picture into the folder under its own file name (made safe and unique
    // there) and returns the path. Throws "Image not found." / "Unable to save the image.".
    std::string SaveEmbeddedImage(std::string_view contentId, std::string_view folder) const;
    CMimeEntityPtr FindEmbeddedPart(std::string_view contentId) const;
    CMimeEntityPtr CreateRelatedPart();

protected:
    std::string m_path;
    CMimeEntityPtr m_root;
    std::vector<CMimeEntityPtr> m_attachments;

private:
    void ParseTree(std::string_view text);
    // Notes the tree as ParseOwnedText left it.
    void KeepReadForm(SharedMessageText text);
    // True while the tree is the one read from the kept text; the first check that finds
    // a change lets the text go.
    bool IsAsRead() const;
    // The text form: the kept text while the tree is as read, else what the tree writes.
    void WriteTree(TextSink &sink) const;

    // The length of the text last parsed: writing a loaded message reserves it at once
    // instead of growing a string of megabytes step by step.
    size_t m_textSizeHint = 0;

    // One part of the tree as reading left it, in depth-first order; the pointer keeps the
    // part alive, so a part made later can never pass for it.
    struct ReadPart
    {
        CMimeEntityPtr part;
        uint64_t changes;
        size_t children;
    };
    mutable SharedMessageText m_readText;
    mutable std::vector<ReadPart> m_readParts;
};
