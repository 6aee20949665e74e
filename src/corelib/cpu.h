#pragma once
// The processor record.

#include <cstdint>

struct CPUINFO {
  uint32_t identifier;
  uint32_t clock;  // core clock in Hz
  char name[14];
};

extern CPUINFO cpuinfo;

// Fills cpuinfo; returns the core clock.
uint32_t CPU_detect();
