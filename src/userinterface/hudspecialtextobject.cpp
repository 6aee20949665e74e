/*
 * Queues messages in a ring of slots and plays them one after another, moving an icon between its
 * rest place and a HUD object. SetDisplayMsg fills a slot and shows it at once if nothing was
 * running. Update counts down the slot at m_current, lets RunIcon drive the icon, and steps on
 * when the time runs out. A slot is free when its time is 0 or less, and its index is also the
 * icon frame holding its art. Init looks the layout objects up once, so they have to be in the
 * display first.
 */
#include "userinterface/hudspecialtextobject.h"

#include <algorithm>
#include <cstdio>

#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudunits_local.h"
#include "userinterface/spriteobject.h"

namespace hud {

namespace {

constexpr float kFlightRate = 1.0f / HudSpecialTextObject::kFlightSeconds;
constexpr float kUnplacedSq = 0.000001f;

// Icon states.
enum : int {
  kAtRest = 0,
  kWaitThenFlyIn = 1,
  kRestThenFlyToTarget = 2,
  kRestThenFlyToTarget1 = 3,
  kRestThenFlyToTarget2 = 4,
  kFlyingOut = 5,
  kFlyingIn = 6,
};

bool IsUnplaced(const CVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z < kUnplacedSq; }

void CopyText(char (&into)[HudSpecialTextObject::kTextSize], const char* text) {
  std::snprintf(into, sizeof into, "%s", text ? text : "");
}

CVector3 Lerp(const CVector3& from, const CVector3& to, float t) {
  return CVector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t);
}

}  // namespace

HudSpecialTextObject::HudSpecialTextObject(int id) : HudObject(id) {}

void HudSpecialTextObject::Init(const char* font, int size, const CVector3& /*offset*/) {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) return;
  HudManager& manager = hud->GetHudManager();
  if (HudObject* line = manager.GetObject(kTextLineId)) m_textLine = line->AsFontObject();
  if (HudObject* icon = manager.GetObject(kIconId)) m_icon = icon->AsSpriteObject();
  m_defaultTarget = manager.GetObject(kDefaultTargetId);
  m_target1 = manager.GetObject(kTarget1Id);
  m_target2 = manager.GetObject(kTarget2Id);
  m_title = new FontObject(unsigned(kTitleId));
  m_title->SetFont(font, size);
  if (!AdoptChild(*this, m_title, kCentredOnParent)) m_title = nullptr;
}

bool HudSpecialTextObject::IsBusy() const {
  return std::any_of(std::begin(m_slots), std::end(m_slots), [](const Slot& s) { return s.time > 0.0f; });
}

void HudSpecialTextObject::SetDisplayMsg(const char* title, const char* text, unsigned int iconSprite, float seconds,
                                         EIconTranslation translation, HudObject* target) {
  if (seconds == -1.0f) {
    for (Slot& slot : m_slots) slot.time = slot.total = 0.0f;
    return;
  }
  // The rest place is read from the icon after zero-time updates, whenever it or the icon's own
  // position is still at the origin. The size is taken only while both members are -1, so a size
  // changed by a flight never replaces it.
  if (m_icon && (IsUnplaced(m_restPosition) || IsUnplaced(m_icon->GetPosition()))) {
    if (m_textLine) m_textLine->Update(0.0f, nullptr);
    m_icon->Update(0.0f, nullptr);
    m_restPosition = m_icon->GetPosition();
    if (m_restWidth == -1.0f && m_restHeight == -1.0f) {
      m_restWidth = m_icon->GetWidth();
      m_restHeight = m_icon->GetHeight();
    }
  }
  // Has to be read before the new time is stored below, or the newcomer itself would make the
  // display look busy.
  const bool busy = IsBusy();
  // A waiting queue is hurried: whatever shows gets a second, and so does the newcomer.
  bool cut = false;
  for (Slot& slot : m_slots) {
    if (slot.time <= kCutSeconds) continue;
    // total is reset with time because RunIcon takes elapsed time as their difference. A message
    // with 3 of 5 seconds left becomes 1 of 1, so an icon waiting to fly in waits 0.8 seconds from
    // here.
    slot.time = slot.total = kCutSeconds;
    cut = true;
  }
  const float time = cut ? kCutSeconds : seconds;

  int index = -1;
  for (int i = 0; i < kNumSlots && index < 0; ++i) {
    // The search starts at the current slot and wraps, which keeps the order of arrival: with
    // slots 2 and 3 running and 2 current, the next message takes slot 0.
    const int candidate = (m_current + i) % kNumSlots;
    if (m_slots[candidate].time <= 0.0f) index = candidate;
  }
  if (index < 0) {
    index = m_current;
    m_current = (m_current + 1) % kNumSlots;
  }
  Slot& slot = m_slots[index];
  slot.time = slot.total = time;
  slot.translation = translation;
  if (time == 0.0f) return;
  CopyText(slot.title, title);
  CopyText(slot.text, text);
  slot.iconSprite = iconSprite;
  slot.target = target;

  if (!busy) {
    // m_current is set before ShowSlot because GetState reads the translation of the current slot,
    // not of the slot passed in.
    m_current = index;
    ShowSlot(slot);
    PutIconAtRest();
  }
  if (m_icon && iconSprite != 0) {
    slot.iconTimer = kFlightSeconds;
    const SpriteElement art = CHeadsUpDisplay::GetSprite(int(iconSprite));
    if (art.sprite) m_icon->AddSprite(art, unsigned(index));
  }
}

