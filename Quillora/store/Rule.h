// CRule: an in-memory copy of a single autoresponder rule and all of its parts: the row
// settings (Rules.h), its lists of words and of addresses, its parse fields and its five
// stored messages. The rules engine loads rules to apply them; the rule dialogs work on a
// copy and save it back.
//
// LoadFrom reads the row and its companion files (a missing file is an empty list or
// message) and compiles the patterns of every list whose regex switch is on; a pattern
// that does not compile does not stop the load, it is kept in GetPatternError so that the
// caller can report the rule. SaveTo always writes the name and the enabled switch; the
// condition part (columns, word lists, From and To lists, parse fields) is written only
// when `conditions` is set, and the action part (columns, forward-to and send-to lists,
// messages) only when `actions` is set. Lists and parse fields are written in place
// (RowsInPlace.h).
//
// A CRule is not shared between threads.
#pragma once

#include "Quillora/store/ParseFields.h"
#include "Quillora/store/RuleLists.h"
#include "Quillora/store/Rules.h"
#include "Quillora/store/StoredMessage.h"

#include <string>

inline constexpr const char* kNewRuleName = "Enter a rule name here";

// A plain member with its getter and setter.
#define QUILLORA_RULE_VALUE(type, name, initial)                 \
public:                                                          \
    const type& Get##name() const { return m_##name; }           \
    void Set##name(const type& value) { m_##name = value; }      \
                                                                 \
private:                                                         \
    type m_##name = initial;
// A plain member that changes only through loading and assignment.
#define QUILLORA_RULE_LOADED(type, name, initial)                \
public:                                                          \
    const type& Get##name() const { return m_##name; }           \
                                                                 \
private:                                                         \
    type m_##name = initial;

class CRule {
public:
    CRule() = default;
    CRule(const CRule& other) = default;
    CRule& operator=(const CRule& other) = default;
    ~CRule() = default;

    // Member by member.
    bool operator==(const CRule& other) const = default;

