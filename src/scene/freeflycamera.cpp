#include "scene/freeflycamera.h"

#include "corelib/math_matrix.h"
#include "display/camera.h"
#include "game_logic/frameloop.h"
#include "gamerecords/gamesettings.h"
#include "scene/scene.h"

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
SFreeFlyCameraHooks g_freeFlyHooks;

int PadValue(int event) { return g_freeFlyHooks.m_pfnPadValue ? g_freeFlyHooks.m_pfnPadValue(event) : 0; }

float Value(int event) { return static_cast<float>(PadValue(event)); }

bool Held(int event) { return PadValue(event) != 0; }

void InstallKeymap(bool fly) {
  if (g_freeFlyHooks.m_pfnInstallKeymap) g_freeFlyHooks.m_pfnInstallKeymap(fly);
}

bool IsPaused() { return g_freeFlyHooks.m_pfnIsPaused && g_freeFlyHooks.m_pfnIsPaused(); }

bool InvertedLook() {
  const SControllerOptions* options = g_GameSettings.PeekControllerOptions(0);
  return options && options->m_invertLook != 0;
}

// The pause screen hands pad 0 back to the normal key map while it is shown. True while the
// camera stays where it is: paused, or the frame the pause ended.
bool HaltedByPause() {
  if (IsPaused()) {
    if (!g_bFlyCamHalted) {
      g_bFlyCamHalted = 1;
      InstallKeymap(false);
    }
    return true;
  }
  if (!g_bFlyCamHalted) return false;
  g_bFlyCamHalted = 0;
  InstallKeymap(true);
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

void SetFreeFlyCameraHooks(const SFreeFlyCameraHooks& hooks) { g_freeFlyHooks = hooks; }

const SFreeFlyCameraHooks& GetFreeFlyCameraHooks() { return g_freeFlyHooks; }

void SetFreeFlyCamera(bool on) {
  InstallKeymap(on);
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
  if (GetFrameCount() % kOrthonormalizeEvery == 0) camera->Orthonormalize();
}
