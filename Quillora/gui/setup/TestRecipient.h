// The test mailing: CTestRecipientDialog asks for a prospect's address (and whether to
// send at once); CTestRecipient asks once, then hands any number of test messages for that
// prospect to the engine, and at the end asks for a send-only pass when told to.
//
// A test message goes only to an address that is a prospect of the autoresponder; an
// inactive prospect is sent to only after the user agrees. The address is looked up as
// typed (an empty one is simply not found). The dialog's box is an address box with the
// program's history (CAddressEdit).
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
  // Queues a copy of the message for the prospect when the checks allow; true when queued.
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
