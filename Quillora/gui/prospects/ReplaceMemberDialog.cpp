// The replace question of the prospect import.
#include "Quillora/gui/prospects/ReplaceMemberDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <tuple>

#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"

namespace {

// "Email: <address>" and "Name: <name>" of one prospect; the values are plain text,
// never mnemonics.
wxSizer* Prospect(wxWindow* parent, int emailId, const std::string& email, int nameId, const std::string& name) {
  auto* grid = new wxFlexGridSizer(2, parent->FromDIP(2), parent->FromDIP(6));
  // Both tuples must have the same type to form one list: the labels decay to const char*, and the
  // values are passed as pointers, which also avoids copying the strings.
  for (const auto& [label, id, value] : {std::tuple{"Email: ", emailId, &email}, std::tuple{"Name: ", nameId, &name}}) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label));
    // Created empty because the constructor would read '&' in its label as a mnemonic mark;
    // SetLabelText escapes the text instead.
    auto* shown = new wxStaticText(parent, id, wxString());
    shown->SetLabelText(ToWxString(*value));  // an '&' in a name shows as it is
    grid->Add(shown);
  }
  return grid;
}

}  // namespace

// Puts the old and the new entry one above the other, with the question's two halves between them,
// and then the row of buttons. The strings are copied into the labels here, so the dialog keeps no
// reference to them.
CReplaceMemberDialog::CReplaceMemberDialog(const std::string& oldEmail, const std::string& oldName,
                                           const std::string& newEmail, const std::string& newName, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Quillora") {
  const int gap = FromDIP(7);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(new wxStaticBitmap(this, 1061, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)), 0, wxALL, gap);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(this, wxID_ANY,
                              "The prospects database contains a prospect entry with the same email address as the "
                              "entry to be added."),
             0, wxBOTTOM, gap);
  texts->Add(new wxStaticText(this, wxID_ANY, "Would you like to replace the existing prospect entry"), 0, wxBOTTOM,
             FromDIP(4));
  texts->Add(Prospect(this, IDC_REPLACE_OLD_EMAIL, oldEmail, IDC_REPLACE_OLD_NAME, oldName), 0, wxLEFT | wxBOTTOM, gap);
  texts->Add(new wxStaticText(this, wxID_ANY, "with this one?"), 0, wxBOTTOM, FromDIP(4));
  texts->Add(Prospect(this, IDC_REPLACE_NEW_EMAIL, newEmail, IDC_REPLACE_NEW_NAME, newName), 0, wxLEFT, gap);
  body->Add(texts, 1, wxALL, gap);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  const struct {
    int id;
    const char* label;
  } choices[] = {{wxID_YES, "&Yes"},
                 {wxID_NO, "&No"},
                 {IDC_REPLACE_YES_TO_ALL, "Y&es to All"},
                 {IDC_REPLACE_NO_TO_ALL, "N&o to All"},
                 {wxID_HELP, "Help"}};
  // Yes, No and the two "to All" ids need handlers of their own, because wxDialog by itself ends
  // only for ids such as OK and Cancel. Help gets none here, so pressing it does not answer the
  // question.
  for (const auto& choice : choices) {
    auto* button = new wxButton(this, choice.id, choice.label);
    buttons->Add(button, 0, wxLEFT, FromDIP(6));
    // Each answer ends the question with its own id.
    if (choice.id != wxID_HELP)
      button->Bind(wxEVT_BUTTON, [this, id = choice.id](wxCommandEvent&) {
        // The id was captured by value: choices is local to the constructor and is gone by the
        // time a button is pressed. It becomes the result of ShowModal.
        CloseDialogWith(*this, id);
      });
  }
  // Enter answers Yes. The lookup works only after the loop above has created the button.
  static_cast<wxButton*>(FindWindow(wxID_YES))->SetDefault();
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, gap);
  SetSizerAndFit(top);
  // No button here carries this id, so a wxID_CANCEL result cannot be mistaken for one of the four
  // answers.
  SetEscapeId(wxID_CANCEL);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_REPLACE_MEMBER); });
}

int AskReplaceMember(const std::string& oldEmail, const std::string& oldName, const std::string& newEmail,
                     const std::string& newName, wxWindow* parent) {
  // The dialog lives on the stack, which suits a modal question: ShowModal returns only once it
  // has been answered or closed.
  CReplaceMemberDialog dialog(oldEmail, oldName, newEmail, newName, parent);
  return dialog.ShowModal();
}
