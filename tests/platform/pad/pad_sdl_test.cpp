// The window's pad source with SDL's virtual game controllers standing in for real ones.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/pad/pad.h"
#include "platform/pad/pad_host.h"

namespace {

class PadSDLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PADHostReset();
    if (!PADHostUseSDL(true)) GTEST_SKIP() << "SDL cannot start its game controllers here";
    PADInit();
  }
  void TearDown() override {
    for (SDL_JoystickID id : m_attached) Detach(id);
    PADHostReset();
  }

  // A new virtual controller; its instance id (-1 when SDL has none to give).
  SDL_JoystickID Attach() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0 || !SDL_IsGameController(index)) return -1;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    m_attached.push_back(id);
    return id;
  }
  void Detach(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    std::erase(m_attached, id);
  }
  static void Press(SDL_JoystickID id, SDL_GameControllerButton button) {
    SDL_GameController* c = SDL_GameControllerFromInstanceID(id);
    ASSERT_NE(c, nullptr);
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(c);
    // The virtual driver names its buttons in the game-controller order.
    SDL_JoystickSetVirtualButton(joystick, button, 1);
    SDL_GameControllerUpdate();
  }
  static std::vector<PADStatus> Sample() {
    PADHostNextFrame();
    std::vector<PADStatus> s(PAD_MAX_CONTROLLERS);
    PADRead(s.data());
    return s;
  }

  std::vector<SDL_JoystickID> m_attached;
};

// Controllers keep their ports while others come and go; a pulled one empties its port in the
// next sample, and the port a controller takes again reads as newly plugged in until it is reset.
TEST_F(PadSDLTest, PulledControllersEmptyTheirPortsAndComeBackNewlyPlugged) {
  const SDL_JoystickID first = Attach(), second = Attach(), third = Attach();
  if (first < 0 || second < 0 || third < 0) GTEST_SKIP() << "no virtual game controllers";
  auto s = Sample();
  for (s32 port = 1; port < 3; ++port) {
    EXPECT_EQ(SIProbe(port), SI_GC_CONTROLLER) << port;
    EXPECT_EQ(s[port].err, PAD_ERR_NO_CONTROLLER) << "not reset yet: " << port;
  }
  PADReset(PADChanBit(1) | PADChanBit(2));
  Press(third, SDL_CONTROLLER_BUTTON_B);
  s = Sample();
  EXPECT_EQ(s[1].err, PAD_ERR_NONE);
  EXPECT_EQ(s[2].err, PAD_ERR_NONE);
  EXPECT_EQ(s[2].button, PAD_BUTTON_B);
  EXPECT_EQ(s[2].analogB, 255);
  EXPECT_EQ(s[3].err, PAD_ERR_NO_CONTROLLER);

  // The second controller is pulled: its port empties; the third stays in port 2.
  Detach(second);
  s = Sample();
  EXPECT_EQ(SIProbe(1), SI_ERROR_NO_RESPONSE);
  EXPECT_EQ(s[1].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(s[2].err, PAD_ERR_NONE);
  EXPECT_EQ(s[2].button, PAD_BUTTON_B);

  // One plugged in takes the empty port and is not read before the port is reset.
  ASSERT_GE(Attach(), 0);
  s = Sample();
  EXPECT_EQ(SIProbe(1), SI_GC_CONTROLLER);
  EXPECT_EQ(s[1].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(s[2].button, PAD_BUTTON_B);
  PADReset(PADChanBit(1));
  EXPECT_EQ(Sample()[1].err, PAD_ERR_NONE);
}

// The keyboard plays port 0, so port 0 holds a controller with or without a game controller.
TEST_F(PadSDLTest, PortZeroAlwaysHoldsTheKeyboard) {
  auto s = Sample();
  EXPECT_EQ(s[0].err, PAD_ERR_NONE);
  EXPECT_EQ(s[1].err, PAD_ERR_NO_CONTROLLER);
  const SDL_JoystickID pad = Attach();
  if (pad < 0) GTEST_SKIP() << "no virtual game controllers";
  Sample();  // the pad layer opens it
  Press(pad, SDL_CONTROLLER_BUTTON_A);
  s = Sample();
  EXPECT_EQ(s[0].button, PAD_BUTTON_A);
  EXPECT_EQ(s[0].analogA, 255);
  Detach(pad);
  s = Sample();
  EXPECT_EQ(s[0].err, PAD_ERR_NONE);
  EXPECT_EQ(s[0].button, 0);
}

}  // namespace
