// The test mailing; see TestRecipient.h.
#include "Quillora/gui/setup/TestRecipient.h"

#include <boost/format.hpp>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Platform/MessageBox.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/AddressEdit.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"

// Takes test messages from the address question to the engine. Ask, or Set where the address is
// known, has to come first, because SendTestMessage looks up the stored address among the
// autoresponder's prospects. One answer serves any number of messages, each checked afresh before
// it is submitted. RequestImmediateSend belongs after the last of them, so that one pass can serve
// them all.
CTestRecipientDialog::CTestRecipientDialog(wxWindow* parent, const std::string& address, bool sendNow)
    : wxDialog(parent, wxID_ANY, "Test Mailing") {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* intro = new wxStaticText(this, wxID_ANY,
                                 "Type in the email address of the prospect you want to send the test message(s) to. "
                                 "To be able to test the custom fields you need to use an address that is in the "
                                 "prospects database.");
  intro->Wrap(FromDIP(360));
  top->Add(intro, 0, wxALL, gap);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "&Email address:"), 0, wxALIGN_CENTER_VERTICAL);
  m_address = new CAddressEdit(this, IDC_TEST_ADDRESS, ToWxString(address));
  row->Add(m_address, 1, wxLEFT, gap);
  top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
  m_sendNow = new wxCheckBox(this, IDC_TEST_SEND_NOW, "&Send immediately");
  m_sendNow->SetValue(sendNow);
  top->Add(m_sendNow, 0, wxALL, gap);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  CentreOnParent();
  // The address is what the user came to type: without this the default button would
  // take the focus, and the first keys typed would be lost.
  m_address->SetFocus();
}

std::string CTestRecipientDialog::GetAddress() const { return ToUtf8(m_address->GetValue()); }

bool CTestRecipient::Ask(wxWindow* parent) {
  // Kept even if the dialog is cancelled, as the owner of the boxes SendTestMessage shows; after
  // Set alone it is still null.
  m_parent = parent;
  CTestRecipientDialog dialog(parent, m_address, m_sendNow);
  // Cancel leaves the earlier address and choice in place, and the next Ask opens with them.
  if (dialog.ShowModal() != wxID_OK) return false;
  m_address = dialog.GetAddress();
  m_sendNow = dialog.GetSendNow();
  return true;
}

bool CTestRecipient::CanSendFrom(wxWindow* parent, CMailingList& list) {
  // The same order of checks as CMailingList::IsActiveNow, each with its own reason.
  std::string refusal;
  // Only the first failing check is reported: an autoresponder that is both unsaved and disabled
  // is refused as unsaved.
  if (!list.IsComplete())
    refusal = kTestListNotSaved;
  else if (!list.IsEnabled())
    refusal = (boost::format(kTestListDisabled) % list.GetName()).str();
  else if (!list.IsActiveNow())
    refusal = (boost::format(kTestListOutsideWindow) % list.GetName()).str();
  if (refusal.empty()) return true;
  (void)AppMessageBox(parent, refusal, Platform::MB_OK | Platform::MB_ICONEXCLAMATION);
  return false;
}

bool CTestRecipient::SendTestMessage(CMailingList& list, const CMessage& message) {
  // Checked for each message, since the send window can close between one message and the next.
  if (!CanSendFrom(m_parent, list)) return false;
  int found = -1;
  bool inactive = false;
  {
    // The members object lives only in this block, so it is gone before a message box waits for
    // the user; found and inactive carry the outcome out.
    auto members = list.GetMembers();
    found = members->FindByEmail(m_address);
    if (found >= 0) inactive = members->GetAt(found).IsInactive();
  }
  const std::string name = list.GetName();
  if (found < 0) {
    (void)AppMessageBox(m_parent, (boost::format(kTestAddressNotProspect) % name).str(),
                        Platform::MB_OK | Platform::MB_ICONERROR);
    return false;
  }
  // The question is put only for an inactive prospect, and any answer other than Yes queues
  // nothing.
  if (inactive && AppMessageBox(m_parent, (boost::format(kTestProspectInactive) % name).str(),
                                Platform::MB_YESNO | Platform::MB_ICONQUESTION) != Platform::IDYES) {
    return false;
  }
  SubmitTestMessageToList(m_address, list, CMessage(message));
  return true;
}

void CTestRecipient::RequestImmediateSend() {
  // Without the send-now choice nothing is requested, and the queued messages wait for the next
  // pass.
  if (m_sendNow) RequestProcessingNow(1);
}
