// The header and footer dialogs.
#include "Quillora/gui/ruledialogs/HeaderFooterDialogs.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/FileSystem.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"

// Edits the body of a message held by reference, together with its choice between plain text and
// HTML. The constructor loads both into the controls, and TransferDataFromWindow writes both back
// in one call when the dialog is accepted. The header and footer dialogs differ only in the help
// number and the part name they pass; a part other than "header" gets the footer's title and
// label. The message must outlive the dialog.
CAddedTextDialog::CAddedTextDialog(CMimeMessage& message, wxWindow* parent, int templateNumber, const wxString& part)
    : wxDialog(parent, wxID_ANY, part == "header" ? "Message Header Properties" : "Message Footer Properties"),
      m_message(message) {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, part == "header" ? "Header &text:" : "Footer &text:"), 0,
           wxLEFT | wxRIGHT | wxTOP, gap);
  // The box keeps the message's line feeds; what comes back as CR LF (pasted text) is
  // turned into line feeds on OK.
  m_text = new wxTextCtrl(this, IDC_ADDED_TEXT, ToWxString(m_message.GetBody()),
                          wxDefaultPosition, wxSize(FromDIP(380), FromDIP(130)), wxTE_MULTILINE);
  top->Add(m_text, 1, wxEXPAND | wxALL, gap);
  m_html = new wxCheckBox(this, IDC_ADDED_TEXT_HTML, "&Html source");
  // The box shows the opposite of IsPlainText, and its value is passed back unchanged as the
  // second argument of SetBody.
  m_html->SetValue(!m_message.IsPlainText());
  top->Add(m_html, 0, wxLEFT | wxRIGHT, gap);
  auto* note = new wxBoxSizer(wxHORIZONTAL);
  note->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
            wxRIGHT, gap);
  auto* explanation = new wxStaticText(
      this, wxID_ANY,
      wxString::Format("If the checkbox labeled \"Html source\" is marked, you can include HTML tags in %s text. "
                       "Please note that if this option is on, every forwarded message will be converted to HTML.",
                       part));
  // The text is wrapped at a fixed width before the dialog is fitted; unwrapped, the long note
  // would stretch the dialog to its full length.
  explanation->Wrap(FromDIP(330));
  note->Add(explanation, 1);
  top->Add(note, 0, wxEXPAND | wxALL, gap);
  top->Add(new CSeparator(this, 1148, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(8))), 0,
           wxEXPAND | wxLEFT | wxRIGHT, gap);
  top->Add(MakeDialogButtons(this, DialogHelp::kWithout), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  // The number is captured by value because the parameter is gone by the time help is asked for.
  RouteHelpRequests(this, [templateNumber] { return DialogHelpId(templateNumber); });
}

// wxDialog calls this from its standard OK handling and not on Cancel, so a cancelled dialog
// leaves the message untouched. Returning true lets the dialog close.
bool CAddedTextDialog::TransferDataFromWindow() {
  m_message.SetBody(Platform::FromCrLf(ToUtf8(m_text->GetValue())), m_html->GetValue());
  return true;
}

CHeaderDialog::CHeaderDialog(CMimeMessage& message, wxWindow* parent)
    : CAddedTextDialog(message, parent, IDD_HEADER, "header") {}

CFooterDialog::CFooterDialog(CMimeMessage& message, wxWindow* parent)
    : CAddedTextDialog(message, parent, IDD_FOOTER, "footer") {}
