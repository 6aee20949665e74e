/*
 * Turns an avatar's HUD timer value into a display on each Update: text in multiplayer, the view's
 * stopwatch otherwise. CreateTimer makes the text, and without it the countdown still updates its
 * numbers and visibility.
 */
#include "userinterface/hudtimer_local.h"

#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "system/formatstring.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/spriteobject.h"
#include "userinterface/stopwatchtimer.h"

namespace hud {

namespace {

// The text sits in the timer's top-left corner.
constexpr int kTextAlignment = HudObject::PARENT_LEFTS | HudObject::PARENT_TOPS;

CHeadsUpDisplay* ViewOf(IAvatarContext* avatar) {
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr;
  return hud ? hud : CHeadsUpDisplay::ms_pActiveHUD;
}

}  // namespace

int HudTimer::CreateTimer(const char* font, const CVector3& offset, int size) {
  auto* text = new FontObject(unsigned(kTextId));
  text->SetText("");
  text->SetFont(font, size);
  text->SetOffset(offset);
  m_text = AdoptChild(*this, text, kTextAlignment) ? text : nullptr;
  return 1;
}

int HudTimer::CreateTimerWithBackground(const char* font, const CVector3& offset, int size, SpriteObject* background) {
  AdoptChild(*this, background, kCentredOnParent);
  return CreateTimer(font, offset, size);
}

void HudTimer::Update(float dt, IAvatarContext* avatar) {
  // With no avatar the time comes from avatar 0, but DriveStopWatch still gets the null and so
  // picks the active display.
  IAvatarContext* source = avatar ? avatar : CScene::GetAvatar(0);
  const float seconds = source ? source->GetHudTimer() : 0.0f;
  if (g_GameSettings.IsMultiplayer())
    ShowCountdown(seconds);
  else
    DriveStopWatch(seconds, avatar);
  HudObject::Update(dt, avatar);
}

void HudTimer::ShowCountdown(float seconds) {
  // Fractions are dropped: 125.9 shows as 02:05, and 0.9 counts as 0 and hides the timer.
  const int whole = int(seconds);
  m_minutes = whole / 60;
  m_seconds = whole % 60;
  const bool shown = m_minutes != 0 || m_seconds != 0;
  if (m_text) m_text->SetText(shown ? FormatString("%02d:%02d", m_minutes, m_seconds) : "");
  if (shown != m_visible) SetVisibility(shown);
}

void HudTimer::DriveStopWatch(float seconds, IAvatarContext* avatar) {
  // m_running lets a single 0 through when the countdown ends, then holds back further calls until
  // the time is positive again. It starts out true, so a first value of 0 reaches the stopwatch as
  // well.
  if (seconds > 0.0f) m_running = true;
  if (!m_running) return;
  if (seconds == 0.0f) m_running = false;
  CHeadsUpDisplay* hud = ViewOf(avatar);
  if (StopWatchTimer* stopwatch = hud ? hud->GetStopWatchTimer() : nullptr) stopwatch->SetStopWatchTime(seconds, true);
}

}  // namespace hud
