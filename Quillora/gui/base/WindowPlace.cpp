// Reading and writing a window's kept place.
#include "Quillora/gui/base/WindowPlace.h"

#include "Quillora/Shared/Utility/Settings.h"

namespace {

// Keeps a window rectangle as four separate integer settings and reads it back as one value or
// none.
constexpr int32_t kMissing = -32000;

}  // namespace

std::optional<wxRect> ReadWindowPlace(std::string_view section) {
  const int32_t left = ReadIntSetting(section, "Left", kMissing);
  const int32_t top = ReadIntSetting(section, "Top", kMissing);
  const int32_t width = ReadIntSetting(section, "Width", kMissing);
  const int32_t height = ReadIntSetting(section, "Height", kMissing);
  // A stored -32000 counts as absent too, while other negative values pass: Left = -1200 comes
  // back as x = -1200.
  if (left == kMissing || top == kMissing || width == kMissing || height == kMissing) return std::nullopt;
  return wxRect(left, top, width, height);
}

void WriteWindowPlace(std::string_view section, const wxRect& place) {
  WriteIntSetting(place.x, section, "Left");
  WriteIntSetting(place.y, section, "Top");
  WriteIntSetting(place.width, section, "Width");
  WriteIntSetting(place.height, section, "Height");
}
