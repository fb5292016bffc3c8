// The forward options dialog.
#include "Quillora/gui/ruledialogs/ForwardOptionsDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/editor/AddressEdit.h"
#include "Quillora/gui/ruledialogs/HeaderFooterDialogs.h"

namespace {

// GetBox finds the boxes by these ids, so they must stay distinct from each other and from the ids
// in kOverrideTexts.
constexpr int IDC_SIGN = 1013;
constexpr int IDC_PLAIN_TEXT = 1016;
constexpr int IDC_STRIP_ATTACHMENTS = 1017;
constexpr int IDC_ADD_HEADER = 1020;
constexpr int IDC_ADD_FOOTER = 1019;
constexpr int IDC_WIRELESS = 1018;
constexpr int IDC_HEADER_LINK = 1169;
constexpr int IDC_FOOTER_LINK = 1170;
// The width of the rule's From, Reply-To and To text columns.
constexpr int kAddressTextLength = 128;

// One override line: the ids of its box and edit, and the box's label. limited selects an address
// edit with a length limit; otherwise the line gets a plain text box with no limit set.
struct OverrideText {
  int boxId, editId;
  const char* label;
  bool limited;
};
// The position in this table is the Override value: the constructor uses one index for this table
// and for m_overrides, so a new line must be put at the same place in both the enum and the table.
constexpr OverrideText kOverrideTexts[] = {
    {1011, 1028, "Override the &From line:", true},    {1012, 1010, "Override the &Reply-To line:", true},
    {1015, 1030, "Override the &To line:", true},      {1021, 1026, "Override the &Subject:", false},
    {1022, 1027, "Override Return-Path:", false},
};

}  // namespace

// Creates the controls first and loads the rule into them afterwards, since the loading goes
// through m_overrides and GetBox, which need the controls to exist. The rule is held by reference
// and must outlive the dialog.
CForwardOptionsDialog::CForwardOptionsDialog(CRule& rule, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Forwarded Message Properties"), m_rule(rule) {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new CSeparator(this, 1161, "Header customization"), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  auto* grid = new wxFlexGridSizer(2, FromDIP(4), gap);
  grid->AddGrowableCol(1);
  for (int line = 0; line < kOverrideCount; ++line) {
    const OverrideText& text = kOverrideTexts[line];
    OverrideRow& row = m_overrides[line];
    row.box = new wxCheckBox(this, text.boxId, text.label);
    // The three address lines complete from the program's address history; the subject
    // and the return path are plain boxes.
    if (text.limited) {
      row.edit = new CAddressEdit(this, text.editId);
      row.edit->SetMaxLength(kAddressTextLength);
    } else {
      row.edit = new wxTextCtrl(this, text.editId);
    }
    row.edit->SetInitialSize(wxSize(FromDIP(260), -1));
    grid->Add(row.box, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row.edit, 1, wxEXPAND);
    row.box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { FollowTheBoxes(); });
  }
  top->Add(grid, 0, wxEXPAND | wxALL, gap);
  top->Add(new CSeparator(this, 1162, "Message customization"), 0, wxEXPAND | wxLEFT | wxRIGHT, gap);

  auto* options = new wxBoxSizer(wxVERTICAL);
  const auto addBox = [&](int id, const char* label) {
    auto* box = new wxCheckBox(this, id, label);
    options->Add(box, 0, wxTOP, FromDIP(4));
    return box;
  };
  addBox(IDC_SIGN, "S&ign the message");
  addBox(IDC_PLAIN_TEXT, "&Convert the message to plain text");
  addBox(IDC_STRIP_ATTACHMENTS, "Strip &binary attachments from the message");
  // Builds a line of box, link and closing words that reads as one sentence, and returns the link
  // so that the caller can attach its click handler.
  const auto addWithLink = [&](int boxId, const char* label, int linkId, const char* link) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxCheckBox(this, boxId, label), 0, wxALIGN_CENTER_VERTICAL);
    // Giving only the alignment style leaves out the default context menu of wxHyperlinkCtrl,
    // which would offer to copy a URL.
    auto* hyperlink = new wxHyperlinkCtrl(this, linkId, link, wxString(), wxDefaultPosition, wxDefaultSize,
                                          wxHL_ALIGN_LEFT);
    line->Add(hyperlink, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    line->Add(new wxStaticText(this, wxID_ANY, "to the message"), 0, wxALIGN_CENTER_VERTICAL);
    options->Add(line, 0, wxTOP, FromDIP(4));
    return hyperlink;
  };
  // The handler does not skip the event, so wxWidgets does not go on to open the link in a
  // browser.
  addWithLink(IDC_ADD_HEADER, "A&dd", IDC_HEADER_LINK, "header  ")->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) {
    EditHeader();
  });
  addWithLink(IDC_ADD_FOOTER, "&Add", IDC_FOOTER_LINK, "footer  ")->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) {
    EditFooter();
  });
  addBox(IDC_WIRELESS, "&Trim the message to make it wireless-device compatible");
  top->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
  top->Add(new CSeparator(this, 1148, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(8))), 0,
           wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);

  // Switch and text of each line, in the order of the Override enum, because the loop below
  // matches them to the rows by index.
  const std::pair<int, std::string> overrides[] = {
      {m_rule.GetOverrideFrom(), m_rule.GetOverrideFromText()},
      {m_rule.GetOverrideReplyTo(), m_rule.GetOverrideReplyToText()},
      {m_rule.GetOverrideTo(), m_rule.GetOverrideToText()},
      {m_rule.GetOverrideSubject(), m_rule.GetSubjectTemplate()},
      {m_rule.GetOverrideReturnPath(), m_rule.GetReturnPath()},
  };
  for (int line = 0; line < kOverrideCount; ++line) {
    // Any nonzero switch counts as ticked; Ok writes back only 0 or 1.
    m_overrides[line].box->SetValue(overrides[line].first != 0);
    m_overrides[line].edit->ChangeValue(ToWxString(overrides[line].second));
  }
  GetBox(IDC_SIGN)->SetValue(m_rule.GetSignForwardedMessage() != 0);
  GetBox(IDC_PLAIN_TEXT)->SetValue(m_rule.GetConvertToPlainText() != 0);
  GetBox(IDC_STRIP_ATTACHMENTS)->SetValue(m_rule.GetStripAttachments() != 0);
  GetBox(IDC_ADD_HEADER)->SetValue(m_rule.GetAddHeader() != 0);
  GetBox(IDC_ADD_FOOTER)->SetValue(m_rule.GetAddFooter() != 0);
  GetBox(IDC_WIRELESS)->SetValue(m_rule.GetTrimForWireless() != 0);
  // Setting a box from code sends no wxEVT_CHECKBOX, so the edits have to be enabled or disabled
  // here once for the loaded state.
  FollowTheBoxes();

  // This replaces the standard OK handling of wxDialog: the event is not skipped, so a refusal in
  // Ok leaves the dialog open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Ok(); }, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_FORWARD_OPTIONS); });
}

