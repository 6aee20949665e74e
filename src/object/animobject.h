// Holds only what start-up, the level and frame loops and skinned drawing call so far.
#pragma once

class CScreen;
class CSkinnedRenderNode;

class CAnimObject {
 public:
  static void InitClass(CScreen* screen);

  // Without a node nothing changes.
  void SetAlwaysVisible(int on);

  CSkinnedRenderNode* m_pSkinnedRenderNode = nullptr;
};
