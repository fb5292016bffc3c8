// Messages: text form, message files, root fields and attachments.
#include "Quillora/Shared/Mime/MimeMessage.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeMultipartMixed.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/Shared/Mime/MimeParser.h"
#include "Quillora/Shared/Mime/MimeText.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

// The line numbers that name these checks in the program's internal-error texts.
constexpr int kEmptyPartLine = 830;
constexpr int kGetAttachmentLine = 856;
constexpr int kAttachmentFileNameLine = 958;
constexpr int kNotDirectChildLine = 993;
constexpr int kNoMixedContainerLine = 999;
constexpr int kRemoveAttachmentLine = 1005;

bool Matches(const CMimeEntity &part, std::string_view type, std::string_view subtype, bool includeAttachments)
{
    return Platform::EqualsNoCase(part.GetContentType(), type) &&
           Platform::EqualsNoCase(part.GetContentSubtype(), subtype) && (includeAttachments || !part.IsAttachment());
}

// Null when nothing matches, because the cast of an empty handle gives null. The pointer is
// borrowed: the tree keeps the container alive, so use it only while that part stays in the tree.
CMimeMultipart *FindMixedContainer(const CMimeEntityPtr &root)
{
    const CMimeEntityPtr found = CMimeMessage::FindPart(root, "multipart", "mixed", false);
    return dynamic_cast<CMimeMultipart *>(found.Get());
}

// Empty child slots count as 0, so a walk can record and compare them without dereferencing them.
uint64_t ChangesOf(const CMimeEntityPtr &part)
{
    return part.IsEmpty() ? 0 : part->GetChangeCount();
}

// Calls visit (part, number of children) for the part and every part below it, depth
// first in child order, while visit answers true; false when it stopped the walk.
template <class Visit>
bool WalkInOrder(const CMimeEntityPtr &part, const Visit &visit)
{
    const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get());
    // The part is visited before its children, so a visitor can reject a changed child count
    // before the walk goes down into the list.
    if (!visit(part, multipart == nullptr ? size_t{0} : multipart->GetPartCount()))
        return false;
    if (multipart != nullptr)
        for (const auto &child : multipart->GetParts())
            if (!WalkInOrder(child, visit))
                return false;
    return true;
}

} // namespace

CMimeMessage::CMimeMessage() : m_root(new CMimeText)
{
}

CMimeMessage::CMimeMessage(const CMimeMessage &other) : m_path(other.m_path)
{
    // An unchanged source gives its kept text here, so the copy starts from exactly the same text,
    // with parts of its own.
    ParseOwnedText(other.ToString());
}

CMimeMessage &CMimeMessage::operator=(const CMimeMessage &other)
{
    if (this == &other)
        return *this;
    ParseOwnedText(other.ToString());
    m_path = other.m_path;
    return *this;
}

CMimeMessage::~CMimeMessage() = default;

std::string CMimeMessage::ToString() const
{
    std::string text;
    if (m_root.IsEmpty())
        return text;
    if (IsAsRead())
        return *m_readText;
    // Reserves a sixteenth more than the parsed length, to leave room for moderate growth:
    // 1,600,000 characters parsed reserve 1,700,000.
    text.reserve(m_textSizeHint + m_textSizeHint / 16);
    TextSink sink(text);
    m_root->WriteText(sink);
    return text;
}

// The root must not be empty; both callers, ToFileBytes and SaveToFile, test that first.
void CMimeMessage::WriteTree(TextSink &sink) const
{
    if (IsAsRead())
        sink.Append(*m_readText);
    else
        m_root->WriteText(sink);
}

void CMimeMessage::ParseTree(std::string_view text)
{
    m_attachments.clear();
    m_textSizeHint = text.size();
    m_root = ParseMimePart(text);
    // Must come before the attachments are collected: it may put another part at the root, and the
    // list has to describe the final tree.
    Normalize();
    CollectAttachments(m_root, m_attachments);
}

