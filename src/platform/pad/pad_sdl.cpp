// Pads from SDL2, used only with a window: the keyboard plays the controller on port 0, game
// controllers sit in ports 0-3 in the order SDL lists them. Key map (docs/input-format.md):
// W A S D main stick, arrows C stick, Space A, Left Shift B, R X, F Y, Tab Z, Q and E the
// left and right triggers, Return Start, 1 2 3 4 the control pad up, down, left, right.

#include <SDL.h>

#include "platform/os/os.h"
#include "platform/pad/pad.h"
#include "platform/pad/pad_local.h"

namespace {

SDL_GameController* s_controllers[PAD_MAX_CONTROLLERS] = {};

struct KeyButton {
  SDL_Scancode key;
  u16 bits;
};

const KeyButton kKeyButtons[] = {
    {SDL_SCANCODE_SPACE, PAD_BUTTON_A}, {SDL_SCANCODE_LSHIFT, PAD_BUTTON_B},     {SDL_SCANCODE_R, PAD_BUTTON_X},
    {SDL_SCANCODE_F, PAD_BUTTON_Y},     {SDL_SCANCODE_TAB, PAD_TRIGGER_Z},       {SDL_SCANCODE_Q, PAD_TRIGGER_L},
    {SDL_SCANCODE_E, PAD_TRIGGER_R},    {SDL_SCANCODE_RETURN, PAD_BUTTON_START}, {SDL_SCANCODE_1, PAD_BUTTON_UP},
    {SDL_SCANCODE_2, PAD_BUTTON_DOWN},  {SDL_SCANCODE_3, PAD_BUTTON_LEFT},       {SDL_SCANCODE_4, PAD_BUTTON_RIGHT},
};

struct PadButton {
  SDL_GameControllerButton button;
  u16 bits;
};

const PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_A},
    {SDL_CONTROLLER_BUTTON_B, PAD_BUTTON_B},
    {SDL_CONTROLLER_BUTTON_X, PAD_BUTTON_X},
    {SDL_CONTROLLER_BUTTON_Y, PAD_BUTTON_Y},
    {SDL_CONTROLLER_BUTTON_START, PAD_BUTTON_START},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_TRIGGER_Z},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_BUTTON_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_BUTTON_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_BUTTON_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_BUTTON_RIGHT},
};

// A trigger this far down also closes its digital switch, as the controller's does at the end
// of its travel.
constexpr u8 kTriggerClick = 230;

s8 Axis(Sint16 v, bool flip) {
  int a = v / 256;
  if (flip) a = -a;
  return static_cast<s8>(a > 127 ? 127 : a < -128 ? -128 : a);
}

s8 KeyAxis(const Uint8* keys, SDL_Scancode minus, SDL_Scancode plus) {
  return static_cast<s8>((keys[plus] ? 127 : 0) - (keys[minus] ? 127 : 0));
}

// Keys and digital buttons have no travel: held, they read as pressed all the way.
void PressFully(PadPortState* state) {
  if (state->buttons & PAD_TRIGGER_L) state->triggerL = 255;
  if (state->buttons & PAD_TRIGGER_R) state->triggerR = 255;
  if (state->buttons & PAD_BUTTON_A) state->analogA = 255;
  if (state->buttons & PAD_BUTTON_B) state->analogB = 255;
}

void ReadKeyboard(PadPortState* state) {
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  if (!keys) return;
  for (const KeyButton& k : kKeyButtons) {
    if (keys[k.key]) state->buttons |= k.bits;
  }
  PressFully(state);
  if (s8 x = KeyAxis(keys, SDL_SCANCODE_A, SDL_SCANCODE_D)) state->stickX = x;
  if (s8 y = KeyAxis(keys, SDL_SCANCODE_S, SDL_SCANCODE_W)) state->stickY = y;
  if (s8 x = KeyAxis(keys, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT)) state->substickX = x;
  if (s8 y = KeyAxis(keys, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP)) state->substickY = y;
}

bool HeldByAPort(SDL_JoystickID id) {
  for (SDL_GameController* c : s_controllers) {
    if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
  }
  return false;
}

// The first attached game controller that no port holds yet, opened; null when none.
SDL_GameController* OpenUnheldController() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i) || HeldByAPort(SDL_JoystickGetDeviceInstanceID(i))) continue;
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) return c;
  }
  return nullptr;
}

// A controller stays in its port while it is attached, whatever SDL's device numbers do when
// another is pulled. A pulled one leaves its port empty for at least one sample, so that one
// plugged back (or another taking the port) is seen as newly plugged in and its port is reset.
SDL_GameController* ControllerFor(s32 chan) {
  SDL_GameController*& c = s_controllers[chan];
  if (c && !SDL_GameControllerGetAttached(c)) {
    SDL_GameControllerClose(c);
    c = nullptr;
    return nullptr;
  }
  if (!c) c = OpenUnheldController();
  return c;
}

void ReadController(SDL_GameController* c, PadPortState* state) {
  for (const PadButton& b : kPadButtons) {
    if (SDL_GameControllerGetButton(c, b.button)) state->buttons |= b.bits;
  }
  state->stickX = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), false);
  state->stickY = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY), true);
  state->substickX = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX), false);
  state->substickY = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY), true);
  state->triggerL = static_cast<u8>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) / 128);
  state->triggerR = static_cast<u8>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) / 128);
  if (state->triggerL >= kTriggerClick) state->buttons |= PAD_TRIGGER_L;
  if (state->triggerR >= kTriggerClick) state->buttons |= PAD_TRIGGER_R;
  // The buttons of these controllers have no travel.
  if (state->buttons & PAD_BUTTON_A) state->analogA = 255;
  if (state->buttons & PAD_BUTTON_B) state->analogB = 255;
}

}  // namespace

bool PADSDLOpen() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    OSReport("pad: no game controllers: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

void PADSDLClose() {
  for (SDL_GameController*& c : s_controllers) {
    if (c) SDL_GameControllerClose(c);
    c = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void PADSDLSample(PadPortState states[4]) {
  for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    states[i] = PadPortState();
    if (SDL_GameController* c = ControllerFor(i)) {
      states[i].connected = true;
      ReadController(c, &states[i]);
    }
  }
  states[0].connected = true;  // the keyboard
  ReadKeyboard(&states[0]);
}

void PADSDLRumble(s32 chan, bool on) {
  if (chan < 0 || chan >= PAD_MAX_CONTROLLERS || !s_controllers[chan]) return;
  // Rumble lasts until the next command; SDL wants a duration, so a long one.
  SDL_GameControllerRumble(s_controllers[chan], on ? 0xFFFF : 0, on ? 0xFFFF : 0, on ? 60000 : 0);
}
