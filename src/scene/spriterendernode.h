#pragma once
// The health bar above a character: an upright textured quad split at the character's health,
// the filled lower part in the health colour and the empty upper part faint white, shown to the
// viewers of one team (or to everyone) and faded when a viewer zooms in on a nearby character.
// A member of its owner, not pooled: the owner writes its world matrix (m_TM) and the health
// values every frame.

#include <cstdint>

#include "scene/rendernode.h"

class CSprite;

namespace QelGL {
class DrawTexturedShared;
}

class CSpriteRenderNode : public CRenderNode {
 public:
  // Viewers of every team see a bar of this team.
  static constexpr int kEveryTeam = -1;
  // The bar floats this far above the node.
  static constexpr float kDrawHeight = 1.8f;

  // Makes and sets up the drawer every bar shares.
  static void InitClass();
  static QelGL::DrawTexturedShared* g_pqelgl_draw_tex;

  CSpriteRenderNode() = default;
  // Leaves the scene.
  ~CSpriteRenderNode() override;

  CSpriteRenderNode* AsSpriteRenderNode() override { return this; }
  // Adds the node to the scene; the parent is not kept.
  void Init(IRenderNode* parent, CSprite* sprite, int team);
  // health: the filled fraction, 0..1.
  void SetHealthRelatedDrawInfo(float health, unsigned char r, unsigned char g, unsigned char b);

  // One command in the sprite bin while visible.
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& context) const override { return _IsVisible(context); }
  // The command's work: data words {the node, its world matrix}.
  static void ExecuteDraw(CDrawContext& context, void** data);

  CSprite* GetSprite() const { return m_pSprite; }
  int GetTeam() const { return m_team; }
  float GetHealth() const { return m_health; }
  void GetColor(unsigned char& r, unsigned char& g, unsigned char& b) const {
    r = m_red;
    g = m_green;
    b = m_blue;
  }

 private:
  // Enabled with a sprite, and a bar of every team or of the team of the avatar whose camera
  // this view belongs to.
  bool _IsVisible(const CDrawContext& context) const;
  void DrawBar(const CDrawContext& context, const CMatrix& world) const;

  CSprite* m_pSprite = nullptr;
  int32_t m_team = kEveryTeam;
  float m_health = 1.0f;
  uint8_t m_red = 255;
  uint8_t m_green = 255;
  uint8_t m_blue = 255;
};
