#pragma once
// The render node of a compartment: decides whether the compartment is in view, prepares its
// culling and lights for the view and files one draw command per model. When a command runs,
// the compartment is stamped as drawn in that frame, its lights and fade reach the materials and
// the model draws the geometries the cull marked. A second pass draws the projected textures
// (flashlights, character shadows) of the nearest projectors that reach the compartment.

#include <cstdint>
#include <vector>

#include "scene/rendernode.h"

class CCompartment;
class CProjector;

class CWorldRenderNode : public CRenderNode {
 public:
  // The render-node factory's type id: CRC-32 of "WorldRenderNode"; nodes come from its
  // "WorldRenderNodes" pool.
  static constexpr uint32_t kTypeId = 0xC150232C;
  static constexpr int kFirstModelBin = 3;
  static constexpr int kOtherModelsBin = 9;
  static constexpr int kProjectorSetupBin = 11;
  static constexpr int kProjectorBin = 12;
  // Projector passes one compartment draws in a view at most.
  static constexpr int kMaxProjectors = 5;

  CWorldRenderNode();
  // Leaves the scene.
  ~CWorldRenderNode() override;

  CWorldRenderNode* AsWorldRenderNode() override { return this; }
  // Binds the node to the compartment and adds it to the scene.
  void Init(CCompartment* compartment);
  void Draw(CDrawContext& context) override;
  // Drawing enabled, a compartment with a partition tree, and its bounds not culled by its
  // view frustum.
  bool IsRenderNodeVisible(CDrawContext& context) const override;
  // The projector passes over the compartment (not in multiplayer): of the active projectors
  // in view, the nearest to the camera that reach a node of the compartment, at most five,
  // numbered 1 to 5 by distance; their shadow casters take the shadow manager's slots 0 to 4.
  void DrawProjectors(CDrawContext& context, CCompartment* compartment);
  // The command of one model: data {compartment, model, unused, model index}.
  static void DrawCompartment(CDrawContext& context, void** data);
  // Before the passes: data {compartment, primer switch}; DrawProjectors files the switch as 0.
  static void SetupExecuteDrawProjectors(CDrawContext& context, void** data);
  // One pass: data {compartment, first model, projection number, projector}; the model draws
  // the parts whose mask has the projection number's bit.
  static void ExecuteDrawProjectors(CDrawContext& context, void** data);

  // The projectors of the last projector pass, nearest first; the kept ones lead.
  const std::vector<CProjector*>& GetProjectors() const { return m_projectors; }

  CCompartment* GetCompartment() const { return m_pCompartment; }

 private:
  // The projectors in view, nearest first.
  void GatherProjectors(CDrawContext& context);
  // Moves the projectors that reach a partition node to the front, marking their geometries;
  // answers how many (at most kMaxProjectors).
  int MarkNearestProjectors(CCompartment& compartment);

  CCompartment* m_pCompartment = nullptr;
  std::vector<CProjector*> m_projectors;
};
