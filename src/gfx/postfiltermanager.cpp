/*
 * Keeps two ordered lists of filter pointers and has each one applied at its own point of a view's
 * drawing. Init must come first, because adding, clearing and resetting do nothing without the
 * singleton. Draw itself applies no filter: it files a command for each list, and when a command
 * is executed its callback gets the manager back from the first data word and walks that list in
 * the order of registration. Init and Shutdown also start and end the bloom, blur and grain
 * filters.
 */
#include "gfx/postfiltermanager.h"

#include "display/alloclabel.h"
#include "display/drawcontext.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "gfx/filter_local.h"
#include "gfx/grain.h"
#include "gfxlib/profile.h"
#include "scene/scene.h"

CPostFilterManager* CPostFilterManager::m_pSingleton = nullptr;

namespace {

// Room reserved up front, not a limit: a third filter makes the vector grow.
constexpr size_t kBeforeWeaponRoom = 2;

CPostFilterManager* ManagerOf(void** data) { return static_cast<CPostFilterManager*>(data[0]); }

void ApplyAll(const std::vector<CFilter*>& filters, CDrawContext& context) {
  QPROFILE("PostFilters");
  for (CFilter* filter : filters) filter->Apply(context);
}

}  // namespace

CPostFilterManager::CPostFilterManager() { m_beforeWeapon.reserve(kBeforeWeaponRoom); }

CPostFilterManager::~CPostFilterManager() = default;

void CPostFilterManager::Init() {
  if (m_pSingleton) return;
  {
    // The label's scope closes before the filters start, so it covers the manager's own allocation
    // only, the reserved list room included.
    display::ScopedAllocLabel label("gfx/postfilter");
    m_pSingleton = new CPostFilterManager;
  }
  CBloomFilter::Init();
  CBlurFilter::Init();
  CGrain::Init();
  Startup();
}

void CPostFilterManager::Startup() {
  if (m_pSingleton) CScene::Add(static_cast<SceneNode&>(*m_pSingleton));
}

void CPostFilterManager::AddPostFilter(CFilter* filter, int when) {
  if (!m_pSingleton || !filter) return;
  if (when == BEFORE_WEAPON) {
    m_pSingleton->m_beforeWeapon.push_back(filter);
  } else if (when == AFTER_WEAPON) {
    m_pSingleton->m_afterWeapon.push_back(filter);
  }
}

void CPostFilterManager::ClearPostFilters() {
  if (!m_pSingleton) return;
  m_pSingleton->m_beforeWeapon.clear();
  m_pSingleton->m_afterWeapon.clear();
}

void CPostFilterManager::Reset() {
  CPostFilterManager* manager = m_pSingleton;
  if (!manager) return;
  for (CFilter* filter : manager->m_beforeWeapon) filter->Reset();
  for (CFilter* filter : manager->m_afterWeapon) filter->Reset();
  CScene::Add(static_cast<SceneNode&>(*manager));
  CScene::Add(static_cast<IRenderNode&>(*manager));
}

void CPostFilterManager::Shutdown() {
  CPostFilterManager* manager = m_pSingleton;
  if (!manager) return;
  CScene::Remove(static_cast<SceneNode&>(*manager));
  // The lists are emptied before the filters shut down, so the manager holds no pointer to a
  // filter that is already gone.
  ClearPostFilters();
  CBloomFilter::Shutdown();
  CBlurFilter::Shutdown();
  CGrain::Shutdown();
  delete manager;
  m_pSingleton = nullptr;
}

void CPostFilterManager::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  for (CFilter* filter : m_beforeWeapon) filter->Update(frames);
}

void CPostFilterManager::FileCommand(CDrawContext& context, int bin, void (*execute)(CDrawContext&, void**)) {
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  // Without a command this list goes unapplied for the view; Draw still carries on with the other
  // list and with Prepare.
  if (!command) return;
  command->m_execute = execute;
  command->m_data[0] = this;
  context.AddPreAllocatedCommand(bin, command);
}

void CPostFilterManager::Draw(CDrawContext& context) {
  if (!m_bDrawEnabled) return;
  QPROFILE("CPostFilterManager draw");
  FileCommand(context, RENDERBIN_POSTFILTER_BEFORE_WEAPON, ExecuteDraw);
  FileCommand(context, RENDERBIN_POSTFILTER_AFTER_WEAPON, ExecuteDrawPostHands);
  for (CFilter* filter : m_beforeWeapon) filter->Prepare(context);
  for (CFilter* filter : m_afterWeapon) filter->Prepare(context);
}

void CPostFilterManager::ExecuteDraw(CDrawContext& context, void** data) {
  ApplyAll(ManagerOf(data)->m_beforeWeapon, context);
}

void CPostFilterManager::ExecuteDrawPostHands(CDrawContext& context, void** data) {
  ApplyAll(ManagerOf(data)->m_afterWeapon, context);
}
