// CRulePage: a page of the autoresponder sheet that edits built-in rules: the conditions
// dialog, the message editor and the dialogs of the forward and send rows. Each works on
// a copy that comes back on OK and marks the page changed; after a row's dialog the
// page's check boxes show the rule again (a dialog may have ticked its row).
//
// The page's messages that are in use must have a From and a Subject before the sheet
// takes OK: the silent check says whether they all do; the check with messages names
// the first that does not and opens its editor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Quillora/gui/autoresponder/ListPage.h"
#include "Quillora/messaging/DataFieldCatalogues.h"

class CMessageInMem;
class CRule;

class CRulePage : public CListPage {
 public:
  using CListPage::CListPage;

  // The forward and send rows' links.
  void EditForwardOptions();
  void EditForwardAddresses();
  void EditSendMessage();
  void EditSendAddresses();

  bool IsValid() override;
  bool OnApply() override;

 protected:
  // One message the page checks: whether it is in use now, the words that ask for it,
  // and its editor.
  struct MessageCheck {
    bool inUse;
    CMessageInMem& message;
    std::string refusal;
    std::function<void()> edit;
  };
  // In the order they are asked for, after ReadControls.
  virtual std::vector<MessageCheck> MessageChecks() = 0;

  // The rule whose forward and send rows the page shows.
  virtual CRule& GetActionRule() = 0;
  // The check boxes into the members, and back.
  virtual void ReadControls() = 0;
  virtual void ShowControls() = 0;

  // Makes the four links of the rows run the dialogs above.
  void BindActionLinks(int forwardOptions, int forwardAddresses, int sendMessage, int sendAddresses);
  // The conditions dialog (with or without the sender condition) on a copy of rule.
  void EditConditionsOf(CRule& rule, bool withSender);
  // The message editor on a copy of message, offering fields.
  void EditMessageOf(CMessageInMem& message, DataFieldsPtr fields);

 private:
  void EditAction(bool (*edit)(CRule&, wxWindow*));
};
