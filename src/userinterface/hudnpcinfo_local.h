#pragma once
// The single-player label of a view: the rank and name of the squad member under the crosshair,
// close by and in clear view, faded in and out. The label's state (status-marker switch,
// label-visible flag, alpha) lives in each soldier. The view's heads-up display owns and draws
// it; it is not part of the layout.

#include "userinterface/hudobject.h"

class CMatrix;
class CSoldierObject;

namespace hud {

class HudNPCInfo : public HudObject {
 public:
  static constexpr int kId = int(0x62f3832c);
  // A full fade takes 255 / 12, about 21 frames.
  static constexpr float kAlphaPerFrame = 12.0f;
  static constexpr float kMaxAlpha = 255.0f;
  static constexpr float kLabelRange = 10.0f;
  // The target lies within 0.4 units of the line of aim.
  static constexpr float kAimLineDistSq = 0.16f;
  static constexpr float fMinTweakZOffset = 0.6f;
  static constexpr float fMaxTweakZOffest = 10.0f;
  // The string id of the localised "rank name" pattern.
  static constexpr int32_t kRankAndNamePattern = int32_t(0x98a27830);

  explicit HudNPCInfo(int id) : HudObject(id) {}

  // Keeps the viewer, then the labels' fade.
  void Update(float dt, IAvatarContext* viewer) override;
  // The labels still fading or shown; nothing of the base.
  void Draw() override { ProcessFieldOfViewNPCs(); }

  // For each squad member: visible when it is the viewer's crosshair target, within 10 units of
  // the camera, near the line of aim and in clear sight; the alpha moves by 12 x dt towards 255
  // or 0, a quarter of it kept while a tutorial box shows.
  void CalculateDrawStatus(float dt);
  void ProcessFieldOfViewNPCs();
  // Nothing without a name, a viewer camera, a draw context or a font, or behind the camera.
  void DrawAvatarInfo(CSoldierObject* soldier, CMatrix& world);

  IAvatarContext* GetViewer() const { return m_viewer; }

 private:
  bool IsLabelInView(CSoldierObject& soldier) const;

  IAvatarContext* m_viewer = nullptr;
};

// The text of a label: "" without a name; the localised pattern with the rank and the name; the
// name alone without a rank or without the pattern.
const char* NPCLabelText(const char* name, const char* rank);

}  // namespace hud
