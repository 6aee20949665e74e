/*
 * Implements the script Date value, which holds a local clock, a UTC clock and the whole hours
 * between them. A member name is looked up to a number, the number picks a row of kMembers, and
 * the row's slot gives the native function; when called, that function returns to the same row
 * through RunMember to learn what to do. A setter writes one clock and setDates then derives the
 * other from it. The hour offset is worked out when the date is created, before script arguments
 * are applied, and the setters leave it as it is.
 */
#include "uimovie/vyxdate_local.h"

#include <cstdint>
#include <cstdlib>

#include "uimovie/memberindex_local.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"

// Each of these pointers is reached through the slot of its kMembers row, which holds its address.
// CleanNativeFunctions walks that table, so a pointer without a row would be passed over there.
VyxNativeFunction* VyxDate::psMethod_getDate = nullptr;
VyxNativeFunction* VyxDate::psMethod_getDay = nullptr;
VyxNativeFunction* VyxDate::psMethod_getFullYear = nullptr;
VyxNativeFunction* VyxDate::psMethod_getHours = nullptr;
VyxNativeFunction* VyxDate::psMethod_getMilliseconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_getMinutes = nullptr;
VyxNativeFunction* VyxDate::psMethod_getMonth = nullptr;
VyxNativeFunction* VyxDate::psMethod_getSeconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_getTime = nullptr;
VyxNativeFunction* VyxDate::psMethod_getTimezoneOffset = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCDate = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCDay = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCFullYear = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCHours = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCMilliseconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCMinutes = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCMonth = nullptr;
VyxNativeFunction* VyxDate::psMethod_getUTCSeconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_getYear = nullptr;
VyxNativeFunction* VyxDate::psMethod_setDate = nullptr;
VyxNativeFunction* VyxDate::psMethod_setFullYear = nullptr;
VyxNativeFunction* VyxDate::psMethod_setHours = nullptr;
VyxNativeFunction* VyxDate::psMethod_setMilliseconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_setMinutes = nullptr;
VyxNativeFunction* VyxDate::psMethod_setMonth = nullptr;
VyxNativeFunction* VyxDate::psMethod_setSeconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_setTime = nullptr;
VyxNativeFunction* VyxDate::psMethod_setUTCDate = nullptr;
VyxNativeFunction* VyxDate::psMethod_setUTCFullYear = nullptr;
VyxNativeFunction* VyxDate::psMethod_setUTCHours = nullptr;
VyxNativeFunction* VyxDate::psMethod_setUTCMilliseconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_setUTCMinutes = nullptr;
VyxNativeFunction* VyxDate::psMethod_setUTCMonth = nullptr;
VyxNativeFunction* VyxDate::psMethod_setUTCSeconds = nullptr;
VyxNativeFunction* VyxDate::psMethod_setYear = nullptr;
VyxNativeFunction* VyxDate::psMethod_toString = nullptr;
VyxNativeFunction* VyxDate::psMethod_UTC = nullptr;

namespace {

enum Kind {
  kGet,          // an Integer of the field
  kGetDay,       // the weekday of the clock's date
  kGetOffset,    // the offset in minutes, without sign
  kGetYear,      // the local year minus 1900
  kZero,         // the Integer 0, nothing changed (getTime, setTime)
  kSet,          // the field from the first argument
  kSetFullYear,  // the year, then month and day of month when given
  kToString,
  kUndefined,  // UTC
};

// One row describes one script member. The field is a pointer to member, which lets a single
// handler read or write whichever clock field the row names; it is null for the kinds that work
// without it, so only kGet, kSet and kSetFullYear may apply it to a clock.
struct DateMember {
  const char* name;
  Kind kind;
  int32_t VyxSysClock::*field;
  bool utc;
  VyxMethodSlot slot;
};

// Declared ahead of its body because of a circle: the table needs the address of each
// sMethod_member, those call RunMember, and RunMember reads the table.
template <int kId>
VyxValue* RunMember(VyxValue* self, int argCount);

}  // namespace