void CMimeMessage::Parse(std::string_view text)
{
    ParseTree(text);
    // The record belongs to the former tree. Holding on to it would keep that tree's parts and
    // text in memory until the next IsAsRead.
    m_readText.reset();
    m_readParts.clear();
}

void CMimeMessage::ParseOwnedText(std::string text)
{
    // From here on only the shared string may be used, since the argument has been moved from. It
    // is const because the parts' bodies refer into it, and shared because it must last as long as
    // they do.
    const SharedMessageText shared = std::make_shared<const std::string>(std::move(text));
    MessageTextScope scope(shared);
    ParseTree(*shared);
    // Recorded only after ParseTree has finished: normalising may itself change fields and move
    // parts, and those changes must count as part of reading, not as later edits.
    KeepReadForm(shared);
}

void CMimeMessage::KeepReadForm(SharedMessageText text)
{
    m_readParts.clear();
    WalkInOrder(m_root, [this](const CMimeEntityPtr &part, size_t children) {
        m_readParts.push_back(ReadPart{part, ChangesOf(part), children});
        return true;
    });
    m_readText = std::move(text);
}

// Walks the current tree in step with the recorded one and compares identity, change count and
// number of children. With a root and children A and B recorded as (root, 2), (A, 0), (B, 0),
// removing B stops the walk at the root, and swapping the two stops it at the second entry.
// Although const, it drops the record on a mismatch.
bool CMimeMessage::IsAsRead() const
{
    if (!m_readText)
        return false;
    size_t next = 0;
    const bool walked = WalkInOrder(m_root, [&](const CMimeEntityPtr &part, size_t children) {
        // The tree has more parts than were recorded; this also keeps the index below in range.
        if (next == m_readParts.size())
            return false;
        const ReadPart &read = m_readParts[next++];
        return read.part.Get() == part.Get() && read.changes == ChangesOf(part) && read.children == children;
    });
    if (walked && next == m_readParts.size())
        return true;
    // A change is never undone: the text will not be written again.
    m_readText.reset();
    m_readParts.clear();
    return false;
}

bool CMimeMessage::LoadFromFile(std::string_view path)
{
    m_path.assign(path);
    std::string text;
    if (!ReadMessageFileText(path, text)) {
        SetLastErrorToReadFileError(path);
        return false;
    }
    // The old tree, attachments and kept text are still untouched at this point; only the path has
    // changed.
    if (text.empty())
        return false;
    ParseOwnedText(std::move(text));
    return true;
}

std::string CMimeMessage::ToFileBytes() const
{
    if (m_root.IsEmpty())
        return std::string();
    // The file form has a CR more per line than the parsed text: room for lines of 16
    // bytes on average, and attachments have lines of 72.
    return MessageFileBytes([this](TextSink &sink) { WriteTree(sink); }, m_textSizeHint + m_textSizeHint / 16);
}

bool CMimeMessage::SaveToFile(std::string_view path)
{
    if (m_root.IsEmpty())
        return false;
    // Taken before writing, so the new path stays even when the save fails.
    m_path.assign(path);
    // Written part by part as the tree gives its text: a large message is never held a
    // second time as one string.
    switch (WriteMessageFile(path, [this](TextSink &sink) { WriteTree(sink); })) {
    case FileWriteResult::Written:
        return true;
    case FileWriteResult::CannotCreate:
        SetLastErrorToSaveFileError(path);
        return false;
    case FileWriteResult::WriteFailed:
        break;
    }
    ThrowSaveFileError(path);
}

void CMimeMessage::ReplaceRoot(const CMimeEntityPtr &part)
{
    // A second handle to the same part, so the fields are added to the caller's part itself. They
    // must be copied before m_root is overwritten, while the old root is still reachable.
    CMimeEntityPtr newRoot = part;
    if (!m_root.IsEmpty())
        newRoot->CopyHeadersFrom(*m_root);
    m_root = newRoot;
}

