// Data and temporary folders, version text, GUID texts, unique numbers, message boxes and
// the display's colour depth.
#include "Quillora/Shared/Utility/SmallUtilities.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "Platform/MessageBox.h"
#include "Platform/PlatformError.h"
#include "Platform/SystemFolders.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/Version.h"

namespace {

// Digits are taken from the low end and put in front: 0x2F gives "F", then "2F". The loop runs at
// least once so that 0 gives "0" and not an empty text. Padding is left to FormatGuid.
std::string Hex(uint64_t value, bool upper) {
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  const char* digits = upper ? kUpper : kLower;
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace

// The path is remembered only after every step is done, so a call that throws leaves it empty and
// the next call starts again. The lock is held throughout, which keeps two threads from preparing
// the folder at the same time.
std::string GetAppDataFolder() {
  static std::mutex guard;
  static std::string folder;
  std::lock_guard<std::mutex> lock(guard);
  if (!folder.empty()) return folder;
  const std::string path = Platform::GetDataFolderPath();
  if (path.empty()) ThrowVekException("Unable to locate the application data folder.", 0);
  // Must come before CreateFolderTree, so that the modes it sets are already in force when the
  // folders are made.
  Platform::UsePrivateFileModes();
  CreateFolderTree(path);
  // The folder holds the user's mail and passwords: only its owner may enter it.
  ::chmod(path.c_str(), 0700);
  folder = path;
  return folder;
}

// Asked of the system once, on first use; a later change of the system's temporary folder is not
// noticed until the program restarts.
std::string GetTempFolder() {
  static const std::string folder = Platform::GetSystemTempFolder();
  return folder;
}

// The digits must follow the first colon directly, or start the text when there is no colon:
// "Build:0042" gives "42", while "Build: 42" gives "no_build_number" because of the blank. One
// digit is kept, so "000" gives "0".
std::string ParseBuildNumber(std::string_view buildText) {
  const size_t colon = buildText.find(':');
  if (colon != std::string_view::npos) buildText.remove_prefix(colon + 1);
  size_t digits = 0;
  while (digits < buildText.size() && buildText[digits] >= '0' && buildText[digits] <= '9') ++digits;
  if (digits == 0) return "no_build_number";
  std::string_view number = buildText.substr(0, digits);
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  return std::string(number);
}

std::string GetBuildNumber() { return ParseBuildNumber(QUILLORA_BUILD_TEXT); }

std::string GetProductVersionString() {
  return std::string(QUILLORA_PRODUCT_NAME) + ' ' + QUILLORA_PRODUCT_VERSION + '.' + GetBuildNumber() +
         ' ' + QUILLORA_EDITION;
}

std::string FormatGuid(const Platform::Guid& guid, std::string_view format) {
  uint64_t values[22];
  values[0] = guid.data1;
  values[1] = guid.data2;
  values[2] = guid.data3;
  for (int i = 0; i < 8; ++i) values[3 + i] = guid.data4[i];
  // The 11 numbers of the GUID are repeated in slots 11 to 21, so a format may spell the same GUID
  // twice.
  for (int i = 0; i < 11; ++i) values[11 + i] = values[i];

  // A tiny printf of our own: the format is only ever applied to these 22 numbers, so no
  // conversion can read an argument of the wrong type or one that is not there.
  std::string text;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text += format[i];
      continue;
    }
    size_t j = i + 1;
    if (j < format.size() && format[j] == '%') {
      text += '%';
      i = j;
      continue;
    }
    // In "%08X" the 0 asks for zero padding and the 8 is the width, so 0x1A2B becomes "00001A2B".
    // The length letters l and h are skipped, as the values are all held in 64 bits.
    const bool zeroPad = j < format.size() && format[j] == '0';
    if (zeroPad) ++j;
    size_t width = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') width = width * 10 + static_cast<size_t>(format[j++] - '0');
    while (j < format.size() && (format[j] == 'l' || format[j] == 'h')) ++j;
    if (j >= format.size() || std::strchr("Xxudi", format[j]) == nullptr) {
      text += format.substr(i, j - i);
      // Stepping back by one lets the loop look at the character at j again, as ordinary text or
      // as the start of a new conversion: "%5%d" gives "%5" followed by a number.
      i = j - 1;
      continue;
    }
    std::string digits;
    // Once the 22 numbers are used up, a conversion adds nothing, not even padding, since the
    // digits stay empty.
    if (next < 22) {
      const uint64_t value = values[next++];
      digits = (format[j] == 'X' || format[j] == 'x') ? Hex(value, format[j] == 'X') : std::to_string(value);
    }
    if (digits.size() < width && next <= 22 && !digits.empty())
      digits.insert(0, width - digits.size(), zeroPad ? '0' : ' ');
    text += digits;
    i = j;
  }
  return text;
}

