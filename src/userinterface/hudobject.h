#pragma once
// A HUD object: a rectangle of the heads-up display with a position, a size, a colour and an
// optional parent, known by the CRC-32 of its layout name. It places itself against its view (or
// its view's safe area) or against its parent, fades and blinks, and shows or hides itself and its
// children. Positions and sizes are unscaled 2D units (times CScreen::m_sWidthScale and
// m_sHeightScale on the screen); times are frames.

#include <cstdint>
#include <vector>

#include "corelib/color.h"
#include "corelib/math_vector.h"

class IAvatarContext;
class FontObject;
class SpriteObject;
class RichTextObject;

class HudObject {
 public:
  // What SetVisibility does to the children.
  enum childrenOption : int { CHILDREN_TOO = 0, THIS_ONLY = 1 };

  // Placement against the view (screenAlign); one bit per axis applies.
  enum : uint32_t {
    SCREEN_TOP = 0x01,
    SCREEN_BOTTOM = 0x02,
    SCREEN_VCENTRE = 0x04,
    SCREEN_LEFT = 0x08,
    SCREEN_RIGHT = 0x10,
    SCREEN_HCENTRE = 0x20,
  };
  // Placement against the parent (parentAlign); one bit per axis applies.
  enum : uint32_t {
    PARENT_ABOVE = 0x001,
    PARENT_VCENTRE = 0x002,
    PARENT_BELOW = 0x004,
    PARENT_TOPS = 0x008,
    PARENT_BOTTOMS = 0x010,
    PARENT_LEFTOF = 0x020,
    PARENT_HCENTRE = 0x040,
    PARENT_RIGHTOF = 0x080,
    PARENT_LEFTS = 0x100,
    PARENT_RIGHTS = 0x200,
  };

  explicit HudObject(int id);
  virtual ~HudObject() = default;
  HudObject(const HudObject&) = delete;
  HudObject& operator=(const HudObject&) = delete;

  // Every kind updates and draws itself; these bodies are the base part each one calls.
  // Placement and the fade step (while something marked the object), then the children's updates.
  virtual void Update(float dt, IAvatarContext* ctx) = 0;
  // The children, when visible; the base draws nothing of its own.
  virtual void Draw() = 0;
  // Forwarded to every child.
  virtual void SendEvent(int event, void** args);
  virtual void AdjustForVertSafeArea(bool adjust) { m_verticalSafeArea = adjust; }
  virtual void AdjustForHorizSafeArea(bool adjust) { m_horizontalSafeArea = adjust; }
  virtual void AdjustForSafeArea(bool adjust);
  virtual FontObject* AsFontObject() { return nullptr; }
  virtual SpriteObject* AsSpriteObject() { return nullptr; }
  virtual RichTextObject* AsRichTextObject() { return nullptr; }

  void SetSize(int width, int height);
  void SetRotation(float radians);
  // Dims over `period` frames and back, `count` fade-outs in all (-1: for ever); the object is
  // hidden after the last. A fade of the running period is not restarted.
  void StartBlinkingFade(float period, int count);
  // One fade-out over `period` frames, then the object is hidden.
  void StartOneShotFade(float period);
  // A running fade stops and the alpha from before it comes back; a fade asked for and not yet
  // begun is dropped.
  void StopFade();
  // Kinds with a companion object show and hide that instead.
  virtual void SetVisibility(bool visible, childrenOption option = CHILDREN_TOO);

  int GetId() const { return m_id; }
  HudObject* GetParent() const { return m_parent; }
  const std::vector<HudObject*>& GetChildren() const { return m_children; }
  bool IsVisible() const { return m_visible; }
  const CColor& GetColor() const { return m_colour; }
  void SetColor(const CColor& colour) {
    m_colour = colour;
    m_needsUpdate = true;
  }
  void SetAlpha(uint8_t alpha) {
    m_colour.a = alpha;
    m_needsUpdate = true;
  }
  float GetWidth() const { return m_width; }
  float GetHeight() const { return m_height; }
  const CVector3& GetPosition() const { return m_position; }
  void SetPosition(const CVector3& position) {
    m_position = position;
    m_needsUpdate = true;
  }
  const CVector3& GetOffset() const { return m_offset; }
  void SetOffset(const CVector3& offset) {
    m_offset = offset;
    m_needsUpdate = true;
  }
  uint32_t GetScreenAlign() const { return m_screenAlign; }
  void SetScreenAlign(uint32_t flags) {
    m_screenAlign = flags;
    m_needsUpdate = true;
  }
  uint32_t GetParentAlign() const { return m_parentAlign; }
  float GetRotation() const { return m_rotation; }
  void SetPivotRotation(float radians) {
    m_pivotRotation = radians;
    m_needsUpdate = true;
  }
  // Placed against its parent or its view, with the offset added by the placement.
  bool IsPlacedByAlignment() const { return (m_parentAlign != 0 && m_parent) || m_screenAlign != 0; }
  bool NeedsUpdate() const { return m_needsUpdate; }
  void MarkForUpdate() { m_needsUpdate = true; }
  float GetFadePeriod() const { return m_fadePeriod; }
  int GetBlinkCount() const { return m_blinkCount; }
  bool IsFading() const { return m_fadeActive; }

  // Linking (HudManager::Link) keeps the tree: the child list and the parent with its alignment.
  void InsertChild(HudObject* child, int beforeId);
  void RemoveChild(HudObject* child);
  void SetParent(HudObject* parent, uint32_t parentAlign) {
    m_parent = parent;
    m_parentAlign = parentAlign;
  }

 protected:
  HudObject* m_parent = nullptr;
  std::vector<HudObject*> m_children;
  CVector3 m_offset{0.0f, 0.0f, 0.0f};
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_rotation = 0.0f;
  float m_pivotRotation = 0.0f;
  CColor m_colour{192, 192, 192, 255};
  float m_width = 64.0f;
  float m_height = 64.0f;
  int32_t m_id;
  uint32_t m_parentAlign = 0;
  uint32_t m_screenAlign = 0;
  bool m_fadeActive = false;
  bool m_fadeStartRequest = false;
  bool m_fadeBlinking = false;
  float m_fadeTimer = 0.0f;
  float m_fadePeriod = 0.0f;
  int32_t m_blinkCount = -1;
  bool m_fadeSecondHalf = true;
  uint8_t m_savedAlpha = 255;
  bool m_visible = true;
  bool m_needsUpdate = false;
  float m_viewX = 0.0f;
  float m_viewY = 0.0f;
  float m_viewWidth = 0.0f;
  float m_viewHeight = 0.0f;
  bool m_verticalSafeArea = false;
  bool m_horizontalSafeArea = false;

 private:
  void TakeView(IAvatarContext* ctx);
  void PlaceAgainstParent(float w, float h);
  void PlaceAgainstScreen(float w, float h);
  void AddOffset();
  // False when a one-shot fade ended: the object is hidden.
  bool StepFade(float dt);
};
