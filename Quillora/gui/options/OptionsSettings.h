// The values behind the two option pages of our own, without a window: what each page
// reads from the settings file, which of its controls are usable for a given state of its
// boxes, the check of typed values, and the save.
//
// Promises: numbers typed into the pages are read as ReadTypedNumber reads them (leading
// blanks and a sign, digits up to the first other character, no digits is 0). The
// incoming size limit is shown in kilobytes (bytes / 1024, rounded down) and stored in
// bytes (kilobytes x 1024); a size whose bytes would not fit the stored number is refused
// like a size below 1. A check names the first failing field with its message and writes
// nothing. The Other page's save touches the autostart entry only when the box and the
// entry disagree.
#pragma once

#include <optional>
#include <string>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/Settings.h"

inline constexpr uint32_t IDS_OPTIONS_CAPTION = 61601;
inline constexpr uint32_t IDS_BAD_SCHEDULE = 62553;
inline constexpr uint32_t IDS_BAD_LOG_SIZE = 62554;
inline constexpr uint32_t IDS_BAD_EXPIRY_DELAY = 62555;
inline constexpr uint32_t IDS_BAD_MESSAGE_SIZE = 62902;
inline constexpr Platform::StringTableEntry kOptionsStrings[] = {
    {IDS_OPTIONS_CAPTION, "IDS_OPTIONS_CAPTION", "Options"},
    {IDS_BAD_SCHEDULE, "IDS_BAD_SCHEDULE", "The schedule you have entered is invalid."},
    {IDS_BAD_LOG_SIZE, "IDS_BAD_LOG_SIZE", "The maximum log size must be an integer greater than zero."},
    {IDS_BAD_EXPIRY_DELAY, "IDS_BAD_EXPIRY_DELAY", "The notification delay you have entered is invalid."},
    {IDS_BAD_MESSAGE_SIZE, "IDS_BAD_MESSAGE_SIZE", "The message size you have entered is invalid."},
};
inline const Platform::StringTableRegistration kOptionsStringsRegistered{kOptionsStrings};

// Control numbers of the Mail Delivery page that a check can point at.
inline constexpr int IDC_DELIVERY_EVERY = 1000;
inline constexpr int IDC_DELIVERY_PERIOD = 1001;
inline constexpr int IDC_DELIVERY_CUSTOM = 1002;
inline constexpr int IDC_DELIVERY_SCHEDULE = 1003;
inline constexpr int IDC_DELIVERY_EXPIRE_AFTER = 1008;
inline constexpr int IDC_DELIVERY_MAX_SIZE = 1014;
inline constexpr int IDC_DELIVERY_SUBSTITUTE = 1024;
// The Other page's log size.
inline constexpr int IDC_OTHER_MAX_LOG_SIZE = 1014;

inline constexpr CSettingKey kUsePeriodOption{"Service", "UsePeriod", "", 1};
inline constexpr CSettingKey kPeriodOption{"Service", "Period", "", 60};
inline constexpr CSettingKey kScheduleOption{"Service", "Schedule", "", 0};
inline constexpr CSettingKey kExpireOption{"Service", "ExpireOutgoingMessages", "", 0};
inline constexpr CSettingKey kExpireAfterOption{"Service", "ExpireOutgoingAfter", "", 7};
inline constexpr CSettingKey kExpireUnitOption{"Service", "ExpireOutgoingUnit", "", 2};
inline constexpr CSettingKey kLimitSizeOption{"Service", "LimitPop3MessageSize", "", 0};
inline constexpr CSettingKey kMaxSizeOption{"Service", "MaxPop3MessageSize", "", 5120000};
inline constexpr CSettingKey kTooLargeReplyOption{"Service", "TooLargeReply", "toolarge.dat", 0};
inline constexpr CSettingKey kRemoveTooLargeOption{"Service", "RemoveTooLargePop3Message", "", 0};
inline constexpr CSettingKey kCapitalizeOption{"Service", "CapitalizeNames", "", 1};
inline constexpr CSettingKey kSubstituteOption{"Service", "SubstituteName", "Friend", 0};

inline constexpr CSettingKey kShowSplashOption{"General", "ShowSplash", "", 1};
inline constexpr CSettingKey kSaveLayoutOption{"General", "SaveLayout", "", 1};
inline constexpr CSettingKey kEnableLoggingOption{"Service", "EnableLogging", "", 1};
inline constexpr CSettingKey kLimitLogSizeOption{"Service", "LimitLogSize", "", 1};
inline constexpr CSettingKey kMaxLogSizeOption{"Service", "MaxLogSize", "", 1024};
inline constexpr CSettingKey kLogErrorsOnlyOption{"Service", "LogErrorsOnly", "", 0};
inline constexpr CSettingKey kConfiguredOption{"Execution", "Configured", "", 0};

// The units of the expiry delay, in the order of their list.
inline constexpr const char* kExpireUnits[] = {"Minutes", "Hours", "Days"};

// A stored size in bytes as the page shows it, and a typed size as it is stored.
int KilobytesShown(int bytes);
int BytesStored(int kilobytes);
// The list item of a stored unit: one outside the list reads as "Days".
int ExpireUnitItem(int stored);

struct OptionsProblem {
  int control;  // the edit whose text is selected
  std::string message;
};

struct DeliveryValues {
  bool usePeriod = true;
  std::string period;
  std::string schedule;
  bool expire = false;
  std::string expireAfter;
  int expireUnit = 2;
  bool limitSize = false;
  std::string maxSizeKilobytes;
  bool removeTooLarge = false;
  bool capitalize = true;
  std::string substitute;
};

struct DeliveryEnables {
  bool periodEdit;
  bool scheduleEdit;
  bool expiryControls;  // the delay and its unit
  bool sizeControls;    // the size, its labels, the reply line and the removal box
  bool replyLink;       // the link is shown (else the grey label stands in its place)
};
DeliveryEnables DeliveryEnablesFor(bool usePeriod, bool expire, bool limitSize);

DeliveryValues ReadDeliveryValues();
std::optional<OptionsProblem> CheckDeliveryValues(const DeliveryValues& values);
// Every key of the page but the reply message's file.
void SaveDeliveryValues(const DeliveryValues& values);
// The reply's file: the data folder joined with [Service] TooLargeReply.
std::string TooLargeReplyPath();

struct OtherValues {
  bool startWithSystem = false;
  bool liveUpdate = false;
  bool showSplash = true;
  bool saveLayout = true;
  bool enableLogging = true;
  bool limitLogSize = true;
  std::string maxLogSize;
  bool logErrorsOnly = false;
};

struct OtherEnables {
  bool limitBox;    // the limit box and the errors-only box
  bool sizeEdit;    // the size and its "kb"
};
OtherEnables OtherEnablesFor(bool enableLogging, bool limitLogSize);

OtherValues ReadOtherValues();
std::optional<OptionsProblem> CheckOtherValues(const OtherValues& values);
void SaveOtherValues(const OtherValues& values);
