// The data-field setters of the message library fed from the record store: the
// autoresponder's name and usage, its custom data fields (live rows, in row order), and a
// prospect's custom values under the autoresponder's custom-field names. The message
// library knows no records; this is where the engine reads them for it.
#pragma once

#include <string>
#include <vector>

#include "Quillora/messaging/DataFieldSetters.h"

class CMailingList;
class CMember;
class CMimeMessage;

// List-Name and List-Usage of the autoresponder.
void SetListDataFieldsOf(CMailingList& list);
std::vector<CCustomDataField> GetCustomDataFields(CMailingList& list);
// The sender fields of the received message and the autoresponder's custom data fields.
void SetSenderDataFieldsOf(const CMimeMessage& received, CMailingList& list);
// The current table emptied, then the fields every message for the autoresponder starts
// from: its List fields, the message's sender fields with its custom data fields, and the
// tracked links.
void ResetDataFieldsFor(const CMimeMessage& message, CMailingList& list);
// Custom value i of the prospect as the field named by name i; unnamed values are skipped.
// The values may come from received mail: they are literal.
void SetMemberDataFields(const std::vector<std::string>& fieldNames, CMember& member);