void HudSpecialTextObject::ShowSlot(const Slot& slot) {
  if (m_title) m_title->SetText(slot.title);
  if (m_textLine) m_textLine->SetText(slot.text);
  m_iconState = GetState(slot.translation);
}

int HudSpecialTextObject::GetState(EIconTranslation /*translation*/) const {
  switch (m_slots[m_current].translation) {
    case ICON_TO_TARGET:
      return kRestThenFlyToTarget;
    case ICON_IN_FROM_TARGET1:
      return kWaitThenFlyIn;
    case ICON_TO_TARGET2:
      return kRestThenFlyToTarget2;
    case ICON_TO_TARGET1:
      return kRestThenFlyToTarget1;
    default:
      return kAtRest;
  }
}

// Scales from the rest size, not the current one, so repeated calls don't add up. Halfway through
// a flight out the scale is 1 + (0.3 - 1) * 0.5 = 0.65.
void HudSpecialTextObject::ScaleIcon(float from, float to, float t) {
  if (!m_icon) return;
  const float scale = from + (to - from) * t;
  m_icon->SetSize(int(m_restWidth * scale), int(m_restHeight * scale));
}

void HudSpecialTextObject::TranslateIcon(const CVector3& from, const CVector3& to, float t) {
  if (!m_icon) return;
  m_icon->SetParent(m_icon->GetParent(), 0);
  m_icon->SetPosition(Lerp(from, to, t));
}

void HudSpecialTextObject::PutIconAtRest() {
  if (m_icon) TranslateIcon(m_restPosition, m_restPosition, 0.0f);
}

// Only records the flight; the icon first moves on the next RunIcon call, when the switch meets
// the new state.
void HudSpecialTextObject::StartFlight(int state, const CVector3& from, const CVector3& to) {
  m_iconState = state;
  m_flightStart = from;
  m_flightEnd = to;
}

// Uses m_icon and the targets unchecked, so Update calls it only when all of them exist.
void HudSpecialTextObject::RunIcon(Slot& slot, float seconds) {
  bool shown = true;
  switch (m_iconState) {
    case kAtRest:
      PutIconAtRest();
      break;
    case kWaitThenFlyIn:
      shown = false;
      // With a total of 3 seconds the flight in starts at 2.2 left.
      if (slot.time <= slot.total - kFlightSeconds) StartFlight(kFlyingIn, m_target1->GetPosition(), m_restPosition);
      break;
    case kRestThenFlyToTarget:
    case kRestThenFlyToTarget1:
    case kRestThenFlyToTarget2:
      // The flight out takes the message's last 0.8 seconds. slot.target is a plain pointer first
      // used here, so the object has to live until then.
      if (slot.time <= kFlightSeconds) {
        const HudObject* to = m_iconState == kRestThenFlyToTarget1   ? m_target1
                              : m_iconState == kRestThenFlyToTarget2 ? m_target2
                              : slot.target                          ? slot.target
                                                                     : m_defaultTarget;
        StartFlight(kFlyingOut, m_restPosition, to->GetPosition());
      }
      break;
    case kFlyingOut: {
      slot.iconTimer -= seconds;
      // iconTimer runs down from 0.8 while t rises from 0: 0.2 left gives 0.6 * 1.25 = 0.75. The
      // cap holds the icon at the target once the timer falls below 0.
      const float t = std::min((kFlightSeconds - slot.iconTimer) * kFlightRate, 1.0f);
      ScaleIcon(1.0f, kFlownScale, t);
      TranslateIcon(m_flightStart, m_flightEnd, t);
      break;
    }
    case kFlyingIn: {
      slot.iconTimer -= seconds;
      float t = (kFlightSeconds - slot.iconTimer) * kFlightRate;
      if (t >= 1.0f) {
        t = 1.0f;
        m_iconState = kAtRest;
      }
      ScaleIcon(kFlownScale, 1.0f, t);
      TranslateIcon(m_flightStart, m_flightEnd, t);
      break;
    }
    default:
      break;
  }
  m_icon->SetVisibility(shown);
}

void HudSpecialTextObject::Update(float dt, IAvatarContext* ctx) {
  Slot& slot = m_slots[m_current];
  if (slot.time <= 0.0f) return;
  const float seconds = dt * kSecondsPerFrame;
  slot.time -= seconds;
  if (slot.time > 0.0f) {
    if (slot.iconSprite != 0 && m_icon && m_defaultTarget && m_target1 && m_target2) {
      // The slot's frame at the icon's rest size; a flight scales it from there.
      m_icon->SetFrame(unsigned(m_current));
      ScaleIcon(1.0f, 1.0f, 0.0f);
      RunIcon(slot, seconds);
    }
  } else {
    // Slots fill in ring order, so a next slot without time means that nothing is waiting.
    m_current = (m_current + 1) % kNumSlots;
    const Slot& next = m_slots[m_current];
    if (next.time <= 0.0f) {
      if (m_title) m_title->SetText("");
      if (m_textLine) m_textLine->SetText("");
      if (m_icon) {
        PutIconAtRest();
        m_icon->SetVisibility(false);
      }
    } else {
      ShowSlot(next);
    }
  }
  HudObject::Update(dt, ctx);
}

}  // namespace hud
