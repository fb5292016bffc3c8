// What the rule pages of the autoresponder sheet share: the rows that switch one action
// of a rule on and lead to its parts (a check box, underlined links, plain words between
// them), the dialogs behind those links, and the switch that turns a page's sections on
// and off.
//
// A link may have a stand-in: a disabled label with the same words in the same place,
// shown instead of the link while its section is off, so the row reads the same but
// cannot be clicked. Every dialog works on a copy: the rule or message changes only when
// the dialog ends with OK, and the answer then is true.
#pragma once

#include <initializer_list>
#include <vector>

#include <wx/string.h>

#include "Quillora/messaging/DataFieldCatalogues.h"

class CMessageInMem;
class CRule;
class wxSizer;
class wxWindow;

// A link and the id of its stand-in (0: it has none).
struct LinkIds {
  int link;
  int standIn = 0;
};

// A row "box label" + link "message" + " to one or more email " + link "addresses".
struct ActionRowIds {
  int box;
  const char* label;
  LinkIds message;
  int textId;  // the words between the links
  LinkIds addresses;
};

// Adds the link to the row, and its stand-in hidden behind it.
void AddLink(wxWindow* page, wxSizer* row, const LinkIds& ids, const wxString& text);
// A row of a check box and one link; the row's sizer, its controls made on the page.
wxSizer* MakeLinkRow(wxWindow* page, int box, const char* label, const LinkIds& link, const wxString& linkText);
wxSizer* MakeActionRow(wxWindow* page, const ActionRowIds& ids);

// A section of a rule page: a heading with a rule after it, then its picture (a
// CSectionIcon), its words and, when buttonId is not 0, a button at the end.
struct SectionIds {
  int separator;
  const char* heading;
  int icon;
  int onIcon;
  int textId;
  const char* text;
  int buttonId = 0;
  const char* button = nullptr;
};
void AddSection(wxWindow* page, wxSizer* column, const SectionIds& ids);

// The controls a page's master switch enables and disables (a CSectionIcon among them
// also shows its on or off picture), and the links it swaps with their stand-ins.
struct SectionSwitch {
  std::vector<int> enabled;
  std::vector<LinkIds> links;
};
void ApplySectionSwitch(wxWindow* page, const SectionSwitch& sections, bool on);

// The forwarding options; OK also switches forwarding on.
bool EditRuleForwardOptions(CRule& rule, wxWindow* parent);
// The forward-to list; OK switches forwarding on when the list holds an address.
bool EditRuleForwardAddresses(CRule& rule, wxWindow* parent);
// The send-to list; OK switches sending on when the list holds an address.
bool EditRuleSendAddresses(CRule& rule, wxWindow* parent);
// The new message to send; OK also switches sending on.
bool EditRuleSendMessage(CRule& rule, wxWindow* parent);
// The message editor on a copy of message, offering fields (the editor's own catalogue
// when null).
bool EditMessageCopy(CMessageInMem& message, DataFieldsPtr fields, wxWindow* parent);
