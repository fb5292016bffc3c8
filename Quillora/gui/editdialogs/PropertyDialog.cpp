// The text-property grid box.
#include "Quillora/gui/editdialogs/PropertyDialog.h"

#include <atomic>

#include <wx/button.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/base/DialogClose.h"

namespace {

// The grid wants unique internal names; captions may repeat, so items get a number.
wxString NextItemName() {
  static std::atomic<unsigned> counter{0};
  return wxString::Format("property%u", ++counter);
}

}  // namespace

CPropertyDialog::PropertyImpl::PropertyImpl(const std::string& name, const std::string& value)
    : m_item(new wxStringProperty(ToWxString(name), NextItemName(), ToWxString(value))),
      m_value(value),
      m_name(name) {}

// The dialog hands the item back before its grid goes, so it is ours here.
CPropertyDialog::PropertyImpl::~PropertyImpl() { delete m_item; }

void CPropertyDialog::PropertyImpl::UpdateValue() { m_value = ToUtf8(m_item->GetValueAsString()); }

CPropertyDialog::CPropertyDialog(const wxString& title, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  // No wxPG_DESCRIPTION: a plain grid has no help pane.
  m_grid = new CPropertyGridControl(this, IDC_PROPERTY_GRID, wxDefaultPosition, wxDefaultSize,
                                    wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED);
  m_category = m_grid->Append(new wxPropertyCategory("All"));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizer(sizer);
  SetSize(ConvertDialogToPixels(wxSize(186, 182)));
  SetMinSize(ConvertDialogToPixels(wxSize(120, 100)));
  CentreOnParent();

  m_grid->Bind(wxEVT_PG_CHANGED, &CPropertyDialog::OnValueChanged, this);
  Bind(wxEVT_BUTTON, &CPropertyDialog::OnOK, this, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_PROPERTY_DIALOG); });
}

CPropertyDialog::~CPropertyDialog() {
  // The grid would delete the items with itself; the properties own them.
  for (const PropertyPtr& property : m_properties) m_grid->RemoveProperty(property->GetItem());
}

void CPropertyDialog::AddProperty(const PropertyPtr& property) {
  m_properties.push_back(property);
  m_grid->AppendIn(m_category, property->GetItem());
  m_grid->Expand(m_category);
}

const CPropertyDialog::PropertyPtr& CPropertyDialog::FindProperty(const std::string& name) const {
  for (const PropertyPtr& property : m_properties)
    if (property->GetName() == name) return property;
  ThrowInternalError("PropertyDialog", __LINE__);
}

std::string CPropertyDialog::GetValue(const std::string& name) const { return FindProperty(name)->GetValue(); }

void CPropertyDialog::OnValueChanged(wxPropertyGridEvent& event) {
  // By item, not by caption: of two properties with one name, the edited one changes.
  for (const PropertyPtr& property : m_properties)
    if (property->GetItem() == event.GetProperty()) property->UpdateValue();
}

void CPropertyDialog::OnOK(wxCommandEvent&) {
  // A value still in the grid's editor counts as typed.
  m_grid->CommitChangesFromEditor();
  CloseDialogWith(*this, wxID_OK);
}
