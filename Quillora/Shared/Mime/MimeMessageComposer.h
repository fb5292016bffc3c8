// CMimeMessageComposer: the bridge from the HTML message editor to the message library. In
// the editor, a message is an HTML page whose pictures and style sheets sit in plain
// files; the message keeps them as inline parts referred to by "cid:" addresses. The
// composer converts between the two (SetHtml embeds, ExportHtml writes the parts out as
// files), turns a message from plain text into HTML and back, reads and writes whole
// messages as well as bare text and HTML files, stores the recipient in the To header, and
// validates a message before it goes out.
//
// Recipients travel in the To text: "%name" a recipient the system decides (stored
// templates), "!" or "?" followed by quoted autoresponder names the prospects or the
// inbox of those autoresponders, anything else addresses typed by the user.
//
// A composer belongs to the thread of the editor that owns it.
#pragma once

#include "Quillora/Shared/Mime/MimeMessage.h"

#include <string>
#include <string_view>
#include <vector>

class wxWindow;

// "<HTML>\n<BODY>\n<DIV>text</DIV>\n</BODY>\n</HTML>"
std::string MakeHtmlDocument(std::string_view text);

// The type of a picture the composer embeds: by the extension of its address (gif, jpeg,
// jpg, png, bmp), else judged from the file's bytes, and only ever an "image/" type;
// "" when neither tells.
std::string GetImageMimeType(std::string_view url, std::string_view filePath);

class CMimeMessageComposer
{
public:
    class ValidationResult
    {
    public:
        struct Entry
        {
            std::string text;
            bool isError;
        };

        void AddWarning(std::string_view text) { m_entries.push_back({std::string(text), false}); }
        void AddError(std::string_view text) { m_entries.push_back({std::string(text), true}); }
        void Append(const ValidationResult &other);
        const std::vector<Entry> &GetEntries() const { return m_entries; }
        bool IsEmpty() const { return m_entries.empty(); }
        // Shows the entries in order: an error (error icon, OK) ends with false; a warning
        // asks OK or Cancel, and Cancel ends with false. True when every entry passed.
        bool Confirm(wxWindow *window) const;

    private:
        std::vector<Entry> m_entries;
    };

    class Recipient
    {
    public:
        virtual std::string GetDisplayText() const = 0;
        virtual bool IsEditable() const = 0;
        virtual std::string GetToHeader() const = 0;
        virtual ValidationResult Validate() const = 0;
        virtual ~Recipient() = default;
    };

    class RecipientEmailAddressList : public Recipient
    {
    public:
        explicit RecipientEmailAddressList(std::string text) : m_text(std::move(text)) {}
        std::string GetDisplayText() const override { return m_text; }
        bool IsEditable() const override { return true; }
        std::string GetToHeader() const override { return m_text; }
        ValidationResult Validate() const override;

    private:
        std::string m_text;
    };

    class RecipientPredefined : public Recipient
    {
    public:
        explicit RecipientPredefined(std::string name) : m_name(std::move(name)) {}
        // The trimmed text after a leading "%"; null for any other text.
        static Recipient *FromString(std::string_view text);
        std::string GetDisplayText() const override { return m_name; }
        bool IsEditable() const override { return false; }
        std::string GetToHeader() const override { return "%" + m_name; }
        ValidationResult Validate() const override { return ValidationResult(); }

    private:
        std::string m_name;
    };

    class RecipientMailingLists : public Recipient
    {
    public:
        RecipientMailingLists() = default;
        RecipientMailingLists(std::vector<std::string> names, bool inboxTest)
            : m_names(std::move(names)), m_inboxTest(inboxTest)
        {
        }
        // "!" or "?" (after white space) followed by quoted names; null for other texts.
        static Recipient *FromString(std::string_view text);
        std::string GetDisplayText() const override;
        bool IsEditable() const override { return false; }
        std::string GetToHeader() const override;
        ValidationResult Validate() const override;
        size_t GetListCount() const { return m_names.size(); }
        std::string GetListName(size_t index) const { return m_names.at(index); }
        bool IsInboxTest() const { return m_inboxTest; }

    private:
        std::vector<std::string> m_names;
        bool m_inboxTest = false;
    };

    // A new recipient for the To text, owned by the caller.
    static Recipient *CreateRecipient(std::string_view toText);

    // An empty message for an empty list of autoresponders (To text "!").
    CMimeMessageComposer();
    CMimeMessageComposer(const CMimeMessage &message, const Recipient &recipient);

    CMimeMessage &GetMessage() { return m_message; }
    const CMimeMessage &GetMessage() const { return m_message; }

    // The message "From:" with the empty HTML document as text and the recipient's To.
    void Clear();

    void SetSubject(std::string_view text) { m_message.SetSubject(text); }
    void SetFrom(std::string_view text) { m_message.SetFrom(text); }
    void SetCC(std::string_view text) { m_message.SetCC(text); }
    void SetReplyTo(std::string_view text) { m_message.SetReplyTo(text); }
    std::string GetSubject() const { return m_message.GetSubject(); }
    std::string GetFrom() const { return m_message.GetFrom(); }
    std::string GetCC() const { return m_message.GetCC(); }
    std::string GetReplyTo() const { return m_message.GetReplyTo(); }
    std::string GetBody() const { return m_message.GetBody(); }
    std::string GetPlainText() const { return m_message.GetPlainText(); }
    void SetPlainText(std::string_view text) { m_message.SetBody(text, false); }
    bool ConvertToPlainText() { return m_message.ConvertToPlainText(); }
    bool IsHtml() const { return !m_message.IsPlainText(); }

    void SetPriority(int priority);
    // 1 and 5 as they are; anything else, a missing header included, 3.
    int GetPriority() const;

    void SetRecipient(const Recipient &recipient);
    Recipient *GetRecipient() const;
    ValidationResult Validate() const;

    // Throw CVekException "Error loading the message" / "Error saving the message".
    bool Load(std::string_view path);
    bool Save(std::string_view path);
    void LoadPlainTextFile(std::string_view path);
    void SavePlainTextFile(std::string_view path);
    void LoadHtmlFile(std::string_view path);
    // The pictures go into "<name>_files" beside the file.
    void SaveHtmlFile(std::string_view path);

    // The HTML becomes the message text; every local picture and style sheet it refers
    // to (relative to the base folder, absolute, or a "file:" URL) is embedded and its
    // address replaced by "cid:". Web, "cid:" and "data:" addresses and empty ones are
    // left as they are. A picture of no known type throws the internal error naming its
    // address; what was embedded before stays, the text is not replaced.
    void SetHtml(std::string_view html, std::string_view baseFolder);
    // The message's HTML with every "cid:" picture and style sheet written into the
    // folder (under a safe, unique name) and referred to by a "file:" URL. A "cid:" that
    // names no part stays as it is. The message is not changed.
    std::string ExportHtml(std::string_view folder) const;
    void ConvertToHtml();
    bool IsBodyEmpty() const;

private:
    CMimeMessage m_message;
    std::string m_recipientText;
};
