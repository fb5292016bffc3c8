// The in-memory rule, the copying of rules and of whole rules tables (see Rule.h).
#include "Quillora/store/Rule.h"

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/RowsInPlace.h"

namespace {

// Carries a rule between its table row, with the companion lists and messages, and the in-memory
// CRule, and copies rules by loading and saving over that same path. Loading reads the switches,
// the lists and the actions under the row's lock, then compiles the patterns; saving writes the
// name and enabled switch, then the parts asked for. A setting added to the rule needs a line in
// both a load and a save method, otherwise a copied rule silently keeps the target's value for it.
void LoadMessage(CMessageInMem& member, std::unique_ptr<CMessageTemplate> stored)
{
    member.CopyFrom(*stored);
}

// Takes over the opened template, which is therefore released by the end of the calling statement.
void SaveMessage(const CMessageInMem& member, std::unique_ptr<CMessageTemplate> stored)
{
    StoreMessageInTemplate(member, *stored);
}

void LoadList(CStringArray& list, std::unique_ptr<CRuleWords> table)
{
    list = table->Read();
}

void LoadList(CAddressesInMem& list, std::unique_ptr<CRuleAddresses> table)
{
    // Assigns only the string array inside the list, so its Switch stays as it was. LoadSwitches
    // has already set that for the From, To and forward lists before they are read.
    static_cast<CStringArray&>(list) = table->Read();
}

}  // namespace

void CRule::LoadFrom(CRuleRecord& row)
{
    Platform::NamedMutexLock lock(row.GetMutex());
    // Has to come before CheckPatterns, which decides by the regex switches read here which lists
    // to compile.
    LoadSwitches(row);
    LoadList(m_SubjectWords, row.OpenSubjectWords());
    LoadList(m_BodyWords, row.OpenBodyWords());
    LoadList(m_FromAddresses, row.OpenFromAddresses());
    LoadList(m_ToAddresses, row.OpenToAddresses());
    LoadList(m_ForwardAddresses, row.OpenForwardAddresses());
    LoadActions(row);
    // Runs last because it needs both the switches and the words. A pattern that fails to compile
    // is recorded, and the loaded rule stays complete.
    CheckPatterns();
}

void CRule::LoadSwitches(CRuleRecord& row)
{
    m_Name = row.GetName();
    m_Enabled = row.GetEnabled();
    m_StopProcessing = row.GetStopProcessing();
    m_AddSenderToProspects = row.GetAddSenderToProspects();
    m_RemoveSenderFromProspects = row.GetRemoveSenderFromProspects();
    m_RemoveFromServer = row.GetRemoveFromServer();
    m_SubjectCondition = row.GetSubjectCondition();
    m_BodyCondition = row.GetBodyCondition();
    // These three columns have no member of their own; each lives in the Switch of the list it
    // governs.
    m_FromAddresses.Switch = row.GetFromCondition();
    m_ToAddresses.Switch = row.GetToCondition();
    m_ForwardAddresses.Switch = row.GetForward();
    m_Reply = row.GetReply();
    m_BodyAllWords = row.GetBodyAllWords();
    m_BodyOnlyWords = row.GetBodyOnlyWords();
    m_BodyUseRegex = row.GetBodyRegex();
    m_SubjectAllWords = row.GetSubjectAllWords();
    m_SubjectOnlyWords = row.GetSubjectOnlyWords();
    m_SubjectUseRegex = row.GetSubjectRegex();
    m_FromActiveProspect = row.GetFromActiveProspect();
    m_FromInactiveProspect = row.GetFromInactiveProspect();
    m_FromUseRegex = row.GetFromRegex();
    m_ToActiveProspect = row.GetToActiveProspect();
    m_ToInactiveProspect = row.GetToInactiveProspect();
    m_ToUseRegex = row.GetToRegex();
    m_ForwardToActiveProspects = row.GetForwardToActiveProspects();
    m_ForwardToInactiveProspects = row.GetForwardToInactiveProspects();
    m_OverrideFromText = row.GetFromOverride();
    m_OverrideFrom = row.GetOverrideFrom();
    m_OverrideReplyToText = row.GetReplyToOverride();
    m_OverrideReplyTo = row.GetOverrideReplyTo();
    m_OverrideToText = row.GetToOverride();
    m_OverrideTo = row.GetOverrideTo();
}

