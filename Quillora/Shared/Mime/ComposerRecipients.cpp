// The recipients of composed messages and the validation result.
#include "Quillora/Shared/Mime/DataFieldPlaceholders.h"
#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/TextScanners.h"

#include "Platform/MessageBox.h"

#include <memory>

// Sorts the To text of a composed message into a kind of recipient and checks it before use.
// CreateRecipient tries the forms in turn: a leading "%" gives a predefined recipient, a leading
// "!" or "?" a set of quoted names, and other text becomes a plain address list. The Validate
// methods here put what they find into a ValidationResult, which Append extends and Confirm shows
// to the user.
void CMimeMessageComposer::ValidationResult::Append(const ValidationResult &other)
{
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
}

bool CMimeMessageComposer::ValidationResult::Confirm(wxWindow * /*window*/) const
{
    // Entries are shown in the order they were added. An error ends the check at once, while a
    // warning lets the user go on with OK; with no entries the result is true and no box appears.
    for (const Entry &entry : m_entries) {
        if (entry.isError) {
            AppMessageBox(entry.text, Platform::MB_ICONERROR);
            return false;
        }
        if (AppMessageBox(entry.text, Platform::MB_OKCANCEL | Platform::MB_ICONEXCLAMATION) != Platform::IDOK)
            return false;
    }
    return true;
}

CMimeMessageComposer::ValidationResult CMimeMessageComposer::RecipientEmailAddressList::Validate() const
{
    ValidationResult result;
    if (TrimText(m_text).empty())
        result.AddError("Please type in at least one email address into the To text box.");
    else if (!ContainsDataField(m_text) && !IsValidAddressList(m_text))
        result.AddWarning("The contents of the To text box appear to be badly formed. This may cause the SMTP "
                          "server to reject the message. ");
    return result;
}

// Null means that the text has another form; otherwise the caller owns the new object.
CMimeMessageComposer::Recipient *CMimeMessageComposer::RecipientPredefined::FromString(std::string_view text)
{
    const std::string trimmed = TrimText(text);
    if (trimmed.empty() || trimmed[0] != '%')
        return nullptr;
    return new RecipientPredefined(trimmed.substr(1));
}

CMimeMessageComposer::Recipient *CMimeMessageComposer::RecipientMailingLists::FromString(std::string_view text)
{
    int position = 0;
    // The position serves as an index only after SkipWhitespace has returned true.
    if (!SkipWhitespace(text, 0, &position) || (text[static_cast<size_t>(position)] != '!' &&
                                                text[static_cast<size_t>(position)] != '?'))
        return nullptr;
    auto recipient = std::make_unique<RecipientMailingLists>();
    recipient->m_inboxTest = text[static_cast<size_t>(position)] == '?';
    ++position;
    while (SkipWhitespace(text, position, &position)) {
        std::string name;
        int end = 0;
        // A name that cannot be parsed ends the list but keeps the names before it. A lone "!"
        // gives a recipient without names, which Validate reports as an error.
        if (!ParseQuotedString(text, position, &end, &name))
            break;
        recipient->m_names.push_back(std::move(name));
        position = end;
    }
    return recipient.release();
}

std::string CMimeMessageComposer::RecipientMailingLists::GetDisplayText() const
{
    if (m_names.empty())
        return "Click the \"To\" button to select recipients of this message...";
    return m_inboxTest ? "Inbox (as test message)." : "Prospects database(s).";
}

std::string CMimeMessageComposer::RecipientMailingLists::GetToHeader() const
{
    std::string text = m_inboxTest ? "?" : "!";
    for (const std::string &name : m_names)
        text.append("\"").append(name).append("\" ");
    return text;
}

CMimeMessageComposer::ValidationResult CMimeMessageComposer::RecipientMailingLists::Validate() const
{
    ValidationResult result;
    if (m_names.empty())
        result.AddError("Please click the \"To\" button and select the autoresponders to send the message to.");
    return result;
}

// Never returns null, as the address list takes whatever the other two forms refuse, empty text
// included. The caller owns the result.
CMimeMessageComposer::Recipient *CMimeMessageComposer::CreateRecipient(std::string_view toText)
{
    if (Recipient *predefined = RecipientPredefined::FromString(toText))
        return predefined;
    if (Recipient *lists = RecipientMailingLists::FromString(toText))
        return lists;
    return new RecipientEmailAddressList(std::string(toText));
}
