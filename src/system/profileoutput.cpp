#include "system/profileoutput.h"

#include <cstdarg>
#include <cstdio>

#include "gfxlib/profile.h"
#include "platform/hostlink/hostlink.h"
#include "platform/os/os.h"

bool write_profile = false;

namespace {

s32 s_file = -1;
int s_run = 0;

// A node's next siblings first, then the node, then its children inside its parentheses.
void PrintNode(const qProfileScope* node) {
  if (!node) return;
  PrintNode(node->m_nextSibling);
  Output("( \"%s\" %u %u \n", node->m_name, node->m_ticks, node->m_count);
  PrintNode(node->m_firstChild);
  Output(")\n");
}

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
  if (const qProfileScope* root = qProfileRoot()) {
    Output("(( :run :ticksec ( :blockname :ticks :count ))\n");
    Output(" %d %d\n", s_run, int(OS_BUS_CLOCK / 4));
    PrintNode(root);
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
