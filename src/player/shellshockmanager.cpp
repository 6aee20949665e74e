/*
 * Plays a shell shock on one player: camera shake, rumble, flash, bloom, blur and motion blur,
 * with a sound bus and music when there is at most one player. StartShellShock picks the type and
 * enters Active; Update counts the time down through Fading to Inactive, then runs off the
 * cooldown that holds back the next shock. SetState calls one handler per change of state, and the
 * pushed flags make sure each filter entry is popped once, by the fade or by the end.
 */
#include "corelib/color.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "gfx/fader.h"
#include "gfx/motionblur.h"
#include "input/inputmanager.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playertuning.h"
#include "player/shellshockmanager_local.h"
#include "sound/busslots.h"
#include "sound/musiccontrol.h"
#include "userinterface/pausemenu.h"

namespace {

constexpr uint32_t kShellShockBus = 0xab2357b0;
constexpr int kShellShockBusSlot = 4;
constexpr int kShellShockMusicStarts = 5;
constexpr int kShellShockMusicEnds = 6;
// Rumble effect 2 with these levels for one second.
constexpr int kRumbleEffect = 2;
constexpr float kRumbleLevel[ShellShockManager::kNumShellShockTypes] = {2.5f, 100.0f};
constexpr float kRumbleSeconds = 1.0f;
// Indexed by shock type, like the rumble levels.
constexpr int kCameraShake[ShellShockManager::kNumShellShockTypes] = {3, 4};

// The level's colours of a type: flash, bloom and blur, red, green and blue each. The level data
// keeps them in unnamed slots 148 to 165, type 0 first.
struct ShockColours {
  CColor flash, bloom, blur;
};
using LevelSlot = int32_t Level::LevelSpecificData::*;
using L = Level::LevelSpecificData;
constexpr LevelSlot kColourSlots[ShellShockManager::kNumShellShockTypes][9] = {
    {&L::m_field148, &L::m_field149, &L::m_field150, &L::m_field151, &L::m_field152, &L::m_field153, &L::m_field154,
     &L::m_field155, &L::m_field156},
    {&L::m_field157, &L::m_field158, &L::m_field159, &L::m_field160, &L::m_field161, &L::m_field162, &L::m_field163,
     &L::m_field164, &L::m_field165},
};

// Opaque black for all three without level data. The type indexes the table unchecked, so it has
// to be one StartShellShock accepted.
ShockColours ColoursOf(int type) {
  ShockColours c{{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
  const L* level = Level::GetLevelData();
  if (!level) return c;
  CColor* out[3] = {&c.flash, &c.bloom, &c.blur};
  for (int i = 0; i < 3; ++i) {
    // Each colour takes three slots in a row: for type 1 the blur, i = 2, starts at index 6 and
    // reads m_field163 to m_field165.
    const LevelSlot* rgb = &kColourSlots[type][3 * i];
    *out[i] = {ColourByte(level->*rgb[0]), ColourByte(level->*rgb[1]), ColourByte(level->*rgb[2]), 255};
  }
  return c;
}

bool AtMostOnePlayer() { return g_GameSettings.GetNumPlayers() <= 1; }

}  // namespace

void ShellShockManager::Init(Player* player) {
  m_player = player;
  m_type = SHELLSHOCK_TYPE_1;
  m_state = SHELLSHOCK_INACTIVE;
}

// Ignored without an owner, during the cooldown or while a rally is Active.
void ShellShockManager::StartShellShock(EShellShockType type) {
  if (g_bDisableShellShock || !m_player || m_cooldown > 0.0f) return;
  if (m_player->GetRallyModeManager().GetState() == RallyModeManager::RALLY_ACTIVE) return;
  // The type indexes the tuning, colour, rumble and shake tables, so a bad one has to stop here.
  if (type < SHELLSHOCK_TYPE_0 || type >= kNumShellShockTypes) {
    SysPrintMsg("ShellShockManager: no shell shock of type %d\n", int(type));
    return;
  }
  m_type = type;
  // Set at the start but counted down only while Inactive, so the full cooldown follows the end of
  // the shock.
  m_cooldown = kCooldownSeconds;
  SetState(SHELLSHOCK_ACTIVE);
}

void ShellShockManager::Update(float dt) {
  if (m_state == SHELLSHOCK_INACTIVE)
    ProcessInactive(dt);
  else
    ProcessActive(dt);
}

void ShellShockManager::ProcessInactive(float dt) {
  if (m_cooldown > 0.0f) m_cooldown -= dt / kFramesPerSecond;
}

// With 5 seconds and a fade time of 2, Fading begins 3 seconds in. A long step can pass straight
// from Active to Inactive without fading.
void ShellShockManager::ProcessActive(float dt) {
  m_timeLeft -= dt / kFramesPerSecond;
  if (m_timeLeft <= 0.0f)
    SetState(SHELLSHOCK_INACTIVE);
  else if (m_timeLeft <= m_fadeTime)
    SetState(SHELLSHOCK_FADING);
}

void ShellShockManager::SetState(EShellShockState state) {
  // ProcessActive asks for Fading on every frame of the fade; this lets OnFade run only on the
  // first.
  if (state == m_state) return;
  m_state = state;
  switch (state) {
    case SHELLSHOCK_INACTIVE:
      OnDeactivate();
      break;
    case SHELLSHOCK_ACTIVE:
      OnActivate();
      break;
    case SHELLSHOCK_FADING:
      OnFade();
      break;
  }
}

void ShellShockManager::OnActivate() {
  if (!m_player) return;
  const PlayerTuning::ShellShock& p = g_playerTuning.m_shellShock[m_type];
  const ShockColours colours = ColoursOf(m_type);
  const int index = m_player->GetPlayerIndex();
  if (CCamera* camera = m_player->GetCamera()) camera->StartCameraShake(CameraShakeType(kCameraShake[m_type]), nullptr);
  m_timeLeft = p.m_duration;
  m_fadeTime = p.m_fadeTime;
  // A fade longer than the shock would begin at once. With a duration of 2 and a fade of 3 the
  // shock lasts 4 seconds, leaving one before the fade.
  if (m_fadeTime > p.m_duration) m_timeLeft = m_fadeTime + 1.0f;
  g_inputMgr.SetFeedback(index, kRumbleEffect, 0, kRumbleLevel[m_type], kRumbleSeconds);
  if (AtMostOnePlayer())
    CFader::Flash(colours.flash, p.m_flashTime1, p.m_flashTime2, true, 0, CFader::MODE_NORMAL);
  else
    CFader::Flash(colours.flash, p.m_flashTime1, p.m_flashTime2, false, index, CFader::MODE_NORMAL);
  if (CBloomFilter* bloom = CBloomFilter::GetSingleton()) {
    const int before = bloom->GetStackDepth(index);
    bloom->Set(index, p.m_bloomIntensity, colours.bloom, p.m_bloomMode, p.m_bloomFadeIn, true);
    m_bloomPushed = bloom->GetStackDepth(index) > before;
  }
  const float rampIn = p.m_frameBlurRampIn * kFramesPerSecond;
  const float rampOut = p.m_frameBlurRampOut * kFramesPerSecond;
  // The tuning is in seconds and the call gets frames. The last value is the hold between the
  // ramps: a duration of 5 seconds with ramps of 1 second each leaves 3 seconds' worth of frames.
  MotionBlur::SetFrameBlur(p.m_frameBlurAmount, rampIn, rampOut, p.m_duration * kFramesPerSecond - rampIn - rampOut);
  // OnDeactivate makes the same test, so the bus and the music event are ended under the condition
  // that started them.
  if (AtMostOnePlayer()) {
    ActivateBus(kShellShockBus, kShellShockBusSlot);
    MUSIC_SendEvent(kShellShockMusicStarts);
  }
  if (CBlurFilter* blur = CBlurFilter::GetSingleton()) {
    const int before = blur->GetStackDepth(index);
    blur->Set(index, p.m_blurValue1, colours.blur, p.m_blurValue2, p.m_blurRate, p.m_blurValue3, p.m_blurSwitch1 != 0,
              p.m_blurSwitch2 != 0, p.m_blurSwitch3 != 0, p.m_blurTime, true);
    m_blurPushed = blur->GetStackDepth(index) > before;
  }
}

void ShellShockManager::OnFade() {
  if (!m_player) return;
  const PlayerTuning::ShellShock& p = g_playerTuning.m_shellShock[m_type];
  // The bloom fades out over a number of frames, the blur over seconds.
  PopBloom(p.m_bloomFadeOut);
  PopBlur(p.m_fadeTime);
}

// The filters this shock pushed and fading has not yet popped go now (a shock that ends without
// fading); what another effect pushed stays.
void ShellShockManager::OnDeactivate() {
  if (!m_player) return;
  if (AtMostOnePlayer()) {
    DeactivateBus(kShellShockBus, kShellShockBusSlot);
    MUSIC_SendEvent(kShellShockMusicEnds);
  }
  MotionBlur::StopFrameBlur();
  // Does nothing after a normal fade, because OnFade has cleared the flags by then.
  PopBloom(g_playerTuning.m_shellShock[m_type].m_bloomFadeOut);
  PopBlur(0.0f);
}

// The flag is cleared before the pop, so a second call does nothing. m_player is used unchecked
// here; both callers test it first.
void ShellShockManager::PopBloom(int fadeFrames) {
  if (!m_bloomPushed) return;
  m_bloomPushed = false;
  if (CBloomFilter* bloom = CBloomFilter::GetSingleton()) bloom->Pop(m_player->GetPlayerIndex(), fadeFrames);
}

void ShellShockManager::PopBlur(float fadeSeconds) {
  if (!m_blurPushed) return;
  m_blurPushed = false;
  if (CBlurFilter* blur = CBlurFilter::GetSingleton()) blur->Pop(m_player->GetPlayerIndex(), fadeSeconds);
}
