// The test mailing: CTestRecipientDialog asks for a prospect's address (and whether to
// send at once); CTestRecipient asks once, then hands any number of test messages for that
// prospect to the engine, and at the end asks for a send-only pass when told to.
//
// A test message goes only to an address that is a prospect of the autoresponder; an
// inactive prospect is sent to only after the user agrees. The address is looked up as
// typed (an empty one is simply not found). The dialog's box is an address box with the
// program's history (CAddressEdit), and it has the focus when the dialog opens.
//
// A test message is not sent here: it waits in the autoresponder's mailbox, marked with
// the autoresponder's GUID, until the next pass hands it to that autoresponder. A pass
// serves only autoresponders that are saved (complete), enabled and within their send
// window; any other autoresponder's message would go through the rules of the mailbox's
// other autoresponders like received mail, and they would answer the program's own
// address. So no test message is queued for such an autoresponder: the user is told why
// instead (CanSendFrom), before the address is asked where the caller can.
#pragma once

#include <string>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

class CMailingList;
class CMessage;

inline constexpr int IDD_TEST_RECIPIENT = 384;
inline constexpr int IDC_TEST_ADDRESS = 1028;
inline constexpr int IDC_TEST_SEND_NOW = 1021;

inline constexpr const char* kTestAddressNotProspect = "The email address is not in the prospects database (\"%s\").";
inline constexpr const char* kTestProspectInactive =
    "The prospect record is not active (\"%s\"). Do you want to send anyway?";
inline constexpr const char* kTestListNotSaved =
    "This autoresponder has not been saved yet, so it cannot send test messages.\n\n"
    "Click OK to save it, then open it again to send them.";
inline constexpr const char* kTestListDisabled =
    "The autoresponder \"%s\" is disabled, so it cannot send test messages.\n\n"
    "Enable it and save it first.";
inline constexpr const char* kTestListOutsideWindow =
    "The autoresponder \"%s\" is outside its send window now, so it cannot send test messages until "
    "the window opens.";

class CTestRecipientDialog : public wxDialog {
 public:
  CTestRecipientDialog(wxWindow* parent, const std::string& address, bool sendNow);

  std::string GetAddress() const;
  bool GetSendNow() const { return m_sendNow->GetValue(); }
  wxTextCtrl* GetAddressEdit() const { return m_address; }
  wxCheckBox* GetSendNowBox() const { return m_sendNow; }

 private:
  wxTextCtrl* m_address;
  wxCheckBox* m_sendNow;
};

class CTestRecipient {
 public:
  // Runs the dialog; on OK keeps the address and the send-now choice and answers true.
  bool Ask(wxWindow* parent);
  // Whether the next pass would hand the autoresponder's test messages to it; when it
  // would not, a box over parent says why and the answer is false.
  bool CanSendFrom(wxWindow* parent, CMailingList& list);
  // Queues a copy of the message for the prospect when the checks allow (CanSendFrom
  // among them); true when queued.
  bool SendTestMessage(CMailingList& list, const CMessage& message);
  // A send-only pass when the user asked to send at once.
  void RequestImmediateSend();

  const std::string& GetAddress() const { return m_address; }
  bool GetSendNow() const { return m_sendNow; }
  // For callers that already know the address (and tests).
  void Set(const std::string& address, bool sendNow) {
    m_address = address;
    m_sendNow = sendNow;
  }

 private:
  std::string m_address;
  bool m_sendNow = false;
  wxWindow* m_parent = nullptr;
};
