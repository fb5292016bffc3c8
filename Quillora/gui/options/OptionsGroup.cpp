// The option pages' groups; see OptionsGroup.h.
#include "Quillora/gui/options/OptionsGroup.h"

#include <wx/statbmp.h>

#include "Quillora/gui/controls/Separator.h"

// Appends a captioned group to a page's column and returns its empty inner sizer, which the column
// already owns through the row, so callers only add to it.
wxSizer* AddOptionsGroup(wxWindow* page, wxSizer* column, int captionId, const char* caption, const wxArtID& picture,
                         int pictureId) {
  const int gap = page->FromDIP(6);
  column->Add(new CSeparator(page, captionId, caption), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(page, pictureId,
                              wxArtProvider::GetBitmap(picture, wxART_OTHER, page->FromDIP(wxSize(24, 24)))),
           0, wxLEFT | wxTOP, gap);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  // Proportion 1 gives the rows all the width the picture leaves.
  row->Add(rows, 1, wxLEFT | wxEXPAND, gap);
  column->Add(row, 0, wxEXPAND | wxRIGHT, gap);
  return rows;
}
