#include "corelib/cpu.h"

#include <cstring>

#include "platform/os/os.h"

CPUINFO cpuinfo = {};

namespace {
constexpr char kProcessorName[] = "Main CPU";
static_assert(sizeof kProcessorName <= sizeof cpuinfo.name);
}  // namespace

uint32_t CPU_detect() {
  // The console's core runs at three times its bus clock.
  constexpr uint32_t kCoreClock = OS_BUS_CLOCK * 3;
  cpuinfo.identifier = 0;
  cpuinfo.clock = kCoreClock;
  std::memset(cpuinfo.name, 0, sizeof cpuinfo.name);
  std::memcpy(cpuinfo.name, kProcessorName, sizeof kProcessorName);
  return cpuinfo.clock;
}