void CRule::LoadActions(CRuleRecord& row)
{
    LoadMessage(m_ReplyMessage, row.OpenReplyMessage());
    m_ConvertToPlainText = row.GetConvertToPlainText();
    m_StripAttachments = row.GetStripAttachments();
    m_TrimForWireless = row.GetTrimForWireless();
    LoadMessage(m_InvalidFormatReply, row.OpenInvalidFormatReply());
    m_AddToDigest = row.GetAddToDigest();
    m_ChangeSenderState = row.GetChangeSenderState();
    m_NewSenderState = row.GetNewSenderState();
    m_ReplyToSignedCondition = row.GetReplyToSignedCondition();
    m_BlockedSenderCondition = row.GetBlockedSenderCondition();
    m_AddFooter = row.GetAddFooter();
    LoadMessage(m_Footer, row.OpenFooter());
    m_AddHeader = row.GetAddHeader();
    LoadMessage(m_Header, row.OpenHeader());
    m_SendMessage = row.GetSendMessage();
    m_SendToActiveProspects = row.GetSendToActiveProspects();
    m_SendToInactiveProspects = row.GetSendToInactiveProspects();
    LoadMessage(m_SendMessageTemplate, row.OpenSendMessage());
    LoadList(m_SendAddresses, row.OpenSendAddresses());
    // The sign-message column travels as the Switch of the send-to list, and SaveActions writes it
    // back from there.
    m_SendAddresses.Switch = row.GetSignMessage();
    m_SignedMessageCondition = row.GetSignedCondition();
    // The opened table is a temporary that lives to the end of this statement, long enough for the
    // whole list to be read.
    m_ParseFields.LoadFrom(*row.OpenParseFields());
    m_OverrideSubject = row.GetOverrideSubject();
    m_SubjectTemplate = row.GetSubjectTemplate();
    m_OverrideReturnPath = row.GetOverrideReturnPath();
    m_ReturnPath = row.GetReturnPath();
    m_NextRuleName = row.GetNextRuleName();
    m_RemoveFromOtherList = row.GetOptOutElsewhere();
    m_OtherListGuid = row.GetOptOutListGuid();
    m_BlockSender = row.GetAddSenderToBlocked();
}

void CRule::CheckPatterns()
{
    // Cleared first, so that an error from an earlier load does not outlast a corrected pattern.
    m_patternError.clear();
    // One try covers all four lists, so the first failure ends the checking: with a bad subject
    // pattern and a bad From pattern, only the subject's error is kept and the later lists are not
    // compiled here.
    try {
        if (m_SubjectUseRegex)
            m_subjectPatterns.CompileAll(m_SubjectWords);
        if (m_BodyUseRegex)
            m_bodyPatterns.CompileAll(m_BodyWords);
        if (m_FromUseRegex)
            m_FromAddresses.CheckPatterns();
        if (m_ToUseRegex)
            m_ToAddresses.CheckPatterns();
    } catch (const CVekException& e) {
        m_patternError = e.GetMessage();
    }
}

void CRule::SaveTo(bool conditions, bool actions, CRuleRecord& row)
{
    // Held across both parts, so that anyone else taking this lock finds the rule either before or
    // after the save.
    Platform::NamedMutexLock lock(row.GetMutex());
    row.SetName(m_Name);
    row.SetEnabled(m_Enabled);
    // A part that is not asked for keeps its stored columns and files: with conditions set and
    // actions clear, the row's messages and forward addresses stay as they were.
    if (actions)
        SaveActions(row);
    if (conditions)
        SaveConditions(row);
}

