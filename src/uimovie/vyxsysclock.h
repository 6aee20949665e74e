#pragma once
// The calendar record the clock callback (slot 36) fills and a Date keeps.

#include <cstdint>

struct VyxSysClock {
  int32_t seconds;
  int32_t minutes;
  int32_t hours;
  int32_t dayOfWeek;   // 0 Sunday
  int32_t dayOfMonth;  // 1-31
  int32_t month;       // 0-11
  int32_t year;
  int32_t milliseconds;
};
static_assert(sizeof(VyxSysClock) == 32);
