// The on/off picture of a rule page's section heading.
#include "Quillora/gui/autoresponder/SectionIcon.h"

#include <wx/artprov.h>

namespace {

// Maps a section's picture number to toolkit art and draws it, greyed when off. The control keeps
// both numbers and redraws only when its state changes.
struct IconArt {
  int on;
  int off;
  wxArtID art;
};

// The toolkit's pictures that stand for each section.
const IconArt kIcons[] = {
    {IDI_CONDITIONS_ON, IDI_CONDITIONS_OFF, wxART_FIND},
    {IDI_ACTIONS_ON, IDI_ACTIONS_OFF, wxART_EXECUTABLE_FILE},
    {IDI_ADVANCED_ON, IDI_ADVANCED_OFF, wxART_HELP_SETTINGS},
};

// An unknown number falls back to the first entry, the conditions picture.
const IconArt& ArtOf(int onIcon) {
  for (const IconArt& icon : kIcons)
    if (icon.on == onIcon) return icon;
  return kIcons[0];
}

wxBitmap Picture(const wxWindow* window, int onIcon, bool on) {
  const wxImage image =
      wxArtProvider::GetBitmap(ArtOf(onIcon).art, wxART_OTHER, window->FromDIP(wxSize(24, 24))).ConvertToImage();
  return wxBitmap(on ? image : image.ConvertToDisabled());
}

}  // namespace

// The picture starts as on, matching the initial value of m_on; otherwise SetOn's early return
// could leave the wrong one showing.
CSectionIcon::CSectionIcon(wxWindow* parent, int id, int onIcon)
    : wxStaticBitmap(parent, id, Picture(parent, onIcon, true)), m_onIcon(onIcon), m_offIcon(ArtOf(onIcon).off) {}

void CSectionIcon::SetOn(bool on) {
  if (on == m_on) return;
  m_on = on;
  SetBitmap(Picture(this, m_onIcon, on));
}