void CRule::SaveActions(CRuleRecord& row)
{
    row.SetStopProcessing(m_StopProcessing);
    row.SetAddSenderToProspects(m_AddSenderToProspects);
    row.SetRemoveSenderFromProspects(m_RemoveSenderFromProspects);
    row.SetRemoveFromServer(m_RemoveFromServer);
    row.SetReply(m_Reply);
    row.SetForwardToActiveProspects(m_ForwardToActiveProspects);
    row.SetForwardToInactiveProspects(m_ForwardToInactiveProspects);
    row.SetFromOverride(m_OverrideFromText);
    row.SetOverrideFrom(m_OverrideFrom);
    row.SetReplyToOverride(m_OverrideReplyToText);
    row.SetOverrideReplyTo(m_OverrideReplyTo);
    row.SetToOverride(m_OverrideToText);
    row.SetOverrideTo(m_OverrideTo);
    row.SetForward(m_ForwardAddresses.Switch);
    // Written whatever the switch says, so turning forwarding off does not lose the addresses.
    row.OpenForwardAddresses()->Write(m_ForwardAddresses);
    SaveMessage(m_ReplyMessage, row.OpenReplyMessage());
    row.SetConvertToPlainText(m_ConvertToPlainText);
    row.SetStripAttachments(m_StripAttachments);
    row.SetTrimForWireless(m_TrimForWireless);
    SaveMessage(m_InvalidFormatReply, row.OpenInvalidFormatReply());
    row.SetAddToDigest(m_AddToDigest);
    row.SetChangeSenderState(m_ChangeSenderState);
    row.SetNewSenderState(m_NewSenderState);
    row.SetAddFooter(m_AddFooter);
    SaveMessage(m_Footer, row.OpenFooter());
    row.SetAddHeader(m_AddHeader);
    SaveMessage(m_Header, row.OpenHeader());
    row.SetSendMessage(m_SendMessage);
    row.SetSendToActiveProspects(m_SendToActiveProspects);
    row.SetSendToInactiveProspects(m_SendToInactiveProspects);
    SaveMessage(m_SendMessageTemplate, row.OpenSendMessage());
    row.OpenSendAddresses()->Write(m_SendAddresses);
    row.SetSignMessage(m_SendAddresses.Switch);
    row.SetOverrideSubject(m_OverrideSubject);
    row.SetSubjectTemplate(m_SubjectTemplate);
    row.SetOverrideReturnPath(m_OverrideReturnPath);
    row.SetReturnPath(m_ReturnPath);
    row.SetOptOutElsewhere(m_RemoveFromOtherList);
    row.SetOptOutListGuid(m_OtherListGuid);
    row.SetAddSenderToBlocked(m_BlockSender);
    row.SetNextRuleName(m_NextRuleName);
}

void CRule::SaveConditions(CRuleRecord& row)
{
    row.SetSubjectCondition(m_SubjectCondition);
    row.SetBodyCondition(m_BodyCondition);
    row.SetFromCondition(m_FromAddresses.Switch);
    row.SetToCondition(m_ToAddresses.Switch);
    row.SetBodyAllWords(m_BodyAllWords);
    row.SetBodyOnlyWords(m_BodyOnlyWords);
    row.SetBodyRegex(m_BodyUseRegex);
    row.SetSubjectAllWords(m_SubjectAllWords);
    row.SetSubjectOnlyWords(m_SubjectOnlyWords);
    row.SetSubjectRegex(m_SubjectUseRegex);
    row.SetFromActiveProspect(m_FromActiveProspect);
    row.SetFromInactiveProspect(m_FromInactiveProspect);
    row.SetFromRegex(m_FromUseRegex);
    row.SetToActiveProspect(m_ToActiveProspect);
    row.SetToInactiveProspect(m_ToInactiveProspect);
    row.SetToRegex(m_ToUseRegex);
    // The lists too are written regardless of their conditions, so a condition switched off keeps
    // its words for later.
    row.OpenSubjectWords()->Write(m_SubjectWords);
    row.OpenBodyWords()->Write(m_BodyWords);
    row.OpenFromAddresses()->Write(m_FromAddresses);
    row.OpenToAddresses()->Write(m_ToAddresses);
    // LoadActions reads these three conditions and the parse fields, but they are saved here as
    // conditions. A save of the actions alone therefore leaves them unchanged in the row.
    row.SetReplyToSignedCondition(m_ReplyToSignedCondition);
    row.SetBlockedSenderCondition(m_BlockedSenderCondition);
    row.SetSignedCondition(m_SignedMessageCondition);
    m_ParseFields.SaveTo(*row.OpenParseFields());
}

// ---- copying rules ----

void CRuleRecord::CopyFrom(CRuleRecord& source)
{
    // This row's lock is taken before the source's, which LoadFrom takes; ReplaceRowsByCopies
    // locks in the same order, target first.
    Platform::NamedMutexLock lock(m_mutex);
    // Going through memory copies the contents of the lists and messages into the files that this
    // row opens. A pattern that does not compile does not stop the copy; its text is carried over
    // as it is.
    CRule rule;
    rule.LoadFrom(source);
    rule.SaveAllTo(*this);
}

void CRules::CopyRulesFrom(CRules& source)
{
    // The existing rules are deleted before the source is read, so the source must be a different
    // table. With three rules here and two live ones in the source, two remain, in the source's
    // order.
    ReplaceRowsByCopies(*this, source);
}