// A native function receives only the value and the argument count, not which member was called.
// Making the id a template argument gives every member a function address of its own that already
// knows its row.
template <int kId>
VyxValue* VyxDate::sMethod_member(VyxValue* self, int argCount) {
  return RunMember<kId>(self, argCount);
}

namespace {

// In member-id order, from 1.
const DateMember kMembers[] = {
    {"getDate", kGet, &VyxSysClock::dayOfMonth, false, {&VyxDate::psMethod_getDate, VyxDate::sMethod_member<1>}},
    {"getDay", kGetDay, nullptr, false, {&VyxDate::psMethod_getDay, VyxDate::sMethod_member<2>}},
    {"getFullYear", kGet, &VyxSysClock::year, false, {&VyxDate::psMethod_getFullYear, VyxDate::sMethod_member<3>}},
    {"getHours", kGet, &VyxSysClock::hours, false, {&VyxDate::psMethod_getHours, VyxDate::sMethod_member<4>}},
    {"getMilliseconds",
     kGet,
     &VyxSysClock::milliseconds,
     false,
     {&VyxDate::psMethod_getMilliseconds, VyxDate::sMethod_member<5>}},
    {"getMinutes", kGet, &VyxSysClock::minutes, false, {&VyxDate::psMethod_getMinutes, VyxDate::sMethod_member<6>}},
    {"getMonth", kGet, &VyxSysClock::month, false, {&VyxDate::psMethod_getMonth, VyxDate::sMethod_member<7>}},
    {"getSeconds", kGet, &VyxSysClock::seconds, false, {&VyxDate::psMethod_getSeconds, VyxDate::sMethod_member<8>}},
    {"getTime", kZero, nullptr, false, {&VyxDate::psMethod_getTime, VyxDate::sMethod_member<9>}},
    {"getTimezoneOffset",
     kGetOffset,
     nullptr,
     false,
     {&VyxDate::psMethod_getTimezoneOffset, VyxDate::sMethod_member<10>}},
    {"getUTCDate", kGet, &VyxSysClock::dayOfMonth, true, {&VyxDate::psMethod_getUTCDate, VyxDate::sMethod_member<11>}},
    {"getUTCDay", kGetDay, nullptr, true, {&VyxDate::psMethod_getUTCDay, VyxDate::sMethod_member<12>}},
    {"getUTCFullYear",
     kGet,
     &VyxSysClock::year,
     true,
     {&VyxDate::psMethod_getUTCFullYear, VyxDate::sMethod_member<13>}},
    {"getUTCHours", kGet, &VyxSysClock::hours, true, {&VyxDate::psMethod_getUTCHours, VyxDate::sMethod_member<14>}},
    {"getUTCMilliseconds",
     kGet,
     &VyxSysClock::milliseconds,
     true,
     {&VyxDate::psMethod_getUTCMilliseconds, VyxDate::sMethod_member<15>}},
    {"getUTCMinutes",
     kGet,
     &VyxSysClock::minutes,
     true,
     {&VyxDate::psMethod_getUTCMinutes, VyxDate::sMethod_member<16>}},
    {"getUTCMonth", kGet, &VyxSysClock::month, true, {&VyxDate::psMethod_getUTCMonth, VyxDate::sMethod_member<17>}},
    {"getUTCSeconds",
     kGet,
     &VyxSysClock::seconds,
     true,
     {&VyxDate::psMethod_getUTCSeconds, VyxDate::sMethod_member<18>}},
    {"getYear", kGetYear, nullptr, false, {&VyxDate::psMethod_getYear, VyxDate::sMethod_member<19>}},
    {"setDate", kSet, &VyxSysClock::dayOfMonth, false, {&VyxDate::psMethod_setDate, VyxDate::sMethod_member<20>}},
    {"setFullYear",
     kSetFullYear,
     &VyxSysClock::year,
     false,
     {&VyxDate::psMethod_setFullYear, VyxDate::sMethod_member<21>}},
    {"setHours", kSet, &VyxSysClock::hours, false, {&VyxDate::psMethod_setHours, VyxDate::sMethod_member<22>}},
    {"setMilliseconds",
     kSet,
     &VyxSysClock::milliseconds,
     false,
     {&VyxDate::psMethod_setMilliseconds, VyxDate::sMethod_member<23>}},
    {"setMinutes", kSet, &VyxSysClock::minutes, false, {&VyxDate::psMethod_setMinutes, VyxDate::sMethod_member<24>}},
    {"setMonth", kSet, &VyxSysClock::month, false, {&VyxDate::psMethod_setMonth, VyxDate::sMethod_member<25>}},
    {"setSeconds", kSet, &VyxSysClock::seconds, false, {&VyxDate::psMethod_setSeconds, VyxDate::sMethod_member<26>}},
    {"setTime", kZero, nullptr, false, {&VyxDate::psMethod_setTime, VyxDate::sMethod_member<27>}},
    {"setUTCDate", kSet, &VyxSysClock::dayOfMonth, true, {&VyxDate::psMethod_setUTCDate, VyxDate::sMethod_member<28>}},
    {"setUTCFullYear",
     kSetFullYear,
     &VyxSysClock::year,
     true,
     {&VyxDate::psMethod_setUTCFullYear, VyxDate::sMethod_member<29>}},
    {"setUTCHours", kSet, &VyxSysClock::hours, true, {&VyxDate::psMethod_setUTCHours, VyxDate::sMethod_member<30>}},
    {"setUTCMilliseconds",
     kSet,
     &VyxSysClock::milliseconds,
     true,
     {&VyxDate::psMethod_setUTCMilliseconds, VyxDate::sMethod_member<31>}},
    {"setUTCMinutes",
     kSet,
     &VyxSysClock::minutes,
     true,
     {&VyxDate::psMethod_setUTCMinutes, VyxDate::sMethod_member<32>}},
    {"setUTCMonth", kSet, &VyxSysClock::month, true, {&VyxDate::psMethod_setUTCMonth, VyxDate::sMethod_member<33>}},
    {"setUTCSeconds",
     kSet,
     &VyxSysClock::seconds,
     true,
     {&VyxDate::psMethod_setUTCSeconds, VyxDate::sMethod_member<34>}},
    {"setYear", kSet, &VyxSysClock::year, false, {&VyxDate::psMethod_setYear, VyxDate::sMethod_member<35>}},
    {"toString", kToString, nullptr, false, {&VyxDate::psMethod_toString, VyxDate::sMethod_member<36>}},
    {"UTC", kUndefined, nullptr, false, {&VyxDate::psMethod_UTC, VyxDate::sMethod_member<37>}},
};
// This checks the number of rows but not their order. A member's position, its template argument
// and its number in kDateNames must agree: getMonth is row index 6, sMethod_member<7> and number
// 7.
static_assert(sizeof kMembers / sizeof kMembers[0] == VyxDate::kMemberCount);

// objectMemberLookup goes by the number found here and not by the name in kMembers, so a
// renumbered entry would hand out another member's function. Numbers start at 1 and are lowered by
// one to index the table.
constexpr VyxMemberIndexEntry kDateNames[] = {{"getDate", 1},
                                              {"getDay", 2},
                                              {"getFullYear", 3},
                                              {"getHours", 4},
                                              {"getMilliseconds", 5},
                                              {"getMinutes", 6},
                                              {"getMonth", 7},
                                              {"getSeconds", 8},
                                              {"getTime", 9},
                                              {"getTimezoneOffset", 10},
                                              {"getUTCDate", 11},
                                              {"getUTCDay", 12},
                                              {"getUTCFullYear", 13},
                                              {"getUTCHours", 14},
                                              {"getUTCMilliseconds", 15},
                                              {"getUTCMinutes", 16},
                                              {"getUTCMonth", 17},
                                              {"getUTCSeconds", 18},
                                              {"getYear", 19},
                                              {"setDate", 20},
                                              {"setFullYear", 21},
                                              {"setHours", 22},
                                              {"setMilliseconds", 23},
                                              {"setMinutes", 24},
                                              {"setMonth", 25},
                                              {"setSeconds", 26},
                                              {"setTime", 27},
                                              {"setUTCDate", 28},
                                              {"setUTCFullYear", 29},
                                              {"setUTCHours", 30},
                                              {"setUTCMilliseconds", 31},
                                              {"setUTCMinutes", 32},
                                              {"setUTCMonth", 33},
                                              {"setUTCSeconds", 34},
                                              {"setYear", 35},
                                              {"toString", 36},
                                              {"UTC", 37}};
constexpr VyxMemberIndex sDateNames(kDateNames);

// Indexed by the result of getDayOfWeek, where 0 is Sunday.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by the clock's month, which counts from 0 for January.
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jly", "Aug", "Sep", "Oct", "Nov", "Dec"};
// February stands at its common-year length; dateGetNumDaysInMonth gives the 29 of a leap year
// itself.
constexpr int32_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// The doomsday of each month in a common year (January and February move in a leap year).
constexpr int32_t kDoomsday[] = {31, 28, 7, 4, 9, 6, 11, 8, 5, 10, 7, 12};
// The weekday anchor of the centuries 1900, 2000, 2100 and 2200, repeating every 400 years.
constexpr int32_t kCenturyAnchor[] = {3, 2, 0, 5};

// The remainder in 0 to 6 (or 0 to 3).
int32_t Mod(int64_t n, int32_t m) { return int32_t(((n % m) + m) % m); }

// Days from 1 January 1970 to a calendar date, counting years of 400 days from March.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as the last two months of the year before, so a leap day falls at
  // the very end of the counted year and shifts no later month.
  year -= month <= 1 ? 1 : 0;
  // Integer division cuts toward zero, so a negative year is lowered by 399 first to round down.
  // Year -1 gives era -1, and the year of era below becomes 399, which keeps it within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t monthFromMarch = month > 1 ? month - 2 : month + 10;
  // The fraction gives the days before each month counted from March: 0 for March, 155 / 5 = 31
  // for April, 308 / 5 = 61 for May. The day of month counts from 1, hence the final subtraction.
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and the last constant moves day 0 to 1 January 1970. That
  // date gives era 4, year of era 369, day of year 306 and day of era 135080, and 584388 + 135080
  // - 719468 is 0.
  return era * 146097 + dayOfEra - 719468;
}

