// The columns of an imported file and the start of the import (see ImportColumnsDialog.h).
#include "Quillora/gui/importdlg/ImportColumnsDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/importdlg/ImportColumnMapDialog.h"
#include "Quillora/Shared/Utility/LastError.h"

using ImportAddresses::CColumnMappingBuilder;

// Lists the columns the import builder found and steers the builder from the user's actions. The
// constructor lets the builder fill the list through AddColumns, then binds the events that keep
// the builder's selected column in step with the selected row. MapColumn runs the mapping dialog
// on a model the builder has prepared, and Import runs the import with this dialog as its progress
// receiver. List rows are passed to the builder as column numbers, so the two orders must stay the
// same.
CImportColumnsDialog::CImportColumnsDialog(wxWindow* parent, ImportAddresses::CImportBuilder& builder)
    : wxDialog(parent, IDD_IMPORT_COLUMNS, _("Import"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_builder(builder) {
  const int gap = FromDIP(7);
  auto* intro = new wxStaticText(
      this, wxID_ANY,
      _("The following columns have been found in the file. Select a column and click \"Map Column\" to define "
        "into which prospect field the data in the column should be put."));
  // The text is wrapped before the sizer measures it; unwrapped, its full length would set the
  // width of the dialog.
  intro->Wrap(FromDIP(340));
  auto* label = new wxStaticText(this, wxID_ANY, _("&Columns:"));
  m_list = new CListCtrlEx(this, IDC_IMPORT_COLUMNS_LIST,
                           wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  m_list->InsertColumn(0, wxString());
  m_list->SetMinSize(FromDIP(wxSize(340, 160)));
  auto* map = new wxButton(this, IDC_IMPORT_MAP_COLUMN, _("&Map Column..."));
  auto* import = new wxButton(this, wxID_OK, _("&Import"));
  auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
  import->SetDefault();

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(map);
  buttons->AddStretchSpacer();
  buttons->Add(import, 0, wxRIGHT, gap);
  buttons->Add(cancel);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(intro, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(buttons, 0, wxEXPAND | wxALL, 2 * gap);
  SetSizerAndFit(top);

  // Needs the list and its column in place, because AddColumns inserts into them. A failure is
  // shown, but the dialog is still built.
  if (!m_builder.ShowColumns(*this)) ShowLastErrorText();

  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    if (!m_builder.SelectColumn(static_cast<int>(event.GetIndex()))) ShowLastErrorText();
  });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) {
    // Clears the builder's column only when no row is left selected, so a deselect event that
    // arrives with another row already selected does not wipe out that choice.
    if (m_list->GetSelectedItemCount() == 0) m_builder.ClearSelectedColumn();
  });
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
    // The double-clicked row is the one mapped, whatever was selected before.
    if (!m_builder.SelectColumn(static_cast<int>(event.GetIndex()))) {
      ShowLastErrorText();
      return;
    }
    MapColumn();
  });
  map->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MapColumn(); });
  import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Import(); });
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_IMPORT_COLUMNS); });
  CentreOnParent();
}

CImportColumnsDialog::~CImportColumnsDialog() {
  // The builder may outlive the dialog: it must not call back into a destroyed window.
  m_builder.SetProgress(nullptr);
  // Import does the same clean-up after a normal run; here it also covers an import left by an
  // exception.
  m_wait.Hide();
}

void CImportColumnsDialog::AddColumns(const std::vector<std::string>& names) {
  for (const std::string& name : names) m_list->InsertItem(m_list->GetItemCount(), ToWxString(name));
  // Autosizing measures the rows present, so it has to follow the inserts.
  m_list->SetColumnWidth(0, wxLIST_AUTOSIZE);
}

void CImportColumnsDialog::MapColumn() {
  // The mapping dialog keeps a reference to this model, so the model is declared first and
  // destroyed last.
  CColumnMappingBuilder model;
  if (!m_builder.PrepareMapping(model)) {
    ShowLastErrorText();
    return;
  }
  CImportColumnMapDialog dialog(this, model);
  dialog.ShowModal();
}

void CImportColumnsDialog::Import() {
  m_wait.ShowResource(IDS_IMPORTING_PROSPECTS, GetParent(), 0, WAIT_PROGRESS_EVERY_LEVEL);
  m_builder.SetProgress(this);
  // The result is held back until progress is detached and the wait dialog hidden, so that an
  // error message does not appear while the wait dialog is still up.
  const bool imported = m_builder.Import();
  m_builder.SetProgress(nullptr);
  m_wait.Hide();
  if (!imported) {
    ShowLastErrorText();
    return;
  }
  CloseDialogWith(*this, wxID_OK);
}
