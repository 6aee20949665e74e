// The controller ports: what each holds, the reads, the clamp, resets, motors and the
// per-frame sample. All state is guarded by the interrupt lock, as the serial interface's
// interrupt handler would guard it.

#include "platform/pad/pad.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/pad/pad_host.h"
#include "platform/pad/pad_local.h"
#include "platform/pad/pad_script_local.h"

namespace {

struct Port {
  PadPortState state;
  bool ready = false;   // reset since the controller was plugged in
  bool failed = false;  // this frame's sample failed to arrive
  u32 motor = PAD_MOTOR_STOP;
  u32 motorCount = 0;
};

// At start-up port 0 holds a controller and the others are empty.
Port s_ports[PAD_MAX_CONTROLLERS] = {{PadPortState{.connected = true}}, {}, {}, {}};
bool s_initialized = false;
PADSamplingCallback s_callback = nullptr;
u32 s_samplingRate = 0;
PadScript s_script;
bool s_scripted = false;
size_t s_nextLine = 0;  // first script line not applied yet
u32 s_frame = 0;
bool s_scriptHeld = false;
bool s_sdl = false;
// Every motor command in order, for the tests; bounded so that a long run in a window keeps
// only its latest commands.
constexpr size_t kMotorLogLimit = size_t{1} << 16;
std::vector<PADHostMotorEvent, HostHeapAllocator<PADHostMotorEvent>> s_motorLog;

class InterruptLock {
 public:
  InterruptLock() : m_level(OSDisableInterrupts()) {}
  ~InterruptLock() { OSRestoreInterrupts(m_level); }
  InterruptLock(const InterruptLock&) = delete;
  InterruptLock& operator=(const InterruptLock&) = delete;

 private:
  BOOL m_level;
};

bool ValidChan(s32 chan) { return chan >= 0 && chan < PAD_MAX_CONTROLLERS; }

// A controller plugged into a port is not read until the port is reset, as on the console.
void SetPortState(s32 chan, const PadPortState& state) {
  Port& port = s_ports[chan];
  if (!state.connected || !port.state.connected) port.ready = false;
  port.state = state;
}

void DefaultPorts() {
  for (Port& port : s_ports) port = Port();
  s_ports[0].state.connected = true;
}

void ApplyScriptUpTo(u32 frame) {
  const auto& lines = s_script.Lines();
  while (s_nextLine < lines.size() && lines[s_nextLine].frame <= frame) {
    const PadScriptLine& line = lines[s_nextLine];
    SetPortState(line.port, line.state);
    if (line.transferError) s_ports[line.port].failed = true;
    ++s_nextLine;
  }
}

// Dead zone, then the octagonal gate: |x| + |y| * (range - corner) / corner <= range for the
// larger and smaller axis, with the gate's corners at (corner, corner).
void ClampStick(s8* px, s8* py, int deadZone, int range, int corner) {
  int x = *px, y = *py;
  auto dead = [deadZone](int v) { return v > deadZone ? v - deadZone : v < -deadZone ? v + deadZone : 0; };
  x = dead(x);
  y = dead(y);
  int ax = std::abs(x), ay = std::abs(y);
  int big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
  // Distance along the gate, in units where the gate lies at range * corner.
  int reach = big * corner + small * (range - corner);
  if (reach > range * corner) {
    x = x * range * corner / reach;
    y = y * range * corner / reach;
  }
  *px = static_cast<s8>(x);
  *py = static_cast<s8>(y);
}

u8 ClampTrigger(u8 v, int deadZone, int range) {
  int t = v > deadZone ? v - deadZone : 0;
  return static_cast<u8>(t > range ? range : t);
}

}  // namespace

BOOL PADInit() {
  OSInit();
  InterruptLock lock;
  if (s_initialized) return TRUE;
  s_initialized = true;
  for (Port& port : s_ports) port.ready = port.state.connected;
  return TRUE;
}

u32 PADRead(PADStatus* status) {
  if (!status) return 0;
  InterruptLock lock;
  for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    const Port& port = s_ports[i];
    PADStatus& out = status[i];
    out = PADStatus{};
    if (!port.state.connected || !port.ready) {
      out.err = PAD_ERR_NO_CONTROLLER;
      continue;
    }
    if (port.failed) {
      out.err = PAD_ERR_TRANSFER;
      continue;
    }
    const PadPortState& s = port.state;
    out.button = s.buttons;
    out.stickX = s.stickX;
    out.stickY = s.stickY;
    out.substickX = s.substickX;
    out.substickY = s.substickY;
    out.triggerLeft = s.triggerL;
    out.triggerRight = s.triggerR;
    out.analogA = s.analogA;
    out.analogB = s.analogB;
    out.err = PAD_ERR_NONE;
  }
  return 0;
}

void PADClamp(PADStatus* status) {
  if (!status) return;
  for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    PADStatus& s = status[i];
    if (s.err != PAD_ERR_NONE) continue;
    ClampStick(&s.stickX, &s.stickY, 15, 72, 41);
    ClampStick(&s.substickX, &s.substickY, 15, 59, 32);
    s.triggerLeft = ClampTrigger(s.triggerLeft, 30, 150);
    s.triggerRight = ClampTrigger(s.triggerRight, 30, 150);
    s.analogA = ClampTrigger(s.analogA, 30, 150);
    s.analogB = ClampTrigger(s.analogB, 30, 150);
  }
}