void CMimeMessage::Normalize()
{
    auto *multipart = dynamic_cast<CMimeMultipart *>(m_root.Get());
    if (multipart == nullptr)
        return;
    // The container tidies its own children first, which can change how many remain, so the count
    // is read afterwards. A container with no children stays the root.
    multipart->Normalize();
    if (multipart->GetPartCount() != 1)
        return;
    // The message's own fields stay at its top, and win over a field of the same name that
    // the part brought: a part's header speaks of the part only. So a downloaded message
    // still begins with the lines the download put in front of it.
    CMimeEntityPtr only = multipart->GetPart(0);
    // For example, a container with Subject "A" and a multipart Content-Type, around a part with
    // Subject "B" and Content-Type text/plain, leaves Subject "A" followed by text/plain.
    only->GetHeaderList().TakeFieldsOfContainer(multipart->GetHeaderList());
    // The container may be destroyed by this assignment, so its fields had to be taken before; the
    // local handle keeps the child alive through it.
    m_root = only;
}

namespace {

int EncodeLongLinePartsBelow(const CMimeEntityPtr &part)
{
    if (part.IsEmpty())
        return 0;
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get())) {
        int changed = 0;
        for (const auto &child : multipart->GetParts())
            changed += EncodeLongLinePartsBelow(child);
        return changed;
    }
    // The limit itself is allowed: a longest line of 998 octets leaves the part alone, one of 999
    // has it re-encoded.
    if (part->GetLongestBodyLine() <= kMaxMailLineOctets)
        return 0;
    part.Get()->EncodeBodyInShortLines();
    return 1;
}

} // namespace

int CMimeMessage::EncodeLongLineParts()
{
    return EncodeLongLinePartsBelow(m_root);
}

// Appends to the list without clearing it, so a caller that wants a fresh list empties it first,
// as ParseTree does. An empty part throws.
void CMimeMessage::CollectAttachments(const CMimeEntityPtr &part, std::vector<CMimeEntityPtr> &list)
{
    if (part.IsEmpty())
        ThrowInternalError("mimemessage", kEmptyPartLine);
    const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get());
    if (multipart == nullptr) {
        if (part->IsAttachment())
            list.push_back(part);
        return;
    }
    // Pictures that an HTML text shows are part of the text, not attachments.
    const bool related = dynamic_cast<const CMimeMultipartRelated *>(multipart) != nullptr;
    for (const auto &child : multipart->GetParts()) {
        // Only single parts directly inside the related container are passed over. Nested
        // multiparts are still searched, so related(html, picture, mixed(text, file)) lists the
        // file if it is marked as an attachment. An empty child is let through to reach the check
        // at the top.
        if (related && dynamic_cast<const CMimeMultipart *>(child.Get()) == nullptr && !child.IsEmpty())
            continue;
        CollectAttachments(child, list);
    }
}

CMimeEntityPtr CMimeMessage::FindPart(const CMimeEntityPtr &part, std::string_view type, std::string_view subtype,
                                      bool includeAttachments)
{
    if (part.IsEmpty())
        return CMimeEntityPtr();
    if (Matches(*part, type, subtype, includeAttachments))
        return part;
    const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get());
    if (multipart == nullptr)
        return CMimeEntityPtr();
    // All direct children are tried before any is entered: in mixed(alternative(text/plain),
    // text/plain) the second child is found, not the one nested in the first.
    for (const auto &child : multipart->GetParts())
        if (!child.IsEmpty() && Matches(*child, type, subtype, includeAttachments))
            return child;
    for (const auto &child : multipart->GetParts()) {
        // Single parts were already tested above, so only containers are worth entering; empty
        // children fail the cast and are skipped too.
        if (dynamic_cast<const CMimeMultipart *>(child.Get()) == nullptr)
            continue;
        CMimeEntityPtr found = FindPart(child, type, subtype, includeAttachments);
        if (!found.IsEmpty())
            return found;
    }
    return CMimeEntityPtr();
}

