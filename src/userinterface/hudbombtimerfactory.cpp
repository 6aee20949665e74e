/*
 * Collects sprite elements and background settings, then builds bomb timers from them and animates
 * the flight between the large bomb icon and a timer. Elements and background must be set before
 * the Create calls, which copy them into the new object. CreateAnimatedBombTimer also records the
 * flight length that AnimateBombTimer uses.
 */
#include "userinterface/hudbombtimerfactory.h"

#include "userinterface/headsupdisplay.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudmanager.h"

namespace hud {

HudBombTimerFactory::~HudBombTimerFactory() { delete m_flight; }

bool HudBombTimerFactory::AddElement(const SpriteElement& element) {
  if (m_numElements >= kMaxElements) return false;
  m_elements[m_numElements++] = element;
  return true;
}

void HudBombTimerFactory::SetBackground(int width, int height, int x, int y) {
  m_backgroundWidth = width;
  m_backgroundHeight = height;
  m_backgroundX = x;
  m_backgroundY = y;
}

HudBombTimer* HudBombTimerFactory::CreateBombTimer(int id) {
  auto* timer = new HudBombTimer(id);
  for (int i = 0; i < m_numElements; ++i) timer->AddSprite(m_elements[i], 0);
  return timer;
}

AnimatedBombTimer* HudBombTimerFactory::CreateAnimatedBombTimer(int id, int frames) {
  auto* timer = new AnimatedBombTimer(id);
  if (m_numElements > 0) {
    timer->SetForeground(m_elements[0]);
    timer->SetBackground(m_elements[m_numElements - 1]);
  }
  timer->SetBackgroundTextureSize(m_backgroundWidth, m_backgroundHeight);
  timer->SetBackgroundOffset(m_backgroundX, m_backgroundY);
  m_animationLength = frames;
  return timer;
}

void HudBombTimerFactory::AnimateBombTimer(CHeadsUpDisplay* view, HudBombTimer* timer) {
  if (!view || !timer) return;
  auto* animated = dynamic_cast<AnimatedBombTimer*>(view->GetHudManager().GetObject(kAnimatedBombTimerId));
  const HudObject* source = view->GetLargeBombIcon();
  if (!animated || !source) return;
  animated->SetColor(source->GetColor());
  // The animated timer's table keeps a pointer to the flight, and adding under a known id does not
  // replace it. So a later flight empties and refills the same object instead of making a new one.
  if (m_flight)
    m_flight->Destroy();
  else
    m_flight = new SpriteAnimation(int(kFlightId), false);
  const float length = float(m_animationLength);
  m_flight->AddKey(new SpriteScaleAnimKey(0.0f, length, int(source->GetWidth()), int(source->GetHeight()),
                                          int(timer->GetWidth()), int(timer->GetHeight()), false));
  const CVector3& tp = timer->GetPosition();
  const CVector3& to = timer->GetOffset();
  const CVector3& sp = source->GetPosition();
  const CVector3& so = source->GetOffset();
  // The move is the difference of position plus offset: a timer at 600 + 0 and an icon at 320 + 10
  // give 270 in x.
  m_flight->AddKey(new SpriteTranslateAnimKey(
      0.0f, length, CVector3(tp.x + to.x - sp.x - so.x, tp.y + to.y - sp.y - so.y, tp.z + to.z - sp.z - so.z)));
  // The translate key adds to the current offset, so the flight has to start from the icon's.
  animated->SetOffset(so);
  animated->AddAnimation(kFlightId, m_flight);
  // An unknown id is ignored, so the animation is added before it is played.
  animated->PlayAnimation(kFlightId);
  animated->SetBombTimer(timer);
  animated->SetVisibility(true);
}

}  // namespace hud
