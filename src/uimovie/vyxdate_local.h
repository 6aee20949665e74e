#pragma once
// VyxDate: the script Date (type 29). It holds a date and time of day twice as calendar fields,
// in local time and in UTC, with a whole-hour offset between them, and never a count of
// milliseconds. The current time comes from the clock callback (slot 36). Fields that scripts set
// are stored as given; only the hour carry of setDates moves the other clock.

#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxsysclock.h"

class VyxNativeFunction;

class VyxDate final : public VyxObject {
 public:
  static constexpr int kMemberCount = 37;

  VyxDate() : VyxObject(kVyxTypeDate, 8) {}

  // A method as its method object; null for other names and a null `self`.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;

  // The Date branch of object creation: the clock now, then the arguments year, month, day,
  // hours, minutes, seconds and milliseconds (the first on top of the operand stack; -1 counts as
  // absent) replace the local fields, and the UTC clock follows.
  static VyxDate* CreateFromArguments(int argCount);

  // "Mon Jan 5 09:03:07 GMT+0000 2004" from the local clock and the offset.
  void toString(QelStringC& text) const;

  static bool dateIsYearLeap(int32_t year);
  // 31 for a month outside 0-11.
  static int32_t dateGetNumDaysInMonth(int32_t month, int32_t year);
  // 0 Sunday to 6 Saturday, by the doomsday rule; day 0 is the day before the 1st.
  static int32_t getDayOfWeek(int32_t year, int32_t month, int32_t day);
  // `destination` becomes `source` moved back by `hours`, carrying at most one day.
  static void setDates(const VyxSysClock& source, VyxSysClock& destination, int32_t hours);

  static void CleanNativeFunctions();
  // The routine of member `kId` (1-37, in the order of the member table).
  template <int kId>
  static VyxValue* sMethod_member(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_getDate;
  static VyxNativeFunction* psMethod_getDay;
  static VyxNativeFunction* psMethod_getFullYear;
  static VyxNativeFunction* psMethod_getHours;
  static VyxNativeFunction* psMethod_getMilliseconds;
  static VyxNativeFunction* psMethod_getMinutes;
  static VyxNativeFunction* psMethod_getMonth;
  static VyxNativeFunction* psMethod_getSeconds;
  static VyxNativeFunction* psMethod_getTime;
  static VyxNativeFunction* psMethod_getTimezoneOffset;
  static VyxNativeFunction* psMethod_getUTCDate;
  static VyxNativeFunction* psMethod_getUTCDay;
  static VyxNativeFunction* psMethod_getUTCFullYear;
  static VyxNativeFunction* psMethod_getUTCHours;
  static VyxNativeFunction* psMethod_getUTCMilliseconds;
  static VyxNativeFunction* psMethod_getUTCMinutes;
  static VyxNativeFunction* psMethod_getUTCMonth;
  static VyxNativeFunction* psMethod_getUTCSeconds;
  static VyxNativeFunction* psMethod_getYear;
  static VyxNativeFunction* psMethod_setDate;
  static VyxNativeFunction* psMethod_setFullYear;
  static VyxNativeFunction* psMethod_setHours;
  static VyxNativeFunction* psMethod_setMilliseconds;
  static VyxNativeFunction* psMethod_setMinutes;
  static VyxNativeFunction* psMethod_setMonth;
  static VyxNativeFunction* psMethod_setSeconds;
  static VyxNativeFunction* psMethod_setTime;
  static VyxNativeFunction* psMethod_setUTCDate;
  static VyxNativeFunction* psMethod_setUTCFullYear;
  static VyxNativeFunction* psMethod_setUTCHours;
  static VyxNativeFunction* psMethod_setUTCMilliseconds;
  static VyxNativeFunction* psMethod_setUTCMinutes;
  static VyxNativeFunction* psMethod_setUTCMonth;
  static VyxNativeFunction* psMethod_setUTCSeconds;
  static VyxNativeFunction* psMethod_setYear;
  static VyxNativeFunction* psMethod_toString;
  static VyxNativeFunction* psMethod_UTC;

  VyxSysClock m_local{};
  VyxSysClock m_utc{};
  int32_t m_offset = 0;  // whole hours, local minus UTC
};

struct DateMembersIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
