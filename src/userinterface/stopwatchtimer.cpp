/*
 * Runs a countdown stopwatch with a face, a turning hand and an optional meter as its children.
 * SetupStopWatchTimer sets the hand's speed, resets the ticking and looks up the place beside the
 * compass to slide to. Update then moves the slide and the ticks on, while Draw works out the hand
 * and meter from m_time just before drawing. Slide and ticks advance only with m_running set,
 * which set-up clears, and with m_time above zero.
 */
#include "userinterface/stopwatchtimer.h"

#include <algorithm>

#include "display/screen.h"
#include "sound/soundaliasevent.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudunits_local.h"
#include "userinterface/spriteobject.h"

namespace hud {

namespace {

// The slide beside the compass takes a fifth of a second.
constexpr float kSlidesPerSecond = 5.0f;
constexpr uint8_t kMeterAlpha = 128;
// The hand is drawn wider than the face scales it.
constexpr float kHandWidening = 1.5f;

}  // namespace

void StopWatchTimer::CreateSprites(unsigned int face, unsigned int hand) {
  auto* faceSprite = new SpriteObject(int(face));
  faceSprite->AddSprite(CHeadsUpDisplay::GetSprite(int(face)), 0);
  faceSprite->SetSize(int(m_width), int(m_height));
  auto* handSprite = new SpriteObject(int(hand));
  handSprite->AddSprite(CHeadsUpDisplay::GetSprite(int(hand)), 0);
  // The hand is scaled as the face is, with the extra widening on its width alone. With a
  // stopwatch 64 wide and face art 128 wide, hand art 16 wide becomes 16 * 0.5 * 1.5 = 12.
  const float faceW = float(faceSprite->GetTextureWidth());
  const float faceH = float(faceSprite->GetTextureHeight());
  // A face without art leaves nothing to scale by: the hand takes the stopwatch's size.
  if (faceW > 0.0f && faceH > 0.0f && handSprite->GetTextureWidth() > 0)
    handSprite->SetSize(int(float(handSprite->GetTextureWidth()) * (m_width / faceW * kHandWidening)),
                        int(float(handSprite->GetTextureHeight()) * (m_height / faceH)));
  else
    handSprite->SetSize(int(m_width), int(m_height));
  // A child that was not adopted stays null here, which is why the other methods test both
  // pointers.
  m_face = AdoptChild(*this, faceSprite, kCentredOnParent) ? faceSprite : nullptr;
  m_hand = AdoptChild(*this, handSprite, kCentredOnParent) ? handSprite : nullptr;
}

void StopWatchTimer::SetMeter(Meter* meter) {
  // The meter is used before any test, so it must not be null. It starts full.
  meter->SetVertical(true);
  meter->SetProgress(1.0f, true);
  m_meter = AdoptChild(*this, meter, kCentredOnParent) ? meter : nullptr;
}

void StopWatchTimer::SetupStopWatchTimer(const CVector3& soundPosition, float seconds) {
  // Zero or negative durations take the default, which also keeps the division below valid; 30
  // seconds give 12 degrees per second.
  if (seconds <= 0.0f) seconds = kDefaultSeconds;
  m_degreesPerSecond = 360.0f / seconds;
  m_tickCountdown = kTickSeconds;
  m_finished = false;
  m_soundPosition = soundPosition;
  m_slide = 0.0f;
  m_running = false;
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  // The bead parent is looked up only here, so the compass must already be in the active display.
  // Otherwise there is no target and the stopwatch stays in its own place.
  const HudObject* beads = hud ? hud->GetHudManager().GetObject(Compass::kBeadParentId) : nullptr;
  m_hasSlideTarget = beads != nullptr;
  if (beads) {
    const CVector3& p = beads->GetPosition();
    m_slideTarget = CVector3(p.x + beads->GetWidth() * 0.25f, p.y - m_height * CScreen::m_sHeightScale, p.z);
  }
}

void StopWatchTimer::SetTimerVisibility(bool visible) {
  if (m_face) m_face->SetVisibility(visible);
  if (m_hand) m_hand->SetVisibility(visible);
}

void StopWatchTimer::Update(float dt, IAvatarContext* ctx) {
  // The base update comes first and PlaceSlid last, since PlaceSlid reads the positions of the
  // stopwatch and the hand and then overrides those of the children.
  HudObject::Update(dt, ctx);
  UpdateStopWatchTimer(dt);
  if (m_meter) m_meter->Update(dt, ctx);
  if (m_slides && m_hasSlideTarget) PlaceSlid();
}

void StopWatchTimer::PlaceSlid() {
  // m_slide blends from the stopwatch's own position at 0 to the target at 1.
  const CVector3 p(m_position.x + (m_slideTarget.x - m_position.x) * m_slide,
                   m_position.y + (m_slideTarget.y - m_position.y) * m_slide,
                   m_position.z + (m_slideTarget.z - m_position.z) * m_slide);
  if (m_meter) m_meter->SetPosition(p);
  if (m_face) m_face->SetPosition(p);
  if (m_hand) {
    // The hand keeps its offset from the stopwatch: a hand 3 to the right of m_position ends up 3
    // to the right of p.
    const CVector3& h = m_hand->GetPosition();
    m_hand->SetPosition(CVector3(p.x + h.x - m_position.x, p.y + h.y - m_position.y, p.z + h.z - m_position.z));
  }
}

void StopWatchTimer::UpdateStopWatchTimer(float dt) {
  // With no time left neither slide nor ticks run, so the end sound has to come while m_time is
  // still above zero.
  if (m_time <= 0.0f) return;
  if (m_slides && m_running && m_slide < 1.0f)
    m_slide = std::min(m_slide + dt * kSecondsPerFrame * kSlidesPerSecond, 1.0f);
  HandleStopWatchTicks(dt);
}

void StopWatchTimer::HandleStopWatchTicks(float dt) {
  if (m_finished || !m_ticks || !m_running) return;
  m_tickCountdown -= dt * kSecondsPerFrame;
  if (m_tickCountdown > 0.0f) return;
  if (m_time > kEndWarningSeconds) {
    // The countdown restarts from the full interval, without carrying over any overshoot.
    m_tickCountdown = kTickSeconds;
    PlayTickSound(kTickSound[m_tickParity]);
    // Flips between 0 and 1, so the two tick sounds alternate.
    m_tickParity ^= 1;
  } else {
    // Bars further ticks and a second end sound until the next set-up.
    m_finished = true;
    PlayTickSound(kEndSound);
  }
}

void StopWatchTimer::PlayTickSound(unsigned int alias) {
  PositionSoundEmitter emitter(m_soundPosition);
  SoundAliasEvent event(alias, 1.0f, &emitter);
  event.SendEvent();
}

void StopWatchTimer::Draw() {
  if (!m_visible) return;
  UpdateStopWatchAppearance();
  HudObject::Draw();
}

void StopWatchTimer::UpdateStopWatchAppearance() {
  // The hand starts at 0 and completes one turn as time runs out. At 12 degrees per second, 10
  // seconds left give 240 degrees and a meter at one third.
  const float degrees = 360.0f - m_time * m_degreesPerSecond;
  if (m_hand) m_hand->SetRotation(degrees * kRadiansPerDegree);
  if (m_meter) m_meter->SetProgress(1.0f - degrees / 360.0f, true);
  const bool running = m_time > 0.0f;
  if (m_meter) {
    CColor colour = StopWatchColors::MeterColor;
    // At zero the meter disappears through its alpha, while the face and the hand are switched off
    // by visibility below.
    colour.a = running ? kMeterAlpha : 0;
    m_meter->SetColor(colour);
  }
  SetTimerVisibility(running);
}

}  // namespace hud