    std::string& GetName() { return m_Name; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

    CStringArray& GetSubjectWords() { return m_SubjectWords; }
    CStringArray& GetBodyWords() { return m_BodyWords; }
    CAddressesInMem& GetFromAddresses() { return m_FromAddresses; }
    CAddressesInMem& GetToAddresses() { return m_ToAddresses; }
    CAddressesInMem& GetForwardAddresses() { return m_ForwardAddresses; }
    CAddressesInMem& GetSendAddresses() { return m_SendAddresses; }
    CMessageInMem& GetReplyMessage() { return m_ReplyMessage; }
    CMessageInMem& GetInvalidFormatReply() { return m_InvalidFormatReply; }
    CMessageInMem& GetFooter() { return m_Footer; }
    CMessageInMem& GetHeader() { return m_Header; }
    CMessageInMem& GetSendMessageTemplate() { return m_SendMessageTemplate; }
    CParseFieldList& GetParseFields() { return m_ParseFields; }

    // The switches kept with the lists.
    int GetFromCondition() const { return m_FromAddresses.Switch; }
    void SetFromCondition(int value) { m_FromAddresses.Switch = value; }
    int GetToCondition() const { return m_ToAddresses.Switch; }
    void SetToCondition(int value) { m_ToAddresses.Switch = value; }
    int GetForward() const { return m_ForwardAddresses.Switch; }
    void SetForward(int value) { m_ForwardAddresses.Switch = value; }
    int GetSignForwardedMessage() const { return m_SendAddresses.Switch; }
    void SetSignForwardedMessage(int value) { m_SendAddresses.Switch = value; }

    // Reloads all members from the row and from the files that go with it.
    void LoadFrom(CRuleRecord& row);
    void SaveTo(bool conditions, bool actions, CRuleRecord& row);
    void SaveAllTo(CRuleRecord& row) { SaveTo(true, true, row); }

    // The error of the first list pattern that did not compile at the last load; empty
    // when every pattern compiled.
    const std::string& GetPatternError() const { return m_patternError; }
    // The compiled pattern of a subject or body word, for rules whose words are regular
    // expressions; compiled once (at the load) and reused. The index is the caller's to
    // keep in range.
    const CRulePattern& GetSubjectPattern(int index) const
    {
        return m_subjectPatterns.At(m_SubjectWords, static_cast<size_t>(index));
    }
    const CRulePattern& GetBodyPattern(int index) const { return m_bodyPatterns.At(m_BodyWords, static_cast<size_t>(index)); }

private:
    std::string m_Name = kNewRuleName;
    CAddressesInMem m_FromAddresses;
    CAddressesInMem m_ToAddresses;
    CAddressesInMem m_ForwardAddresses;
    CStringArray m_SubjectWords;
    CStringArray m_BodyWords;
    CMessageInMem m_InvalidFormatReply;
    CMessageInMem m_ReplyMessage;
    CMessageInMem m_Footer;
    CMessageInMem m_Header;
    CMessageInMem m_SendMessageTemplate;
    CAddressesInMem m_SendAddresses;
    CParseFieldList m_ParseFields;
    std::string m_patternError;
    CPatternCache m_subjectPatterns;
    CPatternCache m_bodyPatterns;

    QUILLORA_RULE_VALUE(int, Enabled, 1)
    QUILLORA_RULE_VALUE(int, SubjectCondition, 0)
    QUILLORA_RULE_VALUE(int, BodyCondition, 0)
    QUILLORA_RULE_VALUE(int, StopProcessing, 0)
    QUILLORA_RULE_VALUE(int, AddSenderToProspects, 0)
    QUILLORA_RULE_VALUE(int, RemoveSenderFromProspects, 0)
    QUILLORA_RULE_LOADED(int, RemoveFromServer, 0)
    QUILLORA_RULE_VALUE(int, BodyAllWords, 0)
    QUILLORA_RULE_VALUE(int, BodyOnlyWords, 0)
    QUILLORA_RULE_VALUE(int, BodyUseRegex, 0)
    QUILLORA_RULE_VALUE(int, SubjectAllWords, 0)
    QUILLORA_RULE_VALUE(int, SubjectOnlyWords, 0)
    QUILLORA_RULE_VALUE(int, SubjectUseRegex, 0)
    QUILLORA_RULE_VALUE(int, FromActiveProspect, 0)
    QUILLORA_RULE_VALUE(int, FromInactiveProspect, 0)
    QUILLORA_RULE_VALUE(int, FromUseRegex, 0)
    QUILLORA_RULE_VALUE(int, ToActiveProspect, 0)
    QUILLORA_RULE_VALUE(int, ToInactiveProspect, 0)
    QUILLORA_RULE_VALUE(int, ToUseRegex, 0)
    QUILLORA_RULE_LOADED(int, ForwardToActiveProspects, 0)
    QUILLORA_RULE_LOADED(int, ForwardToInactiveProspects, 0)
    QUILLORA_RULE_VALUE(std::string, OverrideFromText, {})
    QUILLORA_RULE_VALUE(int, OverrideFrom, 0)
    QUILLORA_RULE_VALUE(std::string, OverrideReplyToText, {})
    QUILLORA_RULE_VALUE(int, OverrideReplyTo, 0)
    QUILLORA_RULE_VALUE(std::string, OverrideToText, {})
    QUILLORA_RULE_VALUE(int, OverrideTo, 0)
    QUILLORA_RULE_VALUE(int, ConvertToPlainText, 0)
    QUILLORA_RULE_VALUE(int, StripAttachments, 0)
    QUILLORA_RULE_VALUE(int, TrimForWireless, 0)
    QUILLORA_RULE_VALUE(int, OverrideReturnPath, 0)
    QUILLORA_RULE_VALUE(std::string, ReturnPath, {})
    QUILLORA_RULE_VALUE(int, Reply, 0)
    QUILLORA_RULE_LOADED(int, AddToDigest, 0)
    QUILLORA_RULE_LOADED(int, ChangeSenderState, 0)
    QUILLORA_RULE_LOADED(int, NewSenderState, 0)
    QUILLORA_RULE_LOADED(int, ReplyToSignedCondition, 0)
    QUILLORA_RULE_VALUE(int, AddFooter, 0)
    QUILLORA_RULE_VALUE(int, AddHeader, 0)
    QUILLORA_RULE_VALUE(int, SendMessage, 0)
    QUILLORA_RULE_LOADED(int, SendToActiveProspects, 0)
    QUILLORA_RULE_LOADED(int, SendToInactiveProspects, 0)
    QUILLORA_RULE_VALUE(int, OverrideSubject, 0)
    QUILLORA_RULE_VALUE(std::string, SubjectTemplate, {})
    QUILLORA_RULE_LOADED(int, SignedMessageCondition, 0)
    QUILLORA_RULE_LOADED(std::string, NextRuleName, {})
    QUILLORA_RULE_VALUE(int, RemoveFromOtherList, 0)
    QUILLORA_RULE_VALUE(std::string, OtherListGuid, {})
    QUILLORA_RULE_VALUE(int, BlockSender, 0)
    QUILLORA_RULE_LOADED(int, BlockedSenderCondition, 0)

    void LoadSwitches(CRuleRecord& row);
    void LoadActions(CRuleRecord& row);
    void SaveActions(CRuleRecord& row);
    void SaveConditions(CRuleRecord& row);
    void CheckPatterns();
};

#undef QUILLORA_RULE_VALUE
#undef QUILLORA_RULE_LOADED