BOOL PADReset(u32 mask) {
  InterruptLock lock;
  for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    if (!(mask & PADChanBit(i))) continue;
    s_ports[i].ready = s_ports[i].state.connected;
  }
  return TRUE;
}

BOOL PADRecalibrate(u32 mask) { return PADReset(mask); }

PADSamplingCallback PADSetSamplingCallback(PADSamplingCallback callback) {
  InterruptLock lock;
  PADSamplingCallback previous = s_callback;
  s_callback = callback;
  return previous;
}

void PADControlMotor(s32 chan, u32 command) {
  if (!ValidChan(chan)) return;
  InterruptLock lock;
  s_ports[chan].motor = command;
  s_ports[chan].motorCount++;
  if (s_motorLog.size() == kMotorLogLimit)
    s_motorLog.erase(s_motorLog.begin(), s_motorLog.begin() + kMotorLogLimit / 2);
  s_motorLog.push_back(PADHostMotorEvent{s_frame, chan, command});
  if (s_sdl) PADSDLRumble(chan, command == PAD_MOTOR_RUMBLE);
}

u32 SIProbe(s32 chan) {
  if (!ValidChan(chan)) return SI_ERROR_NO_RESPONSE;
  InterruptLock lock;
  return s_ports[chan].state.connected ? SI_GC_CONTROLLER : SI_ERROR_NO_RESPONSE;
}

void SISetSamplingRate(u32 msec) {
  InterruptLock lock;
  s_samplingRate = msec;
}

namespace {

void InstallScript(PadScript&& script) {
  InterruptLock lock;
  s_script = std::move(script);
  s_scripted = true;
  s_nextLine = 0;
  s_frame = 0;
  for (Port& port : s_ports) port.failed = false;
  ApplyScriptUpTo(0);
}

// Reads the script line by line with the C library, outside the game's heap; a line is read
// only up to the limit, so one endless line costs no more than that. Every byte of a line
// reaches the script's check, NUL bytes too.
bool ReadScriptFile(std::FILE* file, const char* path, PadScript& script) {
  char buffer[PadScript::kMaxLineLength + 1];
  std::string error;
  size_t length = 0;
  bool atEnd = false;
  while (!atEnd) {
    const int c = std::getc(file);
    atEnd = c == EOF;
    if (!atEnd && c != '\n') {
      if (length < sizeof buffer) buffer[length++] = static_cast<char>(c);
      if (length <= PadScript::kMaxLineLength) continue;
    } else if (atEnd && length == 0) {
      break;
    }
    // A whole line, or one past the limit (refused for its length).
    if (!script.AddLine(std::string_view(buffer, length), &error)) {
      std::fprintf(stderr, "pad: %s: %s\n", path, error.c_str());
      return false;
    }
    length = 0;
  }
  if (std::ferror(file)) {
    std::fprintf(stderr, "pad: cannot read the input file \"%s\": %s\n", path, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

bool PADHostLoadInputText(std::string_view text, std::string* error) {
  PadScript script;
  if (!script.Parse(text, error)) return false;
  InstallScript(std::move(script));
  return true;
}

bool PADHostLoadInput(const char* path) {
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    std::fprintf(stderr, "pad: cannot read the input file \"%s\": %s\n", path ? path : "",
                 path ? std::strerror(errno) : "no name");
    return false;
  }
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "pad: the input file \"%s\" is not a regular file\n", path);
    std::fclose(file);
    return false;
  }
  PadScript script;
  const bool read = ReadScriptFile(file, path, script);
  std::fclose(file);
  if (!read) return false;
  InstallScript(std::move(script));
  return true;
}

void PADHostNextFrame() {
  InterruptLock lock;
  if (!s_scriptHeld) ++s_frame;
  for (Port& port : s_ports) port.failed = false;
  if (s_scripted) {
    if (!s_scriptHeld) ApplyScriptUpTo(s_frame);
  } else if (s_sdl) {
    PadPortState states[PAD_MAX_CONTROLLERS];
    PADSDLSample(states);
    for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) SetPortState(i, states[i]);
  }
  if (s_callback) s_callback();
}

void PADHostHoldScript(bool hold) {
  InterruptLock lock;
  s_scriptHeld = hold;
}

u32 PADHostFrame() {
  InterruptLock lock;
  return s_frame;
}

bool PADHostUseSDL(bool on) {
  InterruptLock lock;
  if (on == s_sdl) return true;
  if (on && !PADSDLOpen()) return false;
  if (!on) PADSDLClose();
  s_sdl = on;
  return true;
}

u32 PADHostMotorCommand(s32 chan) {
  if (!ValidChan(chan)) return PAD_MOTOR_STOP;
  InterruptLock lock;
  return s_ports[chan].motor;
}

u32 PADHostMotorCommandCount(s32 chan) {
  if (!ValidChan(chan)) return 0;
  InterruptLock lock;
  return s_ports[chan].motorCount;
}

std::vector<PADHostMotorEvent> PADHostMotorLog() {
  InterruptLock lock;
  return std::vector<PADHostMotorEvent>(s_motorLog.begin(), s_motorLog.end());
}

void PADHostReset() {
  InterruptLock lock;
  s_motorLog.clear();
  if (s_sdl) PADSDLClose();
  s_sdl = false;
  s_initialized = false;
  s_callback = nullptr;
  s_samplingRate = 0;
  s_script = PadScript();
  s_scripted = false;
  s_nextLine = 0;
  s_frame = 0;
  s_scriptHeld = false;
  DefaultPorts();
}