// Whole hours from UTC to local time, from the full dates of both clocks: across a month end as
// well as within one.
int32_t OffsetHours(const VyxSysClock& local, const VyxSysClock& utc) {
  // Comparing hours alone would go wrong when the clocks stand on different dates. With local time
  // 1 March 01:00 and UTC 28 February 23:00 in a common year, the day difference is 1 and the
  // offset 24 + 1 - 23 = 2.
  const int64_t days =
      DaysFromCivil(local.year, local.month, local.dayOfMonth) - DaysFromCivil(utc.year, utc.month, utc.dayOfMonth);
  return int32_t(days * 24 + local.hours - utc.hours);
}

// The type index is tested before the cast, so a Date method called on some other kind of value
// gets null here and RunMember answers undefined.
VyxDate* AsDate(VyxValue* v) {
  return v && !v->isUndefined() && v->getVtblIndex() == kVyxTypeDate ? static_cast<VyxDate*>(v) : nullptr;
}

// Callers compare the index with the argument count before they ask, so only arguments that were
// really given are converted.
int32_t IntegerArgument(int index, int argCount) { return VyxNativeArgument(index, argCount)->toInteger(); }

// Makes the other clock follow the one a setter changed.
void Follow(VyxDate* date, bool utcChanged) {
  // setDates subtracts its hours, so local to UTC takes the offset as it is and UTC to local takes
  // it negated. With an offset of 2, local 10:00 gives UTC 08:00, and UTC 08:00 gives 8 - (-2) =
  // 10 again.
  if (utcChanged) {
    VyxDate::setDates(date->m_utc, date->m_local, -date->m_offset);
  } else {
    VyxDate::setDates(date->m_local, date->m_utc, date->m_offset);
  }
}

