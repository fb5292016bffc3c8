// The rules of an autoresponder: the table "%u.RUL" (CRules) and its row CRuleRecord.
//
// One row is one rule: its number (column 1, a counter given on append that names the
// rule's companion files), enabled switch, name, condition switches and action settings;
// 59 columns, every one but the first a text column with an empty default. Flag columns
// read 1 only for the stored number 1 and their setters store 0 or 1; the int columns read
// the stored number, and only columns 42 (sign the forwarded copy) and 52 (new sender
// state) store a value other than 0 or 1.
//
// The longer parts of a rule live in companion files named by the rules file's path, a
// dot, the rule's number and an extension: tables ".rpf" parse fields, ".suw" subject and
// ".bow" body words, ".fra" From, ".toa" To, ".foa" forward-to and ".sma" send-to
// addresses; message files ".rte" reply, ".mts" send-message, ".ftr" footer, ".hdr"
// header and ".wfr" the second reply. A missing file reads as an empty list or message;
// a table left without rows is removed when it is closed.
//
// Every operation holds the table mutex for its run; the companion tables and message
// files take it again on the same thread.
#pragma once

#include "Quillora/store/ParseFields.h"
#include "Quillora/store/RuleLists.h"
#include "Quillora/store/StoredMessage.h"
#include "Quillora/store/TypedTable.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr const char* kRulesFileExtension = "RUL";
inline constexpr const char* kOriginalSubjectField = "Original-Subject";

// Columns read as flags (1 for the stored number 1, else 0), written as 0 or 1.
#define QUILLORA_RULE_FLAG(name, column)                           \
    int Get##name() { return GetInt(column) == 1 ? 1 : 0; }        \
    void Set##name(int value) { SetInt(column, value != 0 ? 1 : 0); }
// Columns read as numbers and written as 0 or 1.
#define QUILLORA_RULE_SWITCH(name, column)                         \
    int Get##name() { return GetInt(column); }                     \
    void Set##name(int value) { SetInt(column, value != 0 ? 1 : 0); }
// Columns read and written as numbers.
#define QUILLORA_RULE_NUMBER(name, column)                         \
    int Get##name() { return GetInt(column); }                     \
    void Set##name(int value) { SetInt(column, value); }
#define QUILLORA_RULE_TEXT(name, column)                           \
    std::string Get##name() { return GetString(column); }          \
    void Set##name(const std::string& text) { SetString(column, text); }

