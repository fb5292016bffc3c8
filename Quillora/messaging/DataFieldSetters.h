// Setters for the data-field table (DataFields.h). Each one copies in the values of one
// source used while a message is prepared: the outgoing message, the sending
// autoresponder, whoever wrote the mail we answer (together with the autoresponder's
// custom data fields), or the links registered in the click-tracking store.
//
// The autoresponder and its custom data fields reach these setters as plain values, so
// that the message library does not depend on the record store: the caller reads the
// record (name, usage text, the live rows of its custom data fields in row order).
#pragma once

#include "Quillora/gui/linktracker/LinkTracker.h"

#include <string>
#include <string_view>
#include <vector>

class CMimeMessage;

// One row of an autoresponder's custom data fields.
struct CCustomDataField
{
    std::string name;
    std::string value;      // the fixed value
    bool isHtml = false;    // the value (fixed or extracted) is HTML
    bool isFixedValue = true;
    std::string expression; // searched in the received message's body when not fixed
    std::string format;     // applied to the first match
};

// From, To, Reply-To, Subject, CC, the name parts and addresses of sender and recipient,
// Date, and four pseudo-random numbers. Header values are literal values.
void SetMessageDataFields(const CMimeMessage &message);
// List-Name and List-Usage.
void SetListDataFields(std::string_view listName, std::string_view listUsage);
// Email, Name, First-Name and Last-Name of the received message's sender (literal), then
// ExtractFormField of every custom data field in order.
void SetSenderDataFields(const CMimeMessage &message, const std::vector<CCustomDataField> &customFields);
// A fixed value is the user's; an extracted one comes from mail and is literal. An
// invalid expression throws "Error in regular expression \"...\": ...".
void ExtractFormField(const CMimeMessage &message, const CCustomDataField &field);

// "LINK: " + name for every link of the store "LinkTracker.dat" in the data folder, with
// the link's tracking address; a missing or damaged store sets none and raises nothing.
void SetLinkDataFields();
std::string GetLinkTrackerFilePath();

class CLinkTrackerVariableSetter : public LinkTracker::CLinkTracker::IVariableSetter
{
public:
    void SetVariable(const LinkTracker::CLink &link) override;
};

// The first byte upper-cased (ASCII); "" stays "".
std::string CapitalizeFirstLetter(std::string_view text);