template <int kId>
VyxValue* RunMember(VyxValue* self, int argCount) {
  const DateMember& member = kMembers[kId - 1];
  VyxDate* date = AsDate(self);
  if (!date) return gpUndefinedValue;
  // A reference, so that the setters below write into the date itself and not into a copy.
  VyxSysClock& clock = member.utc ? date->m_utc : date->m_local;
  switch (member.kind) {
    case kGet:
      return VyxInteger::Create(clock.*member.field);
    case kGetDay:
      return VyxInteger::Create(VyxDate::getDayOfWeek(clock.year, clock.month, clock.dayOfMonth));
    case kGetOffset:
      // Widened to 64 bits before the multiplication and the absolute value; an offset of -5 gives
      // 300.
      return VyxInteger::Create(int32_t(std::abs(int64_t(date->m_offset) * 60)));
    case kGetYear:
      return VyxInteger::Create(date->m_local.year - 1900);
    case kZero:
      return VyxInteger::Create(0);
    case kSet:
    case kSetFullYear:
      // Without an argument the date keeps both clocks unchanged, and the result is undefined
      // instead of the 0 of a completed set.
      if (argCount < 1) return gpUndefinedValue;
      clock.*member.field = IntegerArgument(0, argCount);
      // The year has already been stored through the row's field. Month and day are optional and
      // positional, so a day can only be given together with a month.
      if (member.kind == kSetFullYear && argCount > 1) clock.month = IntegerArgument(1, argCount);
      if (member.kind == kSetFullYear && argCount > 2) clock.dayOfMonth = IntegerArgument(2, argCount);
      // Runs after all the fields are in place, because carrying a day over depends on the month
      // and year just stored.
      Follow(date, member.utc);
      return VyxInteger::Create(0);
    case kToString: {
      QelStringC text;
      date->toString(text);
      return VyxString::Create(text);
    }
    default:  // UTC
      return gpUndefinedValue;
  }
}

}  // namespace

