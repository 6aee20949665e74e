// The one scene node and render node that runs the full-screen post filters: each view it lets
// every registered filter prepare and files two commands of its own, one applying the filters
// registered before the player's weapon (render bin 32), one those after it (bin 36); each
// simulated frame it passes the time on to the before-weapon filters.
#pragma once

#include <vector>

#include "scene/rendernode.h"
#include "scene/scenenode.h"

class CDrawContext;
class CFilter;

class CPostFilterManager : public SceneNode, public CPseudoRenderNode {
 public:
  enum EApplicationTime : int32_t { BEFORE_WEAPON = 0, AFTER_WEAPON = 1 };

  // Nothing to set up.
  static bool InitClass() { return true; }
  // At level start: the manager, the bloom, blur and grain filters, then Startup; nothing while
  // one exists.
  static void Init();
  // Puts the manager in the scene under the root.
  static void Startup();
  // Null outside a level.
  static CPostFilterManager* GetSingleton() { return m_pSingleton; }
  // Appends to the list of `when`; other values are ignored. Filters are not owned; one added
  // twice is applied twice.
  static void AddPostFilter(CFilter* filter, int when);
  // Empties both lists; the filters stay.
  static void ClearPostFilters();
  // At a level restart: every filter's Reset, and the manager back in the scene the reset emptied.
  static void Reset();
  // At level end: out of the scene, the filters and the manager deleted. Nothing without one.
  static void Shutdown();

  CPostFilterManager();
  ~CPostFilterManager() override;

  void BeginUpdate(float frames) override;
  bool IsVisible(CDrawContext& /*context*/) const override { return true; }
  CPostFilterManager* AsPostFilterManager() override { return this; }
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return true; }

  const std::vector<CFilter*>& GetBeforeWeaponFilters() const { return m_beforeWeapon; }
  const std::vector<CFilter*>& GetAfterWeaponFilters() const { return m_afterWeapon; }

  // The two commands' work; the first data word is the manager.
  static void ExecuteDraw(CDrawContext& context, void** data);
  static void ExecuteDrawPostHands(CDrawContext& context, void** data);

 private:
  void FileCommand(CDrawContext& context, int bin, void (*execute)(CDrawContext&, void**));

  std::vector<CFilter*> m_beforeWeapon;
  std::vector<CFilter*> m_afterWeapon;

  static CPostFilterManager* m_pSingleton;
};
