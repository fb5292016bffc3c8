// Reading back what a control drew: its Draw(dc, size) into an in-memory picture.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace gui_test {

// Paints with draw(dc, size) on a picture of that size, first filled with the fill colour.
template <class Draw>
wxImage Render(const wxSize& size, const wxColour& fill, Draw&& draw) {
  wxBitmap bitmap(size);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(fill));
    dc.Clear();
    draw(dc, size);
  }
  return bitmap.ConvertToImage();
}

inline wxColour PixelAt(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Whether any pixel in the rectangle has the colour.
inline bool AnyPixel(const wxImage& image, const wxRect& rect, const wxColour& colour) {
  for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y)
    for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x)
      if (PixelAt(image, x, y) == colour) return true;
  return false;
}

// Whether any pixel in the rectangle differs from the colour.
inline bool AnyPixelOtherThan(const wxImage& image, const wxRect& rect, const wxColour& colour) {
  for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y)
    for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x)
      if (PixelAt(image, x, y) != colour) return true;
  return false;
}

}  // namespace gui_test
