// The Date object over chosen clocks (slot 36): leap years and weekdays, the two clocks and their
// offset (taken from the full dates, so also across a month end), the getters and setters, the
// text form, and Dates made by object creation.

#include "uimovie/vyxdate_local.h"

#include <string>
#include <vector>

#include "nativecall.h"
#include "scriptrun.h"

namespace {

using vyxtest::CallDescribed;
using vyxtest::Int;

VyxSysClock gLocal{};
VyxSysClock gUtc{};
// The game's clock callback. A Date takes both its readings through it, so its offset comes from
// how the two globals differ.
void ChosenClock(VyxSysClock* clock, bool local) { *clock = local ? gLocal : gUtc; }

// seconds, minutes, hours, weekday (never read), day, month, year, milliseconds
VyxSysClock Clock(int year, int month, int day, int hours, int minutes = 0, int seconds = 0, int ms = 0) {
  // The weekday is a fixed 6, so a right weekday in the texts must have been worked out from the
  // date. Months count from 0, as in Clock(2004, 0, 5) for 5 January.
  return VyxSysClock{seconds, minutes, hours, 6, day, month, year, ms};
}

class DateTest : public vyxtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    gVyxFuncs.GetClock = ChosenClock;
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
  }
  void TearDown() override {
    for (VyxValue* v : m_held) v->Release();
    m_held.clear();
    ScriptTest::TearDown();
  }
  // A Date made now from the chosen clocks, held for the test.
  VyxDate* Now(VyxSysClock local, VyxSysClock utc) {
    gLocal = local;
    gUtc = utc;
    // With no arguments the Date takes its fields from the clocks, so both have to be set first.
    VyxDate* date = VyxDate::CreateFromArguments(0);
    date->AddRef();
    m_held.push_back(date);
    return date;
  }
  // Hides ScriptTest::Text, which takes a script value; the last test names that one in full.
  static std::string Text(VyxDate* date) {
    QelStringC text;
    date->toString(text);
    return text.c_str();
  }

  VyxCIH* m_root = nullptr;
  std::vector<VyxValue*> m_held;
};

