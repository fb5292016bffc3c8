// COptionsDialog: the program-wide options as one modal sheet: Mail Delivery, the
// dial-up page where dial-up networking is installed, and Other. OK checks and saves the
// pages the user opened; a page never opened keeps what is stored.
//
// Reconfigure runs the set-up wizard over the sheet; however it ends (Finish, Cancel,
// the close box), the pages are loaded again from the settings, so they show what the
// wizard wrote and drop what was typed before. Finish also marks the program configured.
//
// InstallOptionsDialog connects the sheet to the main window's Options command (tool bar,
// keys and the notification-area menu), opening on the first page.
#pragma once

#include <cstddef>

#include "Quillora/gui/base/PropertySheet.h"

class CConnectionProp;
class CGeneralProp;
class CServiceProp;

class COptionsDialog : public CPropertySheet {
 public:
  COptionsDialog(wxWindow* parent, size_t selectPage = 0);

  void Reconfigure();

  CServiceProp* GetDeliveryPage() const { return m_delivery; }
  // Null without dial-up networking.
  CConnectionProp* GetDialUpPage() const { return m_dialUp; }
  CGeneralProp* GetOtherPage() const { return m_other; }

 private:
  CServiceProp* m_delivery;
  CConnectionProp* m_dialUp = nullptr;
  CGeneralProp* m_other;
};

void InstallOptionsDialog();
