// The values of the follow-up options dialog, without the window.
//
// An interval is stored in hours and shown in the largest unit that divides it: weeks,
// else days, else hours (0 shows as 0 hours). A typed number is read as ReadTypedNumber
// reads it (text without digits is 0). CheckFollowUpOptions tests what the user entered
// in the dialog's order and names the first refusal; only when it names none are the
// trimmed name and the interval in hours meant to be stored. A number whose hours would
// not fit the stored integer is refused like a negative one, never wrapped into some
// other interval.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/StringTable.h"

class CMimeMessage;

inline constexpr uint32_t IDS_FOLLOWUP_ENTER_NAME = 63502;
inline constexpr uint32_t IDS_FOLLOWUP_NAME_EXISTS = 63503;
inline constexpr uint32_t IDS_FOLLOWUP_WRONG_INTERVAL = 63504;
inline constexpr uint32_t IDS_FOLLOWUP_EDIT_MESSAGE = 63510;
inline constexpr Platform::StringTableEntry kFollowUpOptionsStrings[] = {
    {IDS_FOLLOWUP_ENTER_NAME, "IDS_FOLLOWUP_ENTER_NAME", "Please enter a name for this follow-up."},
    {IDS_FOLLOWUP_NAME_EXISTS, "IDS_FOLLOWUP_NAME_EXISTS",
     "There's already a follow-up with this name. Please enter a different name."},
    {IDS_FOLLOWUP_WRONG_INTERVAL, "IDS_FOLLOWUP_WRONG_INTERVAL",
     "The interval you entered is wrong. Please enter a correct interval."},
    {IDS_FOLLOWUP_EDIT_MESSAGE, "IDS_FOLLOWUP_EDIT_MESSAGE", "Please edit the follow-up message."},
};
inline const Platform::StringTableRegistration kFollowUpOptionsStringsRegistered{kFollowUpOptionsStrings};

enum IntervalUnit : int { kIntervalHours = 0, kIntervalDays = 1, kIntervalWeeks = 2 };

inline constexpr int kHoursPerDay = 24;
inline constexpr int kHoursPerWeek = 168;

struct ShownInterval {
  std::string number;  // as typed into the interval edit
  int unit = kIntervalHours;
};

// Hours in the largest whole unit. A negative value (never written by the dialog) is
// shown as it stands, in hours.
ShownInterval ShowInterval(int hours);

// Hours of number units; false when the result is negative or does not fit an int.
bool IntervalToHours(int number, int unit, int& hours);

struct FollowUpEntry {
  std::string name;
  std::string intervalText;
  int unit = kIntervalHours;
};

struct FollowUpVerdict {
  enum Field { kNone, kName, kInterval, kMessage };
  Field field = kNone;     // the field the refusal goes with
  uint32_t messageId = 0;  // the refusal's string; 0 when everything passed
  std::string name;        // trimmed
  int hours = 0;
};

// names: every follow-up of the autoresponder in page order; editedIndex: the edited
// one's place in it (skipped in the duplicate test), -1 for a new follow-up.
FollowUpVerdict CheckFollowUpOptions(const FollowUpEntry& entry, const std::vector<std::string>& names,
                                     int editedIndex, const CMimeMessage& message);