const VyxMemberIndexEntry* DateMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sDateNames.in_word_set(name, length);
}

// Gives the function of a built-in member, or null when the name is not one of them. The result
// does not depend on which date is asked.
VyxValue* VyxDate::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = DateMembersIndex::in_word_set(name->c_str(), name->GetLength());
  return entry ? kMembers[entry->number - 1].slot.Get() : nullptr;
}

void VyxDate::CleanNativeFunctions() {
  for (const DateMember& member : kMembers) member.slot.Release();
}

VyxDate* VyxDate::CreateFromArguments(int argCount) {
  auto* made = new VyxDate();
  // The host's clock callback may be absent; both clocks then keep what the constructor gave them.
  // The flag asks for local time when true and UTC when false.
  if (gVyxFuncs.GetClock) {
    gVyxFuncs.GetClock(&made->m_local, true);
    gVyxFuncs.GetClock(&made->m_utc, false);
  }
  // Has to come before the arguments are applied: they overwrite only the local clock, and
  // comparing it with the present UTC time afterwards would give the distance between two dates
  // instead of the zone offset.
  made->m_offset = OffsetHours(made->m_local, made->m_utc);
  // The order of the script's constructor arguments; an eighth and later ones are ignored.
  int32_t VyxSysClock::*const kArguments[] = {
      &VyxSysClock::year,    &VyxSysClock::month,   &VyxSysClock::dayOfMonth,  &VyxSysClock::hours,
      &VyxSysClock::minutes, &VyxSysClock::seconds, &VyxSysClock::milliseconds};
  int index = 0;
  for (int32_t VyxSysClock::*field : kArguments) {
    if (index >= argCount) break;
    const int32_t value = IntegerArgument(index++, argCount);
    // An argument of -1 keeps the present value of its field, so the arguments 2024, -1, 5 mean
    // the 5th of the current month in 2024.
    if (value != -1) made->m_local.*field = value;
  }
  // Derives UTC anew from the finished local clock, replacing the reading taken above, which
  // served only for the offset.
  setDates(made->m_local, made->m_utc, made->m_offset);
  return made;
}

// Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
bool VyxDate::dateIsYearLeap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month counts from 0. One outside 0 to 11 answers 31 without reading the table, which matters
// because scripts can store such months.
int32_t VyxDate::dateGetNumDaysInMonth(int32_t month, int32_t year) {
  if (month < 0 || month > 11) return 31;
  return month == 1 && dateIsYearLeap(year) ? 29 : kDaysInMonth[month];
}

