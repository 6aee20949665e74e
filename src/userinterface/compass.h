// Holds only what the soldiers and the heads-up display need so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"
#include "userinterface/hudobject.h"

class HudManager;
class SceneNode;

namespace hud {

// The compass of a heads-up display and the beads it shows (squad mates, objectives). The
// stand-in keeps the beads it is given in its slots; nothing is drawn.
class Compass : public HudObject {
 public:
  static constexpr int kNumBeads = 16;
  static constexpr int kNoSlot = -1;

  explicit Compass(int id = 0) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }

  struct Bead : public HudObject {
    Bead() : HudObject(0) {}
    void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
    void Draw() override { HudObject::Draw(); }
    // Back to an unused slot.
    void Clear();

    bool used = false;
    uint32_t id = 0;
    int kind = 0;
    CVector3 position{0.0f, 0.0f, 0.0f};
    SceneNode* followed = nullptr;
  };

  // After the layout was read; the stand-in only remembers the manager.
  void Initialize(HudManager& manager) { m_manager = &manager; }
  HudManager* GetManager() const { return m_manager; }

  // The slot the bead takes, or -1 when every slot is used.
  int AddCompassBead(uint32_t id, int kind, const CVector3& position, int unused, SceneNode* followed);
  // Frees the slots of beads of that id; nothing for an id not shown.
  void RemoveCompassBead(uint32_t id);
  // Null for a slot outside the table or unused.
  Bead* GetBeadObject(int slot);
  int GetNumBeads() const;

 private:
  Bead m_beads[kNumBeads];
  HudManager* m_manager = nullptr;
};

}  // namespace hud
