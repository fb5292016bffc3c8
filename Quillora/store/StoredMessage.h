// The messages that rules and follow-ups keep: CMessageInMem, a message held in memory
// while a rule or a follow-up series is edited or applied, and StoreMessageInTemplate,
// which writes such a message into its template file beside the tables (a rule's
// ".%u.rte", a follow-up's ".%s.fum" and the like; see CMessageTemplate).
#pragma once

#include "Quillora/messaging/Message.h"
#include "Quillora/messaging/MessageTemplate.h"

class CMessageInMem : public CMessage {
public:
    CMessageInMem() = default;
    CMessageInMem(const CMessageInMem& other) = default;
    CMessageInMem& operator=(const CMessageInMem& other) = default;

    // Replaces the content by the other message's full text, parsed again.
    void CopyFrom(const CMimeMessage& message) { Parse(message.ToString()); }

    // The same text form.
    bool operator==(const CMessageInMem& other) const { return ToString() == other.ToString(); }
};

// Copies the message into the template (by way of its complete text) and writes the
// template's file. Throws CVekException when the file cannot be written or the template
// is read-only: a rule or follow-up whose message was not stored must never look saved.
void StoreMessageInTemplate(const CMimeMessage& message, CMessageTemplate& stored);
