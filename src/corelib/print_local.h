#pragma once
// The print layer: texts go out on one of 64 channels and reach every enabled output device.
// After set-up only channel 2 ("alert") and device 1 ("print console") are on; both console
// devices write through the console's debug report.

#include <cstdarg>
#include <cstdint>

constexpr int PRINT_DEVICES = 8;
constexpr int PRINT_CHANNELS = 64;
constexpr uint32_t PRINT_STATE_ENABLED = 0x80000000u;
constexpr uint32_t PRINT_STATE_LIBRARY = 0x40000000u;  // member of the library group (channels 0-13)

enum : int {
  PRINT_CHANNEL_ALL = 0,
  PRINT_CHANNEL_VANT = 1,
  PRINT_CHANNEL_ALERT = 2,
  PRINT_CHANNEL_GENERAL = 3,
  PRINT_CHANNEL_MEMORY = 4,
  PRINT_CHANNEL_CONNECTION = 5,
  PRINT_CHANNEL_GRAPHICS = 6,
  PRINT_CHANNEL_FILE = 7,
  PRINT_CHANNEL_INPUT = 8,
  PRINT_CHANNEL_SYSTEM = 9,
  PRINT_CHANNEL_3D = 10,
  PRINT_CHANNEL_FONT = 11,
  PRINT_CHANNEL_CODEC = 12,
  PRINT_CHANNEL_MATH = 13,
};

using PRINT_OUTPUTFUNC = void (*)(int channel, const char* text);

struct PRINTDEVICE {
  const char* name;
  PRINT_OUTPUTFUNC func;
  uint32_t state;
};

struct PRINTCHANNEL {
  const char* name;
  uint32_t state;
};

extern PRINTDEVICE PRINTdevicelist[PRINT_DEVICES];
extern PRINTCHANNEL PRINTchannellist[PRINT_CHANNELS];

// Once: everything off, devices 4-7 emptied, channels 14-63 unnamed and out of the library
// group; then channel 2 and device 1 on.
void PRINT_init();
// Formats (at most 8,191 characters) and passes the text to every enabled device with an
// output function, when the channel is enabled. Channels outside 0-63 print nothing.
void PRINT_vstring(int channel, const char* format, va_list args);
void PRINT_string(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Channel 0 switches all channels, channel 1 the library group, others that channel alone.
void PRINT_setchannelstate(int channel, int on);
// Switches a device that has an output function.
void PRINT_setdevicestate(int device, int on);
// Writes the text to the console's debug report.
void PRINT_debuggerfunc(int channel, const char* text);
