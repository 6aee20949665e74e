// Apart from FormatString: it reads the screen's tick length, which lives with the screen.
#include <cstdio>

#include "system/basehooks.h"
#include "system/formatstring.h"

const char* FormatTicks(float ticks) {
  static char s_buffer[32];
  const float seconds = ticks * BaseSecondsPerTick();
  const int whole = int(seconds);
  if (seconds < 60.0f) {
    std::snprintf(s_buffer, sizeof s_buffer, "%d.%d", whole, int(seconds * 10.0f) - whole * 10);
  } else {
    std::snprintf(s_buffer, sizeof s_buffer, "%d:%02d", whole / 60, whole % 60);
  }
  return s_buffer;
}