TEST_F(DateTest, LeapYearsAndWeekdays) {
  // 2000 and 1600 divide by 400; 1900 and 2100 divide by 100 but not by 400 and are no leap years.
  for (int year : {2000, 2004, 1600}) EXPECT_TRUE(VyxDate::dateIsYearLeap(year)) << year;
  for (int year : {1900, 2003, 2100}) EXPECT_FALSE(VyxDate::dateIsYearLeap(year)) << year;
  EXPECT_EQ(VyxDate::dateGetNumDaysInMonth(1, 2004), 29);
  EXPECT_EQ(VyxDate::dateGetNumDaysInMonth(1, 1900), 28);
  // 12 lies past December, which is month 11, and is still answered with 31 days.
  EXPECT_EQ(VyxDate::dateGetNumDaysInMonth(12, 2004), 31);
  struct Case {
    int year, month, day, weekday;
  };
  // Days outside the month roll over: day 0 of March 2004 is Sunday 29 February, and day 32 of
  // January is the same Sunday as 1 February.
  for (const Case& c : {Case{2004, 0, 5, 1}, Case{2000, 1, 29, 2}, Case{1999, 11, 31, 5}, Case{2004, 2, 0, 0},
                        Case{2004, 0, 32, 0}, Case{2004, 1, 1, 0}, Case{1969, 6, 20, 0}, Case{2026, 11, 16, 3}}) {
    EXPECT_EQ(VyxDate::getDayOfWeek(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST_F(DateTest, WithOffsetZeroTheClocksAgree) {
  VyxDate* date = Now(Clock(2004, 0, 5, 9, 3, 7, 250), Clock(2004, 0, 5, 9, 3, 7, 250));
  EXPECT_EQ(Text(date), "Mon Jan 5 09:03:07 GMT+0000 2004");
  for (const char* part : {"Date", "Day", "FullYear", "Hours", "Milliseconds", "Minutes", "Month", "Seconds"}) {
    const std::string local = std::string("get") + part, utc = std::string("getUTC") + part;
    EXPECT_EQ(CallDescribed(date, local.c_str()), CallDescribed(date, utc.c_str())) << part;
  }
  EXPECT_EQ(CallDescribed(date, "getDay"), "i:1");
  EXPECT_EQ(CallDescribed(date, "getMilliseconds"), "i:250");
  EXPECT_EQ(CallDescribed(date, "getTimezoneOffset"), "i:0");
  EXPECT_EQ(CallDescribed(date, "getTime"), "i:0");
  EXPECT_EQ(CallDescribed(date, "getYear"), "i:104");
  EXPECT_EQ(CallDescribed(date, "UTC"), "undefined");
  EXPECT_EQ(CallDescribed(date, "toString"), "s:Mon Jan 5 09:03:07 GMT+0000 2004");
  // Letter case counts in the method names of a Date, unlike those of a Color.
  EXPECT_EQ(CallDescribed(date, "gettime"), "(no method)");

  // Setters without an argument change nothing; with one they answer 0.
  for (const char* setter : {"setDate", "setFullYear", "setHours", "setMonth", "setUTCSeconds", "setYear"}) {
    EXPECT_EQ(CallDescribed(date, setter), "undefined") << setter;
  }
  EXPECT_EQ(Text(date), "Mon Jan 5 09:03:07 GMT+0000 2004");
  // The second argument is ignored: the day stays 5 and does not become 9.
  EXPECT_EQ(CallDescribed(date, "setMonth", {Int(6), Int(9)}), "i:0");
  EXPECT_EQ(CallDescribed(date, "setTime", {Int(99)}), "i:0");
  EXPECT_EQ(Text(date), "Mon Jly 5 09:03:07 GMT+0000 2004") << "July prints as Jly";
  // Month and day are taken along with the year: 29 February 2000 is a Tuesday, while 5 July 2000
  // would have answered 3.
  CallDescribed(date, "setFullYear", {Int(2000), Int(1), Int(29)});
  EXPECT_EQ(CallDescribed(date, "getUTCDay"), "i:2");
  CallDescribed(date, "setYear", {Int(104)});
  EXPECT_EQ(CallDescribed(date, "getFullYear"), "i:104") << "no 1900 added";
  EXPECT_EQ(CallDescribed(date, "getUTCFullYear"), "i:104");
}

TEST_F(DateTest, TheOffsetCarriesHoursAcrossDaysAndMonths) {
  VyxDate* date = Now(Clock(2004, 2, 1, 3), Clock(2004, 2, 1, 1));
  EXPECT_EQ(CallDescribed(date, "getTimezoneOffset"), "i:120");
  EXPECT_EQ(Text(date), "Mon Mar 1 03:00:00 GMT+0200 2004");
  // Local 01:00 on 1 March less the two hours is 23:00 on the day before, which in leap year 2004
  // is 29 February.
  CallDescribed(date, "setHours", {Int(1)});
  EXPECT_EQ(CallDescribed(date, "getUTCHours"), "i:23");
  EXPECT_EQ(CallDescribed(date, "getUTCDate"), "i:29");
  EXPECT_EQ(CallDescribed(date, "getUTCMonth"), "i:1");
  // A UTC setter moves the local clock the other way.
  CallDescribed(date, "setUTCHours", {Int(23)});
  CallDescribed(date, "setUTCDate", {Int(31)});
  CallDescribed(date, "setUTCMonth", {Int(11)});
  // UTC now stands at 31 December 2004, 23:00, so two hours more put the local clock at 01:00 on 1
  // January 2005.
  EXPECT_EQ(CallDescribed(date, "getFullYear"), "i:2005");
  EXPECT_EQ(CallDescribed(date, "getMonth"), "i:0");
  EXPECT_EQ(CallDescribed(date, "getDate"), "i:1");
  EXPECT_EQ(CallDescribed(date, "getHours"), "i:1");

  // Local time already in March while UTC is still in February: the offset is +2 hours, not
  // the -46 that comparing the days of month alone would give.
  VyxDate* monthEnd = Now(Clock(2004, 2, 1, 1), Clock(2004, 1, 29, 23));
  EXPECT_EQ(CallDescribed(monthEnd, "getTimezoneOffset"), "i:120");
  EXPECT_EQ(CallDescribed(monthEnd, "getUTCDate"), "i:29");
  EXPECT_EQ(CallDescribed(monthEnd, "getUTCHours"), "i:23");
  // Local time is five hours behind, with day, month and year all different: 22 - (24 + 3) = -5.
  VyxDate* west = Now(Clock(2003, 11, 31, 22), Clock(2004, 0, 1, 3));
  EXPECT_EQ(Text(west), "Wed Dec 31 22:00:00 GMT-0500 2003");
}

TEST_F(DateTest, CreationReplacesTheGivenFields) {
  gLocal = Clock(2003, 4, 17, 8, 30, 15, 5);
  gUtc = gLocal;
  // The first argument is on top, so the second Date reads year 2004, month 2, day 6, hours -1,
  // minutes 45, and its seconds come from the clock. A lone number is taken as the year.
  RunFrame(Load(R"(Push "year", 2004, 1, "Date"
NewObject
SetVariable
Push "keep", 45, -1, 6, 2, 2004, 5, "Date"
NewObject
SetVariable
Push "now", 0, "Date"
NewObject
SetVariable
Push "text"
PushStringGetVar "now"
Push ""
Add2
SetVariable
)"),
           m_root);
  auto date = [&](const char* name) {
    VyxValue* made = Member(m_root, name);
    // EXPECT and not ASSERT, since a fatal assertion cannot stand in a function that returns a
    // value.
    EXPECT_EQ(made->getVtblIndex(), uint32_t(kVyxTypeDate)) << name;
    return static_cast<VyxDate*>(made);
  };
  EXPECT_EQ(Text(date("year")), "Mon May 17 08:30:15 GMT+0000 2004") << "only the year is replaced";
  EXPECT_EQ(Text(date("keep")), "Sat Mar 6 08:45:15 GMT+0000 2004") << "-1 keeps the clock's hours";
  EXPECT_EQ(Text(date("now")), "Sat May 17 08:30:15 GMT+0000 2003");
  EXPECT_EQ(ScriptTest::Text(Member(m_root, "text")), "Sat May 17 08:30:15 GMT+0000 2003") << "a Date as text";
}

}  // namespace