// Null when no child has the id or when the child is not a check box, such as one of the links.
wxCheckBox* CForwardOptionsDialog::GetBox(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

void CForwardOptionsDialog::FollowTheBoxes() {
  for (OverrideRow& row : m_overrides) row.edit->Enable(row.box->GetValue());
}

// The dialog works on a copy, so cancelling it leaves the rule's header as it was. OK copies the
// result back and ticks the box, on the view that an edited header is meant to be added; the tick
// reaches the rule only through Ok.
void CForwardOptionsDialog::EditHeader() {
  CMessageInMem header = m_rule.GetHeader();
  CHeaderDialog dialog(header, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_rule.GetHeader() = header;
  GetBox(IDC_ADD_HEADER)->SetValue(true);
}

// Works as EditHeader does, on the footer and its own box.
void CForwardOptionsDialog::EditFooter() {
  CMessageInMem footer = m_rule.GetFooter();
  CFooterDialog dialog(footer, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_rule.GetFooter() = footer;
  GetBox(IDC_ADD_FOOTER)->SetValue(true);
}

// Returns true when the line is refused, after showing the message and selecting the edit's text
// for retyping. An unticked line passes whatever it holds, and a text of blanks counts as empty.
bool CForwardOptionsDialog::RefuseEmpty(Override line, uint32_t messageId) {
  const OverrideRow& row = m_overrides[line];
  if (!row.box->GetValue() || !TrimText(ToUtf8(row.edit->GetValue())).empty()) return false;
  AppMessageBoxId(messageId, Platform::MB_OK | Platform::MB_ICONEXCLAMATION);
  row.edit->SelectAll();
  row.edit->ShowPosition(row.edit->GetInsertionPoint());
  row.edit->SetFocus();
  return true;
}

bool CForwardOptionsDialog::Ok() {
  // Both checks come before the first setter, so a refusal writes nothing. The short circuit means
  // that at most one message appears, even when both lines are blank.
  if (RefuseEmpty(kFrom, IDP_FROM_EMPTY) || RefuseEmpty(kTo, IDP_TO_EMPTY)) return false;
  const auto text = [this](Override line) { return ToUtf8(m_overrides[line].edit->GetValue()); };
  const auto ticked = [this](Override line) { return m_overrides[line].box->GetValue() ? 1 : 0; };
  const auto on = [this](int id) { return GetBox(id)->GetValue() ? 1 : 0; };
  // The texts are stored whether or not their box is ticked, so an unticked override keeps its
  // text for the next time. The three address texts lose their surrounding blanks.
  m_rule.SetOverrideFromText(TrimText(text(kFrom)));
  m_rule.SetOverrideFrom(ticked(kFrom));
  m_rule.SetOverrideReplyToText(TrimText(text(kReplyTo)));
  m_rule.SetOverrideReplyTo(ticked(kReplyTo));
  m_rule.SetOverrideToText(TrimText(text(kTo)));
  m_rule.SetOverrideTo(ticked(kTo));
  m_rule.SetConvertToPlainText(on(IDC_PLAIN_TEXT));
  m_rule.SetStripAttachments(on(IDC_STRIP_ATTACHMENTS));
  m_rule.SetTrimForWireless(on(IDC_WIRELESS));
  m_rule.SetAddFooter(on(IDC_ADD_FOOTER));
  m_rule.SetAddHeader(on(IDC_ADD_HEADER));
  m_rule.SetSignForwardedMessage(on(IDC_SIGN));
  m_rule.SetOverrideSubject(ticked(kSubject));
  // Subject and return path are stored exactly as typed, blanks included.
  m_rule.SetSubjectTemplate(text(kSubject));
  m_rule.SetOverrideReturnPath(ticked(kReturnPath));
  m_rule.SetReturnPath(text(kReturnPath));
  CloseDialogWith(*this, wxID_OK);
  return true;
}