// Uses the doomsday rule: certain dates of a year, one per month in kDoomsday, share a weekday,
// found from the century's anchor plus the years since and their leap days. For 15 March 2024 the
// day lies 15 - 7 = 8 past doomsday, which leaves 1; adding anchor 2, 24 years and 6 leap days
// gives 33, and 33 mod 7 is 5, Friday.
int32_t VyxDate::getDayOfWeek(int32_t year, int32_t month, int32_t day) {
  const int32_t century = year / 100;
  const int32_t anchor = kCenturyAnchor[Mod(int64_t(century) - 19, 4)];
  int32_t doomsday = month + 1;
  // The table is read only for a real month; any other keeps the stand-by value set above. In a
  // leap year January's date becomes 32 and February's 29.
  if (month >= 0 && month <= 11) doomsday = kDoomsday[month] + (month <= 1 && dateIsYearLeap(year) ? 1 : 0);
  const int64_t yy = int64_t(year) - 100 * int64_t(century);
  // Years before 0 make yy negative, and subtracting 3 first rounds the quarter down instead of
  // toward zero: -1 gives -1, not 0.
  return Mod(int64_t(Mod(int64_t(day) - doomsday, 7)) + anchor + yy + (yy >= 0 ? yy / 4 : (yy - 3) / 4), 7);
}

// Writes to the destination the source's time less the given hours, moving the date by at most one
// day. The source is left alone.
void VyxDate::setDates(const VyxSysClock& source, VyxSysClock& destination, int32_t hours) {
  destination.year = source.year;
  destination.month = source.month;
  destination.dayOfMonth = source.dayOfMonth;
  // Computed in 64 bits because a script can store any integer as the hour.
  const int64_t h = int64_t(source.hours) - hours;
  if (h > 23) {
    destination.hours = int32_t(h % 24);
    // Stepping past the end of a month can also end the year. From 31 December 2023 23:00 with
    // hours -5, h is 28: the hour becomes 4, day 32 exceeds 31, and the date turns to 1 January
    // 2024.
    if (++destination.dayOfMonth > dateGetNumDaysInMonth(source.month, source.year)) {
      destination.dayOfMonth = 1;
      if (++destination.month > 11) {
        destination.month = 0;
        ++destination.year;
      }
    }
  } else if (h < 0) {
    destination.hours = int32_t(h + 24);
    if (--destination.dayOfMonth <= 0) {
      // The month steps back before its length is asked for, since the new day is the last of the
      // earlier month. From 1 March 2024 01:00 with hours 2, h is -1, which gives 23:00 on 29
      // February.
      if (--destination.month < 0) {
        destination.month = 11;
        --destination.year;
      }
      destination.dayOfMonth = dateGetNumDaysInMonth(destination.month, destination.year);
    }
  } else {
    destination.hours = int32_t(h);
  }
  // Copied as they are, because the two clocks differ by whole hours only.
  destination.minutes = source.minutes;
  destination.seconds = source.seconds;
  destination.milliseconds = source.milliseconds;
}

// Prints the local clock, with the weekday worked out from the date since it is not taken from the
// clock. 15 March 2024 09:05:07 at offset 1 reads "Fri Mar 15 09:05:07 GMT+0100 2024".
void VyxDate::toString(QelStringC& text) const {
  const VyxSysClock& c = m_local;
  const int32_t weekday = getDayOfWeek(c.year, c.month, c.dayOfMonth);
  // A month a script set outside 0-11 has no name.
  const char* month = c.month >= 0 && c.month <= 11 ? kMonthNames[c.month] : "???";
  // The sign is printed as a character of its own, so the hours go in as an absolute value: -5
  // becomes GMT-0500.
  text.Format("%s %s %d %02d:%02d:%02d GMT%c%02d00 %d", kDayNames[weekday], month, c.dayOfMonth, c.hours, c.minutes,
              c.seconds, m_offset < 0 ? '-' : '+', int32_t(std::abs(int64_t(m_offset))), c.year);
}
