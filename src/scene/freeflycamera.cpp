#include "scene/freeflycamera.h"

#include "corelib/math_matrix.h"
#include "display/camera.h"
#include "game_logic/frameloop.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/loophooks.h"
#include "scene/scene.h"
#include "userinterface/pausemenu.h"

namespace {

// Pad 0's events while flying.
enum FlyEvent : int {
  kMoveRight = 0x29,
  kMoveBack = 0x2A,  // negated: forward along the camera's front
  kMoveUp = 0x2B,
  kPitch = 0x2C,
  kMoveUpToo = 0x2D,
  kYaw = 0x2E,
  kHold = 0x2F,
  kReset = 0x4D,
  kExit = 0xEC,
};

constexpr float kMoveScale = 1.0f / 128.0f;
constexpr float kTurnScale = 1.0f / 1024.0f;  // radians per unit of stick
constexpr int kOrthonormalizeEvery = 30;

int32_t g_bFlyCamEnabled = 0;
int32_t g_bFlyCamHalted = 0;
const CVector3 g_initialCameraPosition = {0.0f, -20.0f, 1.0f};
const CVector3 g_zeroVector = {0.0f, 0.0f, 0.0f};

float Value(int event) { return static_cast<float>(g_inputMgr.GetValue(0, event, 0, 0)); }

bool Held(int event) { return g_inputMgr.GetValue(0, event, 0, 0) != 0; }

bool InvertedLook() {
  const SControllerOptions* options = g_GameSettings.PeekControllerOptions(0);
  return options && options->m_invertLook != 0;
}

// The pause screen hands pad 0 back to the normal key map while it is shown. True while the
// camera stays where it is: paused, or the frame the pause ended.
bool HaltedByPause() {
  if (g_PauseScreen.m_pauseType) {
    if (!g_bFlyCamHalted) {
      g_bFlyCamHalted = 1;
      g_inputMgr.SetKeymap(0, g_keymap);
    }
    return true;
  }
  if (!g_bFlyCamHalted) return false;
  g_bFlyCamHalted = 0;
  g_inputMgr.SetKeymap(0, g_debug_fly_keymap);
  return true;
}

void ResetCamera(CCamera& camera) {
  camera.SetBasis({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  camera.SetPosition(g_initialCameraPosition);
}

// Yaw turns the camera in place about world up; moving and pitching happen in its own frame.
void Fly(CCamera& camera) {
  const CVector3 move = {Value(kMoveRight) * kMoveScale, -Value(kMoveBack) * kMoveScale,
                         (Value(kMoveUp) + Value(kMoveUpToo)) * kMoveScale};
  float pitch = Value(kPitch) * kTurnScale;
  if (InvertedLook()) pitch = -pitch;
  const float yaw = -Value(kYaw) * kTurnScale;

  const CVector3 position = camera.GetPosition();
  camera.SetPosition(g_zeroVector);
  CMatrix turn;
  turn.BuildRotZ(yaw);
  camera.Transform(turn);
  camera.SetPosition(position);

  CMatrix local;
  local.BuildRot({1.0f, 0.0f, 0.0f}, -pitch);
  local.SetPos(move);
  camera.PreTransform(local);

  GetGlobalCamera()->SetPosition(position);
}

}  // namespace

KEYMAP g_debug_fly_keymap[] = {
    {0x00, 0x000D}, {0x89, 0x0800}, {0x29, 0x0011}, {0x2A, 0x0012}, {0x2B, 0x0016},   {0x2C, 0x0010}, {0x2D, 0x0017},
    {0x2E, 0x000F}, {0x93, 0x0040}, {0x94, 0x0020}, {0x98, 0x0010}, {0x33, 0x0004},   {0x34, 0x0001}, {0x35, 0x0008},
    {0x8B, 0x0100}, {0x8C, 0x0080}, {0x8D, 0x0200}, {0x8E, 0x0400}, {0xFFFF, 0xFFFF},
};

void SetFreeFlyCamera(bool on) {
  g_inputMgr.SetKeymap(0, on ? g_debug_fly_keymap : g_keymap);
  g_bFlyCamEnabled = on ? 1 : 0;
}

bool IsFreeFlyCameraOn() { return g_bFlyCamEnabled != 0; }

void FreeFlyCameraUpdate() {
  if (!g_bFlyCamEnabled || HaltedByPause()) return;
  if (Held(kExit)) {
    SetFreeFlyCamera(false);
    return;
  }
  CCamera* camera = CScene::GetCamera(0);
  if (!camera) return;
  if (Held(kReset)) {
    ResetCamera(*camera);
  } else if (!Held(kHold)) {
    Fly(*camera);
  }
  if (LoopFrameCount() % kOrthonormalizeEvery == 0) camera->Orthonormalize();
}
