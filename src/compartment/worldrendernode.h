#pragma once
// The render node of a compartment: decides whether the compartment is in view, prepares its
// culling and lights for the view and files one draw command per model. When a command runs,
// the compartment is stamped as drawn in that frame and its lights and fade reach the
// materials. Models are not rasterised yet: their draw files nothing further.

#include <cstdint>

#include "scene/rendernode.h"

class CCompartment;

class CWorldRenderNode : public CRenderNode {
 public:
  // The render-node factory's type id: CRC-32 of "WorldRenderNode"; nodes come from its
  // "WorldRenderNodes" pool.
  static constexpr uint32_t kTypeId = 0xC150232C;
  static constexpr int kFirstModelBin = 3;
  static constexpr int kOtherModelsBin = 9;

  CWorldRenderNode() = default;
  // Leaves the scene.
  ~CWorldRenderNode() override;

  CWorldRenderNode* AsWorldRenderNode() override { return this; }
  // Binds the node to the compartment and adds it to the scene.
  void Init(CCompartment* compartment);
  void Draw(CDrawContext& context) override;
  // Drawing enabled, a compartment with a partition tree, and its bounds not culled by its
  // view frustum.
  bool IsRenderNodeVisible(CDrawContext& context) const override;
  // The projector passes over the compartment; none are filed while projectors have no
  // frustums.
  void DrawProjectors(CDrawContext& context, CCompartment* compartment);
  // The command of one model: data {compartment, model, unused, model index}.
  static void DrawCompartment(CDrawContext& context, void** data);

  CCompartment* GetCompartment() const { return m_pCompartment; }

 private:
  CCompartment* m_pCompartment = nullptr;
};
