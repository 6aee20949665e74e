/*
 * Keeps a fixed pool of bead slots, each with its own sprite, and places them around a dial by
 * bearing and distance from the viewer. AddCompassBead claims or refreshes a slot and Dress gives
 * it the look of its kind. Each frame Update turns the dial, refreshes the automatic beads,
 * computes offsets and flash times, and then applies colours, alpha and the height arrow. A slot
 * is free exactly while its kind is -1, and m_numBeads lets the passes stop early when nothing is
 * shown.
 */
#include "userinterface/compass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/health.h"
#include "ai/soldierai.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/screen.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "userinterface/compassbead_local.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudmanager.h"

namespace hud {

namespace {

// Converts the seconds that callers pass into the frames in which flash times are kept: 9 seconds
// become 539.46 frames.
constexpr float kTicksPerSecond = 59.94f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
// Starting size only; Dress replaces it with the texture's size once the bead has art.
constexpr unsigned kBeadSpriteSize = 8;
// Flag beads of kinds 5 to 7 show the height arrow within this horizontal distance and beyond
// this height difference.
constexpr float kHeightArrowRange = 5.0f;
constexpr float kHeightArrowRise = 2.5f;
// A capture-the-flag level, and the flag power-up of team 1.
constexpr uint32_t kCaptureTheFlag = 8;
constexpr int kTeam1Flag = 9;
constexpr float kSquadFlashSeconds = 3.0f;
constexpr float kBeadFlashPeriod = 0.5f;

// What a new bead of a kind does: its flash (0 seconds: none).
struct NewBeadFlash {
  float seconds;
  CColor colour;
};
// Indexed by kind, so the order of the rows matters. The number of rows also sets kNumKinds, which
// bounds the lookups by kind.
constexpr NewBeadFlash kNewBeadFlash[] = {
    {0.0f, {}},                       // 0 another player
    {9.0f, PrimaryFlashBeadColor},    // 1 primary objective
    {9.0f, SecondaryFlashBeadColor},  // 2 secondary objective
    {0.0f, {}},                       // 3 escape point
    {4.0f, PrimaryFlashBeadColor},    // 4 special player
    {4.0f, PrimaryFlashBeadColor},    // 5 team 1 objective
    {4.0f, PrimaryFlashBeadColor},    // 6 team 2 objective
    {0.0f, {}},                       // 7 neutral objective
    {0.0f, {}},                       // 8 living squad member
    {0.0f, {}},                       // 9 dead squad member
    {9.0f, NemesisBeadFlashColor},    // 10 nemesis
};
constexpr int kNumKinds = int(std::size(kNewBeadFlash));

// The fourth row of the local-to-world matrix holds the node's world position.
CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

CColor ColourOf(const SMPColor& c) { return {c.r, c.g, c.b, c.a}; }

bool IsMultiplayerGame() { return g_GameSettings.Core()->m_gameFlags & SCoreGameSettings::kMultiplayer; }
bool IsTeamGame() { return g_GameSettings.Core()->m_gameFlags & SCoreGameSettings::kTeamGame; }

// Null if the avatar, its camera, its display or the compass is absent, so callers need only one
// test.
Compass* CompassOf(IAvatarContext* avatar) {
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr;
  return hud ? hud->GetCompass() : nullptr;
}

}  // namespace

// ---- The tracked node.

void CompassTrackedNode::Set(SceneNode* node) {
  SetSubject(node);
  m_node = node;
}

void CompassTrackedNode::HandleEvent(ISubject*, ESubjectEvent event) {
  // Clearing the link here keeps later frames from reading the position of a destroyed node.
  if (event & SUBJECT_DESTROYED) Set(nullptr);
}

// ---- Construction.

Compass::Compass(int id) : SpriteObject(id) {
  // The sprites' object ids run from 1 to 50. Initialize links the sprites by these ids, so they
  // must not clash with other objects in the same manager.
  for (int slot = 0; slot < kNumBeads; ++slot) m_beads[slot].sprite = new SpriteObject(slot + 1);
}

Compass::~Compass() {
  for (CompassBead& bead : m_beads) {
    bead.tracked.Set(nullptr);
    // After Initialize the display owns the sprites, and deleting them here would free them twice.
    if (m_spritesOwned) delete bead.sprite;
  }
}

void Compass::Initialize(HudManager& manager) {
  constexpr struct {
    hud::SpriteElement Compass::*element;
    uint32_t id;
  } kArt[] = {
      {&Compass::m_teamBead, 0xaed70631},     {&Compass::m_primaryNear, 0x332c98e0},
      {&Compass::m_primaryFar, 0xb40e1066},   {&Compass::m_secondaryNear, 0x96ff8c4d},
      {&Compass::m_secondaryFar, 0xbf7d484c}, {&Compass::m_nemesis, 0x7c6b96e5},
      {&Compass::m_flagNear, 0x3a55682b},     {&Compass::m_flagFar, 0xf9d75c39},
  };
  // Each row pairs a member with its art id, so new art needs one more row and no further code.
  for (const auto& art : kArt) this->*art.element = CHeadsUpDisplay::GetSprite(int(art.id));
  m_dial = manager.GetObject(kDialId);
  m_heightArrow = manager.GetObject(kHeightArrowId);
  // The hand-over happens once. A later call still fetches the art, the dial and the arrow again,
  // but does not add the sprites a second time.
  if (m_spritesOwned) {
    for (CompassBead& bead : m_beads) {
      bead.sprite->SetSize(kBeadSpriteSize, kBeadSpriteSize);
      manager.Add(bead.sprite, HudManager::HUD_MODE_NORMAL);
      manager.Link(kBeadParentId, bead.sprite->GetId(), kCentredOnParent, 0);
      bead.sprite->SetVisibility(false);
    }
    m_spritesOwned = false;
  }
  if (m_heightArrow) {
    manager.Link(kBeadParentId, kHeightArrowId, kCentredOnParent, 0);
    m_heightArrow->SetVisibility(false);
  }
}

// ---- Beads.

int Compass::AddCompassBead(uint32_t id, int kind, const CVector3& position, int option, SceneNode* node) {
  // A negative kind would mark the slot free while it holds a bead.
  if (kind < 0) {
    SysPrintMsg("COMPASS: bead 0x%x of kind %d refused\n", id, kind);
    return kNoSlot;
  }
  int slot = FindBeadByCRC(id);
  bool isNew = slot == kNoSlot;
  // A change of kind frees the slot first, which drops its node link and lowers the count. The
  // local slot index stays valid, so the bead returns to the same place.
  if (!isNew && m_beads[slot].kind != kind) {
    RemoveCompassBead(id);
    // The primary bead's companions may have freed a lower slot; the bead keeps its own.
    isNew = true;
  }
  if (slot == kNoSlot) slot = FindFreeBeadInList();
  if (slot == kNoSlot) {
    SysPrintMsg("COMPASS: No more Free Beads!!!\n");
    return kNoSlot;
  }
  CompassBead& bead = m_beads[slot];
  bead.kind = kind;
  bead.id = id;
  bead.position = position;
  bead.visible = true;
  // A null node ends any earlier tracking, and the bead then stays at the given position until the
  // next call.
  bead.tracked.Set(node);
  Dress(bead, option);
  // Only a new or restarted bead is counted. With three beads, a change of kind goes down to two
  // in FreeSlot and back to three here. An update in place skips this, so a caller may refresh a
  // bead each frame without restarting its flash.
  if (isNew) {
    ++m_numBeads;
    if (kind < kNumKinds && kNewBeadFlash[kind].seconds > 0.0f)
      FlashBead(id, kNewBeadFlash[kind].seconds, kBeadFlashPeriod, kNewBeadFlash[kind].colour);
  }
  return slot;
}

void Compass::Dress(CompassBead& bead, int option) {
  struct Look {
    hud::SpriteElement Compass::*nearFrame;
    hud::SpriteElement Compass::*farFrame;  // null: not directional
  };
  static constexpr Look kLooks[] = {
      {&Compass::m_teamBead, nullptr},                        // 0
      {&Compass::m_primaryNear, &Compass::m_primaryFar},      // 1
      {&Compass::m_secondaryNear, &Compass::m_secondaryFar},  // 2
      {&Compass::m_primaryNear, &Compass::m_primaryFar},      // 3
      {&Compass::m_teamBead, nullptr},                        // 4
      {&Compass::m_flagNear, &Compass::m_flagFar},            // 5
      {&Compass::m_flagNear, &Compass::m_flagFar},            // 6
      {&Compass::m_flagNear, &Compass::m_flagFar},            // 7
      {&Compass::m_teamBead, nullptr},                        // 8
      {&Compass::m_teamBead, nullptr},                        // 9
      {&Compass::m_nemesis, nullptr},                         // 10
  };
  // Both tables are indexed by kind, so a new kind needs a row in each. kColours needs one as
  // well: its size is fixed by kNumKinds, and a missing last entry would silently become a default
  // colour.
  static_assert(std::size(kLooks) == std::size(kNewBeadFlash));
  // A reused slot must not keep the art of the bead that had it before.
  for (unsigned frame = 0; frame < SpriteObject::kNumFrames; ++frame) bead.sprite->AddSprite({}, frame);
  const int kind = bead.kind;
  // A kind above 10 keeps its slot but gets no art or colour from the tables.
  if (kind >= kNumKinds) return;
  switch (kind) {
    case 0:
      // In a team game the bead takes the colour of the viewer's team, as stored at the end of the
      // last Update. Otherwise the option is a player index that selects the colour.
      bead.colour = IsTeamGame() ? ColourOf(MPUtilities::GetTeamColor(m_viewerTeam))
                                 : ColourOf(MPUtilities::GetPlayerColor(option));
      break;
    case 5:
    case 6:
      // Kind 5 gives team 1 and kind 6 gives team 2.
      bead.colour = ColourOf(MPUtilities::GetTeamColor(kind - 4));
      break;
    case 8:
      break;  // the squad pass colours it by health
    default: {
      // The empty entries belong to kinds 0, 5, 6 and 8, which the cases above handle.
      static constexpr CColor kColours[kNumKinds] = {{},
                                                     PrimaryBeadColor,
                                                     SecondaryBeadColor,
                                                     EscapeBeadColor,
                                                     SpecialPlayerBeadColor,
                                                     {},
                                                     {},
                                                     NeutralBeadColor,
                                                     {},
                                                     DeadPlayerSquadMemberBeadColor,
                                                     NemesisBeadColor};
      bead.colour = kColours[kind];
    }
  }
  const Look& look = kLooks[kind];
  SpriteObject& sprite = *bead.sprite;
  // Frame 0 is the near art and frame 1 the far art; GetBeadPosition switches between them by
  // distance.
  sprite.AddSprite(this->*look.nearFrame, 0);
  if (look.farFrame) sprite.AddSprite(this->*look.farFrame, 1);
  bead.directional = look.farFrame != nullptr;
  // A negative texture width means there is no art, and the sprite then keeps the size it had.
  if (sprite.GetTextureWidth() >= 0) sprite.SetSize(sprite.GetTextureWidth(), sprite.GetTextureHeight());
  sprite.SetVisibility(true);
}

void Compass::RemoveCompassBead(uint32_t id) {
  const int slot = FindBeadByCRC(id);
  if (slot == kNoSlot) return;
  // A companion that is itself primary must not call back for the companions again.
  if (m_beads[slot].kind == 1 && id != PrimaryLeftBeadCRC && id != PrimaryRightBeadCRC) {
    RemoveCompassBead(PrimaryLeftBeadCRC);
    RemoveCompassBead(PrimaryRightBeadCRC);
  }
  FreeSlot(m_beads[slot]);
}

void Compass::FreeSlot(CompassBead& bead) {
  bead.id = 0;
  bead.kind = -1;
  bead.visible = false;
  bead.directional = false;
  bead.heightMarker = -1;
  bead.tracked.Set(nullptr);
  bead.sprite->SetVisibility(false);
  // GetBeadPosition sets frame and rotation only for directional beads. Without this reset, a
  // plain bead that reuses the slot would keep the old turn or point at a frame it does not have.
  bead.sprite->SetFrame(0);
  bead.sprite->SetRotation(0.0f);
  if (m_numBeads > 0) --m_numBeads;
}

SpriteObject* Compass::GetBeadObject(int slot) {
  return slot >= 0 && slot < kNumBeads ? m_beads[slot].sprite : nullptr;
}

const CompassBead* Compass::GetBead(int slot) const { return slot >= 0 && slot < kNumBeads ? &m_beads[slot] : nullptr; }

int Compass::FindBeadByCRC(uint32_t id) const {
  if (m_numBeads == 0) return kNoSlot;
  for (int slot = 0; slot < kNumBeads; ++slot)
    if (m_beads[slot].id == id) return slot;
  return kNoSlot;
}

int Compass::FindFreeBeadInList() const {
  // Returns the lowest free slot, judged by kind and not by id.
  for (int slot = 0; slot < kNumBeads; ++slot)
    if (m_beads[slot].kind == -1) return slot;
  return kNoSlot;
}

int Compass::FlashBead(uint32_t id, float seconds, float periodSeconds, CColor colour) {
  const int slot = FindBeadByCRC(id);
  if (slot == kNoSlot) return 0;
  CompassBead& bead = m_beads[slot];
  // Stopping a flash leaves its colour and times in place and still reports the bead as found. The
  // next appearance pass goes back to the bead's own colour.
  if (seconds == 0.0f) {
    bead.flashing = false;
    return 1;
  }
  bead.flashing = true;
  bead.flashElapsed = 0.0f;
  // A negative duration stays negative after the conversion, and UpdateCompassBeads takes that as
  // no end. A period of 0.5 seconds becomes 29.97 frames.
  bead.flashDuration = seconds * kTicksPerSecond;
  bead.flashPeriod = periodSeconds * kTicksPerSecond;
  bead.flashColour = colour;
  return 1;
}

bool Compass::FlashTeamBead(int team, uint32_t id, float seconds, float periodSeconds, CColor colour,
                            IAvatarContext* except) {
  // Starts true, so the result is also true when no avatar qualifies. A team member without a
  // compass counts as a failure, but the loop goes on to the others.
  bool all = true;
  for (int i = 0; i < g_GameSettings.GetNumPlayers(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    if (!avatar || avatar == except || avatar->GetTeamEnum() != team) continue;
    Compass* compass = CompassOf(avatar);
    if (!compass || !compass->FlashBead(id, seconds, periodSeconds, colour)) all = false;
  }
  return all;
}

bool Compass::FlashAllPlayersBead(uint32_t id, float seconds, float periodSeconds, CColor colour,
                                  IAvatarContext* except) {
  bool all = true;
  for (int i = 0; i < g_GameSettings.GetNumPlayers(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    // An avatar without a camera is passed over here, whereas FlashTeamBead counts it as a
    // failure.
    if (!avatar || avatar == except || !avatar->GetCamera()) continue;
    Compass* compass = CompassOf(avatar);
    if (!compass || !compass->FlashBead(id, seconds, periodSeconds, colour)) all = false;
  }
  return all;
}

// ---- The frame.

void Compass::Update(float dt, IAvatarContext* viewer) {
  SceneNode* node = viewer ? viewer->GetSceneNode() : nullptr;
  if (node) {
    const CVector3 position = PositionOf(*node);
    CVector3 forward;
    node->GetForward(forward);
    forward = Unit(forward);
    // The angle is measured from the +y axis, and the sign of x picks the side: a level forward of
    // (1, 0, 0) gives a quarter turn, and (-1, 0, 0) gives minus a quarter turn. The clamp keeps
    // rounding just past 1 from making acos return NaN.
    float heading = std::acos(std::clamp(forward.y, -1.0f, 1.0f));
    if (forward.x < 0.0f) heading = -heading;
    if (m_dial) m_dial->SetRotation(heading);
    UpdateCompassBeads(dt, viewer, position, forward);
  }
  // Runs even without a viewer node; the beads then keep their last offsets while colour and alpha
  // are still applied.
  UpdateCompassBeadAppearance();
  SpriteObject::Update(dt, viewer);
  if (viewer) m_viewerTeam = viewer->GetTeamEnum();
}

void Compass::UpdateCompassBeads(float dt, IAvatarContext* viewer, const CVector3& position, const CVector3& forward) {
  // The automatic beads are refreshed before the loop below, so that one added in this frame is
  // also placed in this frame.
  if (IsMultiplayerGame()) {
    UpdateOtherPlayerBeads(viewer);
  } else {
    UpdatePlayerSquadMemberBeads();
    UpdateNemesisBead();
  }
  if (m_numBeads == 0) return;
  for (CompassBead& bead : m_beads) {
    if (bead.kind == -1) continue;
    // A tracked node overrides the stored position. Once the link clears, the last position copied
    // here remains.
    if (SceneNode* node = bead.tracked.Get()) bead.position = PositionOf(*node);
    if (bead.flashing) {
      bead.flashElapsed += dt;
      if (bead.flashDuration >= 0.0f && bead.flashElapsed >= bead.flashDuration) bead.flashing = false;
    }
    bead.offset = GetBeadPosition(bead, position, forward);
    bead.sprite->SetOffset(bead.offset);
    // Shows the sprite of each used slot; the appearance pass that follows hides those whose
    // visible flag is off.
    bead.sprite->SetVisibility(true);
    if (bead.kind >= 5 && bead.kind <= 7) {
      const float dx = bead.position.x - position.x;
      const float dy = bead.position.y - position.y;
      const float dz = bead.position.z - position.z;
      // Worked out afresh each frame. Within 5 units horizontally, a bead 3 units higher than the
      // viewer gets marker 0, one 3 units lower gets 1, and one 2 units higher gets none.
      bead.heightMarker = -1;
      if (std::sqrt(dx * dx + dy * dy) <= kHeightArrowRange) {
        if (dz > kHeightArrowRise) bead.heightMarker = 0;
        if (dz < -kHeightArrowRise) bead.heightMarker = 1;
      }
    }
  }
}

CVector3 Compass::GetBeadPosition(CompassBead& bead, const CVector3& position, const CVector3& forward) const {
  const CVector3 f(forward.x, forward.y, 0.0f);
  const float dx = bead.position.x - position.x;
  const float dy = bead.position.y - position.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  const CVector3 to = Unit(CVector3(dx, dy, 0.0f));
  // The dot product gives the size of the angle between view and target, and the cross product
  // below gives its side. Both ignore height.
  float a = std::acos(std::clamp(f.x * to.x + f.y * to.y, -1.0f, 1.0f));
  if (f.x * to.y - f.y * to.x < 0.0f) a = -a;
  // A slot without art counts as a point on the ring.
  const float textureWidth = float(std::max(bead.sprite->GetTextureWidth(), 0));
  // With a compass width of 64 and a texture 8 wide, the ring radius is (64 - 4) / 2 = 30. A bead
  // 5 units away then sits at 30 * 5 / 20 = 7.5, and one at 20 or more sits on the ring.
  const float ring = (m_width - textureWidth * 0.5f) * 0.5f;
  const float r = d < kRingDistance ? ring * d / kRingDistance : ring;
  if (bead.directional) {
    bead.sprite->SetFrame(d < kRingDistance ? 0 : 1);
    bead.sprite->SetRotation(a);
  }
  // A bead straight ahead has angle 0 and lands at (0, -r). When the viewer faces (0, 1), a target
  // towards (-1, 0) has an angle of plus a quarter turn and lands at (-r, 0).
  return CVector3(-r * std::sin(a), -r * std::cos(a), 0.0f);
}

void Compass::UpdateCompassBeadAppearance() {
  // One arrow serves all beads. It is hidden first and shown again by a marked bead; if several
  // are marked, the one in the highest slot decides its place and direction.
  if (m_heightArrow) m_heightArrow->SetVisibility(false);
  if (m_numBeads == 0) return;
  // The compass's own alpha scales that of its beads, so fading the compass fades them too.
  const float ownAlpha = float(m_colour.a) / 255.0f;
  for (CompassBead& bead : m_beads) {
    if (bead.kind == -1 || !bead.sprite) continue;
    if (!bead.visible) {
      bead.sprite->SetVisibility(false);
      continue;
    }
    CColor colour = bead.colour;
    if (bead.flashing) {
      // The wave runs between 0 and 1. It starts at one half, peaks after a quarter of the period
      // and reaches 0 after three quarters, so the bead pulses through its alpha.
      const float wave = (1.0f + std::sin(kTwoPi * bead.flashElapsed / bead.flashPeriod)) * 0.5f;
      colour = bead.flashColour;
      colour.a = uint8_t(float(bead.flashColour.a) * ownAlpha * wave);
    } else {
      colour.a = uint8_t(float(bead.colour.a) * ownAlpha);
    }
    bead.sprite->SetColor(colour);
    if (bead.heightMarker != -1 && m_heightArrow) {
      m_heightArrow->SetVisibility(true);
      // The offset was computed earlier in the same Update, so the arrow sits exactly on its bead.
      // The unturned arrow means above, and half a turn means below.
      m_heightArrow->SetOffset(bead.offset);
      m_heightArrow->SetRotation(bead.heightMarker == 0 ? 0.0f : kPi);
    }
  }
}

void Compass::UpdatePlayerSquadMemberBeads() {
  const PlayerSquad& squad = PlayerSquad::Instance();
  const int n = std::min(squad.GetNumSoldiersInSquad(), int(std::size(SquadMemberCRCArray)));
  // Ids belong to positions in the squad, not to soldiers. When the count changes, the members may
  // have moved up, so the ten beads are dropped and built again below.
  if (n != m_lastSquadCount)
    for (uint32_t id : SquadMemberCRCArray) RemoveCompassBead(id);
  m_lastSquadCount = n;
  for (int i = 0; i < n; ++i) {
    CSoldierObject* soldier = squad[i];
    if (!soldier) continue;
    const SoldierAI* ai = soldier->GetSoldierAI();
    const AI::Life::Health* health = ai ? ai->GetHealthController() : nullptr;
    // A soldier without an AI or a health controller reads as zero health and so gets the dead
    // bead.
    const float current = health ? health->GetHealth() : 0.0f;
    const float maximum = health ? health->GetMaxHealth() : 0.0f;
    const uint32_t id = SquadMemberCRCArray[i];
    if (current <= 0.0f) {
      AddCompassBead(id, 9, PositionOf(*soldier), 0, nullptr);
    } else {
      const int slot = AddCompassBead(id, 8, PositionOf(*soldier), 0, nullptr);
      // Dress leaves the colour of kind 8 alone, so it is set here: 70 of 100 health gives High,
      // 40 gives Medium and 20 gives Low. A maximum of zero counts as Low.
      if (slot != kNoSlot && !m_beads[slot].flashing) {
        const float ratio = maximum > 0.0f ? current / maximum : 0.0f;
        m_beads[slot].colour = ratio >= 0.66f   ? PlayerSquadMemberBeadColorHigh
                               : ratio >= 0.33f ? PlayerSquadMemberBeadColorMedium
                                                : PlayerSquadMemberBeadColorLow;
      }
    }
    if (m_flashSquad) FlashBead(id, kSquadFlashSeconds, kBeadFlashPeriod, PlayerSquadFlashColor);
  }
  // The request lasts for one pass and is cleared even with an empty squad, so members who join
  // later do not inherit it.
  m_flashSquad = false;
}

void Compass::UpdateNemesisBead() {
  // The bead survives this pass only if m_keepNemesis was set since the previous one. The flag is
  // cleared each time, so keeping the bead takes a new request every frame.
  if (!m_keepNemesis) RemoveCompassBead(NemesisBeadCRC);
  m_keepNemesis = false;
}

void Compass::UpdateOtherPlayerBeads(IAvatarContext* viewer) {
  SceneNode* viewerNode = viewer ? viewer->GetSceneNode() : nullptr;
  const int viewerTeam = viewerNode ? viewerNode->GetTeam() : 0;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    if (!avatar) continue;
    const uint32_t id = BeadIdOf(avatar);
    if (avatar == viewer) {
      RemoveCompassBead(id);
      continue;
    }
    SceneNode* node = avatar->GetSceneNode();
    int kind = -1;
    // The order sets the priority: the bomb or the general class comes first, then a carried flag,
    // then team membership. A teammate who carries the bomb therefore shows as kind 4, not 0.
    if (avatar->HasBomb() || avatar->GetCurrentMPClass() == IAvatarContext::kClassGeneral)
      kind = 4;
    else if (avatar->CTFHasFlag())
      kind = g_GameSettings.m_mpObjectiveType != kCaptureTheFlag ? 4
             : int(avatar->GetCTFFlagType()) == kTeam1Flag       ? 5
                                                                 : 6;
    else if (IsTeamGame() && node && node->GetTeam() == viewerTeam)
      kind = 0;
    const Player* player = avatar->AsPlayer();
    // Players with no kind, dead players and those without a scene node lose their bead. Removing
    // a bead that is not shown does nothing, so this can run each frame.
    if (kind == -1 || (player && player->IsDead()) || !node) {
      RemoveCompassBead(id);
      continue;
    }
    // No node is passed because this call refreshes the position each frame. If the kind changes,
    // say from 0 to 4 when a teammate picks up the bomb, the bead starts again with the flash of
    // its new kind.
    AddCompassBead(id, kind, PositionOf(*node), avatar->GetPlayerIndex(), nullptr);
  }
}

}  // namespace hud
