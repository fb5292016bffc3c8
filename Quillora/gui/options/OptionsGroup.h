// The look both option pages share: a group is a separator caption over the group's rows,
// with the group's picture at the left of the rows.
#pragma once

#include <wx/artprov.h>
#include <wx/sizer.h>

// Adds the group to the page's column and answers the sizer its rows go into.
wxSizer* AddOptionsGroup(wxWindow* page, wxSizer* column, int captionId, const char* caption, const wxArtID& picture,
                         int pictureId = wxID_ANY);
