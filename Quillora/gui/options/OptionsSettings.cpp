// The option pages' values; see OptionsSettings.h.
#include "Quillora/gui/options/OptionsSettings.h"

#include <climits>
#include <iterator>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextScanners.h"
#include "Quillora/engine/worker/Schedule.h"
#include "Quillora/gui/setup/ScheduleSettings.h"
#include "Quillora/gui/setup/SetupStrings.h"
#include "Quillora/gui/shell/StartWithSystem.h"
#include "Quillora/gui/tools/LiveUpdateNotice.h"

namespace {

constexpr int kBytesPerKilobyte = 1024;

bool ReadFlag(const CSettingKey& key) { return ReadIntSettingByKey(key) != 0; }
void WriteFlag(bool value, const CSettingKey& key) { WriteIntSettingByKey(value ? 1 : 0, key); }

void WriteText(const std::string& value, const CSettingKey& key) { WriteStringSetting(value, key.section, key.key); }

std::optional<OptionsProblem> Problem(int control, uint32_t message) {
  return OptionsProblem{control, LoadResourceString(message)};
}

}  // namespace

int KilobytesShown(int bytes) { return bytes / kBytesPerKilobyte; }

int BytesStored(int kilobytes) { return kilobytes * kBytesPerKilobyte; }

int ExpireUnitItem(int stored) {
  const int count = static_cast<int>(std::size(kExpireUnits));
  return stored < 0 || stored >= count ? 2 : stored;
}

DeliveryEnables DeliveryEnablesFor(bool usePeriod, bool expire, bool limitSize) {
  return {usePeriod, !usePeriod, expire, limitSize, limitSize};
}

DeliveryValues ReadDeliveryValues() {
  DeliveryValues values;
  values.usePeriod = ReadFlag(kUsePeriodOption);
  values.period = std::to_string(ReadIntSettingByKey(kPeriodOption));
  values.schedule = ReadStringSettingByKey(kScheduleOption);
  values.expire = ReadFlag(kExpireOption);
  values.expireAfter = std::to_string(ReadIntSettingByKey(kExpireAfterOption));
  values.expireUnit = ExpireUnitItem(ReadIntSettingByKey(kExpireUnitOption));
  values.limitSize = ReadFlag(kLimitSizeOption);
  values.maxSizeKilobytes = std::to_string(KilobytesShown(ReadIntSettingByKey(kMaxSizeOption)));
  values.removeTooLarge = ReadFlag(kRemoveTooLargeOption);
  values.capitalize = ReadFlag(kCapitalizeOption);
  values.substitute = ReadStringSettingByKey(kSubstituteOption);
  return values;
}

std::optional<OptionsProblem> CheckDeliveryValues(const DeliveryValues& values) {
  // Only the schedule that is chosen is looked at: the other edit may hold anything.
  if (values.usePeriod) {
    if (ReadTypedNumber(values.period) < 1) return Problem(IDC_DELIVERY_PERIOD, IDS_PERIOD_NOT_POSITIVE);
  } else if (!IsScheduleValid(values.schedule)) {
    return Problem(IDC_DELIVERY_SCHEDULE, IDS_BAD_SCHEDULE);
  }
  if (values.expire && ReadTypedNumber(values.expireAfter) < 1) {
    return Problem(IDC_DELIVERY_EXPIRE_AFTER, IDS_BAD_EXPIRY_DELAY);
  }
  if (values.limitSize) {
    // The size is stored in bytes: kilobytes beyond what that number holds would wrap.
    const int kilobytes = ReadTypedNumber(values.maxSizeKilobytes);
    if (kilobytes < 1 || kilobytes > INT_MAX / kBytesPerKilobyte) {
      return Problem(IDC_DELIVERY_MAX_SIZE, IDS_BAD_MESSAGE_SIZE);
    }
  }
  if (values.substitute.empty()) return OptionsProblem{IDC_DELIVERY_SUBSTITUTE, kEmptySubstitute};
  return std::nullopt;
}

void SaveDeliveryValues(const DeliveryValues& values) {
  WriteFlag(values.usePeriod, kUsePeriodOption);
  WriteIntSettingByKey(ReadTypedNumber(values.period), kPeriodOption);
  WriteText(values.schedule, kScheduleOption);
  WriteFlag(values.expire, kExpireOption);
  WriteIntSettingByKey(ReadTypedNumber(values.expireAfter), kExpireAfterOption);
  WriteIntSettingByKey(values.expireUnit, kExpireUnitOption);
  WriteFlag(values.limitSize, kLimitSizeOption);
  // A size refused by the check never gets here while the limit is on; while it is off the
  // text is stored as far as it is a number that fits.
  const int kilobytes = ReadTypedNumber(values.maxSizeKilobytes);
  if (kilobytes >= INT_MIN / kBytesPerKilobyte && kilobytes <= INT_MAX / kBytesPerKilobyte) {
    WriteIntSettingByKey(BytesStored(kilobytes), kMaxSizeOption);
  }
  WriteFlag(values.removeTooLarge, kRemoveTooLargeOption);
  WriteFlag(values.capitalize, kCapitalizeOption);
  WriteText(values.substitute, kSubstituteOption);
}

std::string TooLargeReplyPath() { return JoinPath(GetAppDataFolder(), ReadStringSettingByKey(kTooLargeReplyOption)); }

OtherEnables OtherEnablesFor(bool enableLogging, bool limitLogSize) {
  return {enableLogging, enableLogging && limitLogSize};
}

OtherValues ReadOtherValues() {
  OtherValues values;
  values.startWithSystem = IsStartWithSystemEnabled();
  values.liveUpdate = ReadFlag(kLiveUpdate);
  values.showSplash = ReadFlag(kShowSplashOption);
  values.saveLayout = ReadFlag(kSaveLayoutOption);
  values.enableLogging = ReadFlag(kEnableLoggingOption);
  values.limitLogSize = ReadFlag(kLimitLogSizeOption);
  values.maxLogSize = std::to_string(ReadIntSettingByKey(kMaxLogSizeOption));
  values.logErrorsOnly = ReadFlag(kLogErrorsOnlyOption);
  return values;
}

std::optional<OptionsProblem> CheckOtherValues(const OtherValues& values) {
  // Also while logging is off: the limit box keeps its tick and the size goes with it.
  if (values.limitLogSize && ReadTypedNumber(values.maxLogSize) < 1) {
    return Problem(IDC_OTHER_MAX_LOG_SIZE, IDS_BAD_LOG_SIZE);
  }
  return std::nullopt;
}

void SaveOtherValues(const OtherValues& values) {
  WriteFlag(values.showSplash, kShowSplashOption);
  WriteFlag(values.saveLayout, kSaveLayoutOption);
  // The entry is left alone while it already says what the box says: a program that was
  // moved keeps its entry until the user changes the box.
  const bool entry = IsStartWithSystemEnabled();
  if (!values.startWithSystem && entry) {
    (void)DisableStartWithSystem();
  } else if (values.startWithSystem && !entry) {
    (void)EnableStartWithSystem();
  }
  WriteFlag(values.enableLogging, kEnableLoggingOption);
  WriteFlag(values.limitLogSize, kLimitLogSizeOption);
  WriteIntSettingByKey(ReadTypedNumber(values.maxLogSize), kMaxLogSizeOption);
  WriteFlag(values.logErrorsOnly, kLogErrorsOnlyOption);
  WriteFlag(values.liveUpdate, kLiveUpdate);
}
