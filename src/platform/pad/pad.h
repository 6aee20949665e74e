#pragma once
// The console's controller ports, hosted. Four ports; each holds a standard controller or
// nothing. Samples come from a scripted input file or, in a window, from SDL2 (pad_host.h).
// The sampling callback runs once per frame (sampling rate 0: once per retrace) on the thread
// that advances the frame, holding the interrupt lock.

#include "platform/os/types.h"

constexpr s32 PAD_MAX_CONTROLLERS = 4;

// Button bits of PADStatus::button.
enum : u16 {
  PAD_BUTTON_LEFT = 0x0001,
  PAD_BUTTON_RIGHT = 0x0002,
  PAD_BUTTON_DOWN = 0x0004,
  PAD_BUTTON_UP = 0x0008,
  PAD_TRIGGER_Z = 0x0010,
  PAD_TRIGGER_R = 0x0020,
  PAD_TRIGGER_L = 0x0040,
  PAD_BUTTON_A = 0x0100,
  PAD_BUTTON_B = 0x0200,
  PAD_BUTTON_X = 0x0400,
  PAD_BUTTON_Y = 0x0800,
  PAD_BUTTON_START = 0x1000,
};

// PADStatus::err.
enum : s8 {
  PAD_ERR_NONE = 0,
  PAD_ERR_NO_CONTROLLER = -1,
  PAD_ERR_NOT_READY = -2,
  PAD_ERR_TRANSFER = -3,
};

// Port masks for PADReset and PADRecalibrate: port 0 is the top bit.
constexpr u32 PAD_CHAN0_BIT = 0x80000000u;
constexpr u32 PADChanBit(s32 chan) { return PAD_CHAN0_BIT >> chan; }

// PADControlMotor commands.
enum : u32 {
  PAD_MOTOR_STOP = 0,
  PAD_MOTOR_RUMBLE = 1,
  PAD_MOTOR_STOP_HARD = 2,
};

// One port's sample (12 bytes).
struct PADStatus {
  u16 button;
  s8 stickX;
  s8 stickY;
  s8 substickX;
  s8 substickY;
  u8 triggerLeft;
  u8 triggerRight;
  u8 analogA;
  u8 analogB;
  s8 err;  // PAD_ERR_*; the other fields are 0 unless it is PAD_ERR_NONE
};
static_assert(sizeof(PADStatus) == 12);

// Ports that hold a controller are ready to read. Later calls do nothing. TRUE.
BOOL PADInit();
// Fills status[0..3] with the ports' current values. A port without a controller, or whose
// controller was plugged in after its last reset, reads PAD_ERR_NO_CONTROLLER; one whose sample
// of this frame failed reads PAD_ERR_TRANSFER. Returns 0.
u32 PADRead(PADStatus* status);
// Takes the dead zones out of the sticks and triggers and bounds the sticks to the controller's
// octagonal gate (main stick 72, C stick 59 at the axes); ports with an error are left alone.
void PADClamp(PADStatus* status);
// Makes the ports in the mask (PADChanBit) that hold a controller ready to read. TRUE.
BOOL PADReset(u32 mask);
// As PADReset; the host has no calibration to redo. TRUE.
BOOL PADRecalibrate(u32 mask);

using PADSamplingCallback = void (*)();
// Installs the callback run after each sample (null for none); returns the previous one.
PADSamplingCallback PADSetSamplingCallback(PADSamplingCallback callback);

// Starts (PAD_MOTOR_RUMBLE) or stops a port's rumble motor. The host records the command
// (pad_host.h) and, in a window, rumbles the game controller on that port.
void PADControlMotor(s32 chan, u32 command);

// ---------------------------------------------------------------------------------------------
// Serial interface: device probe and sampling rate.

enum : u32 {
  SI_ERROR_NO_RESPONSE = 0x08,    // nothing in the port
  SI_GC_CONTROLLER = 0x09000000,  // standard controller
  SI_GC_CORDLESS = 0x8B100000,    // cordless controller (never reported by the host)
};

// The device type in a port, or SI_ERROR_NO_RESPONSE; also for a port outside 0-3.
u32 SIProbe(s32 chan);
// Recorded only: the host samples once per frame whatever the rate.
void SISetSamplingRate(u32 msec);