// A null GUID counts as a failure just like a refused call, so it is never formatted as if it were
// a new one.
std::string FormatNewGuid(std::string_view format) {
  Platform::Guid guid;
  if (!Platform::NewGuid(guid) || guid.IsNull()) ThrowInternalErrorHere(Platform::GetLastPlatformError());
  return FormatGuid(guid, format);
}

std::string NewGuidString() { return FormatNewGuid(kGuidTextFormat); }

// Folds the four words by successive remainders, skipping zero words because a remainder by zero
// is undefined. Words 100, 30, 0 and 7 give 100 % 30 = 10, then 10 % 7 = 3. The result can be 0,
// and different GUIDs can share a result.
uint32_t UniqueNumberFromGuid(const Platform::Guid& guid) {
  uint32_t words[4];
  std::memcpy(&words[0], &guid.data1, 4);
  // Puts data2 in the low half, as the GUID's little-endian bytes would read: 0x1234 and 0x5678
  // give 0x56781234.
  words[1] = static_cast<uint32_t>(guid.data2) | (static_cast<uint32_t>(guid.data3) << 16);
  std::memcpy(&words[2], guid.data4, 4);
  std::memcpy(&words[3], guid.data4 + 4, 4);
  // The GUID's bytes are stored little-endian; on a big-endian host the byte words would
  // need swapping, which no supported system needs.
  uint32_t result = words[0];
  for (int i = 1; i < 4; ++i)
    if (words[i] != 0) result %= words[i];
  return result;
}

uint32_t GenerateUniqueNumber() {
  Platform::Guid guid;
  if (!Platform::NewGuid(guid) || guid.IsNull()) ThrowInternalErrorHere(Platform::GetLastPlatformError());
  return UniqueNumberFromGuid(guid);
}

namespace {

// Used while no query is set; being above 8, it makes IsHighColorDisplay answer true.
constexpr int kHeadlessColorDepth = 24;

std::mutex gDepthGuard;
DisplayColorDepthQuery gDepthQuery;

}  // namespace

bool IsHighColorDisplay(const wxWindow* window) {
  DisplayColorDepthQuery query;
  {
    // The query is copied under the lock and called after its release, so it may itself call
    // SetDisplayColorDepthQuery without a deadlock. A query that has just been replaced can
    // therefore still be running.
    std::lock_guard<std::mutex> lock(gDepthGuard);
    query = gDepthQuery;
  }
  const int bitsPerPixel = query ? query(window) : kHeadlessColorDepth;
  // Up to 8 bits a pixel the display has a palette of at most 256 colours.
  return bitsPerPixel > 8;
}

void SetDisplayColorDepthQuery(DisplayColorDepthQuery query) {
  std::lock_guard<std::mutex> lock(gDepthGuard);
  gDepthQuery = std::move(query);
}

int AppMessageBox(std::string_view text, uint32_t style, uint32_t /*helpId*/) {
  return Platform::ShowMessageBox(std::string(text), style, LoadResourceString(AFX_IDS_APP_TITLE));
}

int AppMessageBoxId(uint32_t stringId, uint32_t style, uint32_t helpId) {
  return AppMessageBox(LoadResourceString(stringId), style, helpId);
}
