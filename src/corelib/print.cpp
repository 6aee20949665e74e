/*
 * Formats a text once and hands it to the enabled devices, with two tables holding the bits that
 * decide which channels print and where. PRINT_string wraps PRINT_vstring, which runs the set-up,
 * tests the channel, formats and then walks the devices. The two state setters change bits in the
 * same tables, after the same set-up.
 */
#include "corelib/print_local.h"

#include <cstdio>
#include <mutex>

#include "platform/os/os.h"

PRINTDEVICE PRINTdevicelist[PRINT_DEVICES] = {
    {nullptr, nullptr, 0},
    {"print console", PRINT_debuggerfunc, 0},
    {"debugger", PRINT_debuggerfunc, 0},
};

#define PRINT_LIB(name, state) \
  { name, PRINT_STATE_LIBRARY | (state) }
// The enabled bits given here last only until Init, which clears them and turns on the alert
// channel alone.
PRINTCHANNEL PRINTchannellist[PRINT_CHANNELS] = {
    PRINT_LIB("all", PRINT_STATE_ENABLED),
    PRINT_LIB("vant", 0),
    PRINT_LIB("alert", PRINT_STATE_ENABLED),
    PRINT_LIB("general", 0),
    PRINT_LIB("memory", 0),
    PRINT_LIB("connection", 0),
    PRINT_LIB("graphics", 0),
    PRINT_LIB("file", 0),
    PRINT_LIB("input", 0),
    PRINT_LIB("system", 0),
    PRINT_LIB("3d", 0),
    PRINT_LIB("font", 0),
    PRINT_LIB("codec", 0),
    PRINT_LIB("math", 0),
};
#undef PRINT_LIB

namespace {

std::once_flag s_initOnce;

// Changes the enabled bit alone, so a library channel stays in its group when switched off:
// 0xC0000000 becomes 0x40000000.
void SetBit(uint32_t& state, bool on) { state = on ? (state | PRINT_STATE_ENABLED) : (state & ~PRINT_STATE_ENABLED); }

void PRINT_movechannel(int channel, bool on) { SetBit(PRINTchannellist[channel].state, on); }

void PRINT_movedevice(int device, bool on) { SetBit(PRINTdevicelist[device].state, on); }

void InitWhenNeeded() { PRINT_init(); }

void Init() {
  for (auto& d : PRINTdevicelist) SetBit(d.state, false);
  for (auto& c : PRINTchannellist) SetBit(c.state, false);
  for (int d = 4; d < PRINT_DEVICES; ++d) PRINTdevicelist[d] = {nullptr, nullptr, 0};
  for (int c = 14; c < PRINT_CHANNELS; ++c) PRINTchannellist[c] = {nullptr, 0};
  // Must follow the loops above, which would switch both off again.
  PRINT_movechannel(PRINT_CHANNEL_ALERT, true);
  PRINT_movedevice(1, true);
}

}  // namespace

// Any thread may print first, so the set-up is guarded to run exactly once.
void PRINT_init() { std::call_once(s_initOnce, Init); }

void PRINT_vstring(int channel, const char* format, va_list args) {
  InitWhenNeeded();
  if (channel < 0 || channel >= PRINT_CHANNELS || !format) return;
  if (!(PRINTchannellist[channel].state & PRINT_STATE_ENABLED)) return;
  char text[8192];
  std::vsnprintf(text, sizeof text, format, args);
  // Devices 1 and 2 share one function, so with both enabled a text is reported twice.
  for (const auto& d : PRINTdevicelist)
    if ((d.state & PRINT_STATE_ENABLED) && d.func) d.func(channel, text);
}

void PRINT_string(int channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PRINT_vstring(channel, format, args);
  va_end(args);
}

void PRINT_setchannelstate(int channel, int on) {
  // Set-up must come before the change, or Init would undo it at the first print.
  InitWhenNeeded();
  if (channel == PRINT_CHANNEL_ALL) {
    for (int c = 0; c < PRINT_CHANNELS; ++c) PRINT_movechannel(c, on != 0);
  } else if (channel == PRINT_CHANNEL_VANT) {
    for (int c = 0; c < PRINT_CHANNELS; ++c)
      if (PRINTchannellist[c].state & PRINT_STATE_LIBRARY) PRINT_movechannel(c, on != 0);
  } else if (channel > 1 && channel < PRINT_CHANNELS) {
    PRINT_movechannel(channel, on != 0);
  }
}

void PRINT_setdevicestate(int device, int on) {
  if (device < 0 || device >= PRINT_DEVICES || !PRINTdevicelist[device].func) return;
  InitWhenNeeded();
  PRINT_movedevice(device, on != 0);
}

// The text is already formatted; passing it through "%s" keeps any percent sign in it from being
// read as a conversion.
void PRINT_debuggerfunc(int, const char* text) { OSReport("%s", text); }