class CRuleRecord : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();
    static const CSTableColumnDef* GetSchema() { return GetColumns(); }
    static constexpr int GetFromOverrideWidth() { return 128; }
    static constexpr int GetReplyToOverrideWidth() { return 128; }
    static constexpr int GetToOverrideWidth() { return 128; }

    uint32_t GetRuleId();
    QUILLORA_RULE_FLAG(Enabled, 2)
    QUILLORA_RULE_TEXT(Name, 3)
    QUILLORA_RULE_FLAG(RemoveSenderFromProspects, 4)
    QUILLORA_RULE_FLAG(AddSenderToProspects, 5)
    QUILLORA_RULE_FLAG(StopProcessing, 6)
    QUILLORA_RULE_FLAG(RemoveFromServer, 7)
    QUILLORA_RULE_FLAG(BodyCondition, 8)
    QUILLORA_RULE_FLAG(SubjectCondition, 9)
    QUILLORA_RULE_FLAG(ToCondition, 10)
    QUILLORA_RULE_FLAG(FromCondition, 11)
    QUILLORA_RULE_FLAG(Forward, 12)
    QUILLORA_RULE_FLAG(Reply, 13)
    QUILLORA_RULE_FLAG(SubjectAllWords, 14)
    QUILLORA_RULE_FLAG(SubjectOnlyWords, 15)
    QUILLORA_RULE_FLAG(BodyAllWords, 16)
    QUILLORA_RULE_FLAG(BodyOnlyWords, 17)
    QUILLORA_RULE_FLAG(FromActiveProspect, 18)
    QUILLORA_RULE_FLAG(FromInactiveProspect, 19)
    QUILLORA_RULE_FLAG(ToActiveProspect, 20)
    QUILLORA_RULE_FLAG(ToInactiveProspect, 21)
    QUILLORA_RULE_FLAG(ForwardToActiveProspects, 22)
    QUILLORA_RULE_FLAG(ForwardToInactiveProspects, 23)
    QUILLORA_RULE_TEXT(FromOverride, 24)
    QUILLORA_RULE_FLAG(OverrideFrom, 25)
    QUILLORA_RULE_TEXT(ReplyToOverride, 26)
    QUILLORA_RULE_FLAG(OverrideReplyTo, 27)
    QUILLORA_RULE_TEXT(ToOverride, 28)
    QUILLORA_RULE_FLAG(OverrideTo, 29)
    QUILLORA_RULE_FLAG(AddToDigest, 30)
    QUILLORA_RULE_SWITCH(ChangeSenderState, 31)
    QUILLORA_RULE_SWITCH(ReplyToSignedCondition, 33)
    QUILLORA_RULE_SWITCH(ConvertToPlainText, 34)
    QUILLORA_RULE_SWITCH(StripAttachments, 35)
    QUILLORA_RULE_SWITCH(TrimForWireless, 36)
    QUILLORA_RULE_SWITCH(AddFooter, 37)
    QUILLORA_RULE_SWITCH(AddHeader, 38)
    QUILLORA_RULE_SWITCH(SendMessage, 39)
    QUILLORA_RULE_SWITCH(SendToActiveProspects, 40)
    QUILLORA_RULE_SWITCH(SendToInactiveProspects, 41)
    QUILLORA_RULE_NUMBER(SignMessage, 42)
    QUILLORA_RULE_SWITCH(SignedCondition, 43)
    QUILLORA_RULE_SWITCH(SubjectRegex, 44)
    QUILLORA_RULE_SWITCH(BodyRegex, 45)
    QUILLORA_RULE_SWITCH(ToRegex, 46)
    QUILLORA_RULE_SWITCH(FromRegex, 47)
    QUILLORA_RULE_SWITCH(OverrideSubject, 48)
    QUILLORA_RULE_TEXT(SubjectTemplate, 51)
    QUILLORA_RULE_NUMBER(NewSenderState, 52)
    QUILLORA_RULE_SWITCH(OverrideReturnPath, 53)
    QUILLORA_RULE_TEXT(ReturnPath, 54)
    QUILLORA_RULE_TEXT(NextRuleName, 55)
    QUILLORA_RULE_SWITCH(OptOutElsewhere, 56)
    QUILLORA_RULE_TEXT(OptOutListGuid, 57)
    QUILLORA_RULE_SWITCH(AddSenderToBlocked, 58)
    QUILLORA_RULE_SWITCH(BlockedSenderCondition, 59)

    // The values of a new rule: enabled, empty name, every switch of the conditions and
    // actions 0, the forward texts empty, the subject template "$(Original-Subject)".
    // The number, the To override (28, 29) and the reserved columns stay as they are.
    void Reset();

    // The path of a companion file: the rules file's path, ".", the number, ".", extension.
    std::string GetCompanionPath(const char* extension);
    std::unique_ptr<CParseFields> OpenParseFields();
    std::unique_ptr<CRuleWords> OpenSubjectWords();
    std::unique_ptr<CRuleWords> OpenBodyWords();
    std::unique_ptr<CRuleAddresses> OpenFromAddresses();
    std::unique_ptr<CRuleAddresses> OpenToAddresses();
    std::unique_ptr<CRuleAddresses> OpenForwardAddresses();
    std::unique_ptr<CRuleAddresses> OpenSendAddresses();
    std::unique_ptr<CMessageTemplate> OpenReplyMessage();
    std::unique_ptr<CMessageTemplate> OpenSendMessage();
    std::unique_ptr<CMessageTemplate> OpenFooter();
    std::unique_ptr<CMessageTemplate> OpenHeader();
    std::unique_ptr<CMessageTemplate> OpenInvalidFormatReply();

    // Empties every companion table, deletes every message file (failures ignored) and
    // marks the row deleted.
    void Delete();
    // This row and its companion files become a copy of the source rule (Rule.cpp).
    void CopyFrom(CRuleRecord& source);

private:
    bool IsTableReadOnly() { return m_table->IsReadOnly(); }
};

#undef QUILLORA_RULE_FLAG
#undef QUILLORA_RULE_SWITCH
#undef QUILLORA_RULE_NUMBER
#undef QUILLORA_RULE_TEXT

class CRules : public CSSArray<CRuleRecord> {
public:
    using CSSArray<CRuleRecord>::CSSArray;
    static const CSTableColumnDef* GetSchema() { return CRuleRecord::GetColumns(); }

    // Appends a row with the values of a new rule; its index.
    int AddRuleRecord() { return Add(); }
    void DeleteRule(int index) { GetAt(index).Delete(); }
    // Deletes every rule with its files, empties the table, then copies each live rule of
    // the source in order (Rule.cpp).
    void CopyRulesFrom(CRules& source);
};
