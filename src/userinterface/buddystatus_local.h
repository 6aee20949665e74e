#pragma once
// The buddy status: a centred row of up to six markers, one per squad member, white at full
// health shading to red, black once the member is dead.

#include "userinterface/hudobject.h"

class SpriteObject;

namespace hud {

class BuddyStatus : public HudObject {
 public:
  static constexpr int kNumMarkers = 6;
  static constexpr float kMarkerSpacing = 20.0f;
  static constexpr int kMarkerSize = 16;
  static constexpr int kMarkerArtId = int(0x2ca273bb);
  static constexpr uint8_t kMarkerAlpha = 128;

  explicit BuddyStatus(int id) : HudObject(id) {}

  // Makes the six hidden markers in the active display, linked centred on the status; nothing
  // (debug print) without an active display.
  void Initialize();
  // Places, tints and shows the markers of the squad's members.
  void Update(float dt, IAvatarContext* ctx) override;
  // Each marker is drawn once, and only while the markers are shown.
  void Draw() override;
  // Shows or hides the markers (the status itself keeps its visibility).
  virtual void SetVisibility(bool show) { m_showMarkers = show; }

  // Null before Initialize or outside 0 to 5.
  SpriteObject* GetMarker(int i) const { return i >= 0 && i < kNumMarkers ? m_markers[i] : nullptr; }

 private:
  bool IsMarker(const HudObject* object) const;

  SpriteObject* m_markers[kNumMarkers] = {};
  bool m_showMarkers = true;
};

}  // namespace hud
