#include "system/profileoutput.h"

#include <cstdarg>
#include <cstdio>

#include "platform/hostlink/hostlink.h"
#include "platform/os/os.h"
#include "system/basehooks.h"

bool write_profile = false;

namespace {

s32 s_file = -1;
int s_run = 0;

// Each scope opens its parentheses, its children print inside them.
void OpenScope(const char* name, uint32_t ticks, uint32_t count) {
  Output("( \"%s\" %u %u \n", name, unsigned(ticks), unsigned(count));
}
void CloseScope() { Output(")\n"); }

}  // namespace

void should_write() {
  if (!write_profile) return;
  write_gc_profile();
  write_profile = false;
}

void write_gc_profile() {
  OSCalendarTime t;
  OSTicksToCalendarTime(OSGetTime(), &t);
  char name[64];
  std::snprintf(name, sizeof(name), "profile\\%02d%02d%02d%02d%02d%02d.txt", t.year - 2000, t.mon + 1, t.mday, t.hour,
                t.min, t.sec);
  // A new file each time: created, not opened.
  s_file = PCcreat(name, 0);
  if (s_file < 0) return;
  // The header goes first, so the tree is walked only to learn whether there is one, then printed.
  if (BaseWalkProfileTree([](const char*, uint32_t, uint32_t) {}, [] {})) {
    Output("(( :run :ticksec ( :blockname :ticks :count ))\n");
    Output(" %d %d\n", s_run, int(OS_BUS_CLOCK / 4));
    BaseWalkProfileTree(OpenScope, CloseScope);
    Output(")\n");
    ++s_run;
  }
  PCclose(s_file);
  s_file = -1;
}

void Output(const char* format, ...) {
  if (s_file < 0) return;
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n > 0) PCwrite(s_file, line, n < int(sizeof(line)) ? n : int(sizeof(line)) - 1);
}