std::string CMimeMessage::GetHeader(std::string_view name) const
{
    // Needs a root: the header methods use it without testing for an empty one.
    return m_root->GetHeader(name);
}

void CMimeMessage::SetHeader(std::string_view name, std::string_view value)
{
    m_root->SetHeader(name, value);
}

void CMimeMessage::RemoveHeader(std::string_view name)
{
    m_root->RemoveHeader(name);
}

std::string CMimeMessage::GetHeaderText() const
{
    return m_root->GetHeaderText();
}

std::string CMimeMessage::GetFromEmail() const
{
    // The field is cut to its first address before the bare address is taken, so a list of several
    // senders yields one.
    return GetEmailAddress(GetFirstAddress(GetFrom()));
}

std::string CMimeMessage::GetToEmail() const
{
    return GetEmailAddress(GetFirstAddress(GetTo()));
}

std::string CMimeMessage::GetFromName() const
{
    return GetDisplayName(GetFirstAddress(GetFrom()));
}

std::string CMimeMessage::GetToName() const
{
    return GetDisplayName(GetFirstAddress(GetTo()));
}

CMimeEntityPtr CMimeMessage::GetAttachment(size_t index) const
{
    if (index >= m_attachments.size())
        ThrowInternalError("mimemessage", kGetAttachmentLine);
    return m_attachments[index];
}

std::string CMimeMessage::GetAttachmentFileName(size_t index) const
{
    if (index >= m_attachments.size())
        ThrowInternalError("mimemessage", kAttachmentFileNameLine);
    return m_attachments[index]->GetDispositionFileName();
}

void CMimeMessage::AddAttachment(std::string_view filePath)
{
    CMimeEntityPtr attachment(new CMimeAttachment);
    // Loaded before the tree is touched, so an exception from here leaves the message as it was.
    static_cast<CMimeAttachment &>(*attachment.Get()).LoadFile(filePath);
    CMimeMultipart *container = FindMixedContainer(m_root);
    if (container == nullptr) {
        CMimeEntityPtr mixed(new CMimeMultipartMixed);
        // Keeps the old root alive, because ReplaceRoot overwrites m_root.
        CMimeEntityPtr oldRoot = m_root;
        ReplaceRoot(mixed);
        if (!oldRoot.IsEmpty()) {
            // Only after ReplaceRoot has copied these fields to the new root, or they would be
            // lost. The Content- fields stay, since they describe this part's own body.
            oldRoot->RemoveNonContentHeaders();
            static_cast<CMimeMultipart &>(*mixed.Get()).AddPart(oldRoot);
        }
        container = static_cast<CMimeMultipart *>(mixed.Get());
    }
    container->AddPart(attachment);
    // The same part goes into the tree and the list; RemoveAttachment relies on that when it
    // compares pointers.
    m_attachments.push_back(attachment);
}

void CMimeMessage::RemoveAttachment(size_t index)
{
    // All three checks come before the first change, so when one of them throws, both the tree and
    // the list are intact.
    if (index >= m_attachments.size())
        ThrowInternalError("mimemessage", kRemoveAttachmentLine);
    CMimeMultipart *container = FindMixedContainer(m_root);
    if (container == nullptr)
        ThrowInternalError("mimemessage", kNoMixedContainerLine);
    const CMimeEntity *wanted = m_attachments[index].Get();
    const auto &children = container->GetParts();
    // The number of children stands for "not found", as no valid position can equal it.
    size_t position = children.size();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].Get() == wanted) {
            position = i;
            break;
        }
    // Only direct children of the first mixed container can be removed; an attachment listed from
    // a deeper container ends here.
    if (position == children.size())
        ThrowInternalError("mimemessage", kNotDirectChildLine);
    container->RemovePart(position);
    m_attachments.erase(m_attachments.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the only file from mixed(text, file) leaves one child, so the text becomes the root
    // again and takes back the message's fields. The remaining list entries stay valid, as they
    // point to parts, not positions.
    Normalize();
}
