#pragma once
// The compass of a player view: a dial that turns with the player's heading and up to 50 beads
// placed around it by bearing and distance. Gameplay adds, flashes and removes beads by a 32-bit
// id; the compass itself keeps the squad's beads (single player) and the other players' beads
// (multiplayer) up to date every frame. Times are frames, angles radians.

#include <cstdint>

#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "scene/observer.h"
#include "userinterface/spriteobject.h"

class HudManager;
class SceneNode;

namespace hud {

// Bead colours (red, green, blue, alpha).
inline constexpr CColor PrimaryBeadColor{192, 192, 192, 255};
inline constexpr CColor PrimarySmallBeadColor{192, 192, 192, 255};
inline constexpr CColor SecondaryBeadColor{192, 192, 192, 255};
inline constexpr CColor EscapeBeadColor{192, 192, 192, 255};
inline constexpr CColor TeammateBeadColor{192, 192, 192, 255};
inline constexpr CColor NemesisBeadColor{192, 192, 192, 255};
inline constexpr CColor PrimaryFlashBeadColor{128, 128, 128, 255};
inline constexpr CColor SecondaryFlashBeadColor{128, 128, 128, 255};
inline constexpr CColor NemesisBeadFlashColor{128, 128, 128, 255};
inline constexpr CColor SpecialPlayerBeadColor{255, 255, 0, 255};
inline constexpr CColor NeutralBeadColor{192, 192, 0, 255};
inline constexpr CColor PlayerSquadMemberBeadColorHigh{32, 128, 32, 255};
inline constexpr CColor PlayerSquadMemberBeadColorMedium{253, 204, 132, 255};
inline constexpr CColor PlayerSquadMemberBeadColorLow{128, 32, 32, 255};
inline constexpr CColor DeadPlayerSquadMemberBeadColor{32, 32, 32, 255};
inline constexpr CColor PlayerSquadFlashColor{0, 255, 0, 255};

// Fixed bead ids: squad slots 1 to 10, the nemesis, and the two beads beside a primary one.
inline constexpr uint32_t SquadMemberCRCArray[10] = {0x208e9dda, 0xb987cc60, 0xce80fcf6, 0x50e46955, 0x27e359c3,
                                                     0xbeea0879, 0xc9ed38ef, 0x5952257e, 0x2e5515e8, 0x4e929c0d};
inline constexpr uint32_t NemesisBeadCRC = 0xe861ecfc;
inline constexpr uint32_t PrimaryLeftBeadCRC = 0x6e4d3ccc;
inline constexpr uint32_t PrimaryRightBeadCRC = 0x82554aab;

// A bead's link to the scene node it follows; it clears itself when the node goes, leaving the
// bead at the node's last position.
class CompassTrackedNode : public IBasicObserver {
 public:
  void Set(SceneNode* node);
  SceneNode* Get() const { return m_node; }
  void HandleEvent(ISubject* subject, ESubjectEvent event) override;

 private:
  SceneNode* m_node = nullptr;
};

struct CompassBead {
  uint32_t id = 0;    // 0 in a free slot
  int32_t kind = -1;  // -1 in a free slot, else 0 to 10
  CVector3 position{0.0f, 0.0f, 0.0f};
  CVector3 offset{0.0f, 0.0f, 0.0f};  // from the compass centre in HUD units, as last drawn
  CColor colour{0, 0, 0, 255};
  SpriteObject* sprite = nullptr;
  bool visible = false;
  bool directional = false;  // two frames (near, far), turned along its bearing
  bool flashing = false;
  float flashElapsed = 0.0f;
  float flashDuration = -59.94f;  // negative: until stopped
  float flashPeriod = 17.982f;
  CColor flashColour{255, 255, 255, 255};
  int32_t heightMarker = -1;  // -1 none, 0 target above, 1 target below
  CompassTrackedNode tracked;
};

class Compass : public SpriteObject {
 public:
  static constexpr int kNumBeads = 50;
  static constexpr int kNoSlot = -1;
  // Layout objects: the turning dial, the height arrow, and the parent of the bead sprites.
  static constexpr int kDialId = int(0xb12036bf);
  static constexpr int kHeightArrowId = int(0x1e76a5da);
  static constexpr int kBeadParentId = int(0x4bcb2bee);
  // Within this distance a bead moves inward from the ring.
  static constexpr float kRingDistance = 20.0f;

  explicit Compass(int id = 0);
  ~Compass() override;

  // After the layout was read: the art, the dial and the arrow, and the slot sprites handed to
  // the active display (which owns them from here) under the bead parent.
  void Initialize(HudManager& manager);

  // The slot the bead takes, or -1 when every slot is used or the kind is negative. A bead of
  // the same id and kind is updated in place (its flash kept); another kind starts again.
  int AddCompassBead(uint32_t id, int kind, const CVector3& position, int option, SceneNode* node);
  // Nothing for an id not shown. A primary bead takes its left and right beads with it.
  void RemoveCompassBead(uint32_t id);
  // The slot's sprite, for HUD objects attached to a bead; null outside 0 to 49.
  SpriteObject* GetBeadObject(int slot);
  // -1 when not shown.
  int FindBeadByCRC(uint32_t id) const;
  int FindFreeBeadInList() const;
  // 1 when the bead exists. A duration of 0 stops the flash; a negative one flashes until stopped.
  int FlashBead(uint32_t id, float seconds, float periodSeconds, CColor colour);
  // On the compass of every avatar of the team but `except`; true when each found its bead.
  static bool FlashTeamBead(int team, uint32_t id, float seconds, float periodSeconds, CColor colour,
                            IAvatarContext* except);
  // On the compass of every avatar with a camera but `except`.
  static bool FlashAllPlayersBead(uint32_t id, float seconds, float periodSeconds, CColor colour,
                                  IAvatarContext* except);

  void Update(float dt, IAvatarContext* viewer) override;

  int GetNumBeads() const { return m_numBeads; }
  // Null outside 0 to 49.
  const CompassBead* GetBead(int slot) const;

 private:
  void UpdateCompassBeads(float dt, IAvatarContext* viewer, const CVector3& position, const CVector3& forward);
  // The bead's offset from the compass centre; sets a directional bead's frame and turn.
  CVector3 GetBeadPosition(CompassBead& bead, const CVector3& position, const CVector3& forward) const;
  void UpdateCompassBeadAppearance();
  void UpdatePlayerSquadMemberBeads();
  void UpdateNemesisBead();
  void UpdateOtherPlayerBeads(IAvatarContext* viewer);
  // The kind's colour, frames and direction on the slot.
  void Dress(CompassBead& bead, int option);
  void FreeSlot(CompassBead& bead);

  hud::SpriteElement m_teamBead;
  hud::SpriteElement m_primaryNear;
  hud::SpriteElement m_primaryFar;
  hud::SpriteElement m_secondaryNear;
  hud::SpriteElement m_secondaryFar;
  hud::SpriteElement m_nemesis;
  hud::SpriteElement m_flagNear;
  hud::SpriteElement m_flagFar;
  HudObject* m_dial = nullptr;
  HudObject* m_heightArrow = nullptr;
  int32_t m_numBeads = 0;
  CompassBead m_beads[kNumBeads];
  int32_t m_viewerTeam = 0;
  bool m_keepNemesis = false;
  bool m_flashSquad = false;
  int32_t m_lastSquadCount = 0;
  // Until Initialize hands them to a display, the slot sprites are the compass's own.
  bool m_spritesOwned = true;
};

}  // namespace hud
