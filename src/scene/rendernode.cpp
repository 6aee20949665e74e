/*
 * Holds the view filter, the shortage report and the scene membership of pseudo and container
 * nodes, which join in their constructors and leave in their destructors. A container draws
 * nothing of its own: it hands its fade and matrix to its child and calls the child's Draw.
 */
#include "scene/rendernode.h"

#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontext.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"

IRenderNode::IRenderNode() { m_TM.GetSlot(0); }

bool IRenderNode::PassesViewFilter(const CDrawContext& context) const {
  if (!m_bViewportFilter) return true;
  // A view without a player camera is nobody's: it matches no owner, not even 255.
  const CCamera* camera = context.GetCamera();
  const int viewer = camera ? int(camera->m_playerIndex) : -1;
  const bool owners = viewer == int(m_uViewport);
  return m_bOnlyInViewport ? owners : !owners;
}

void ReportNoFreeCommand(const char* node) {
  static bool s_printed = false;
  static uint32_t s_frame = 0;
  const uint32_t frame = QelGL::RenderContext::gCurrentFrameNumber;
  // The flag is needed besides the frame number: s_frame starts at 0, so a first shortage in frame
  // 0 would otherwise go unprinted.
  if (s_printed && s_frame == frame) return;
  s_printed = true;
  s_frame = frame;
  SysPrintMsg("%s: no free draw command in this view; the rest is not drawn this frame\n", node);
}

CPseudoRenderNode::CPseudoRenderNode() { CScene::Add(*this); }

CPseudoRenderNode::~CPseudoRenderNode() { CScene::Remove(*this); }

CContainerRenderNode::CContainerRenderNode() { CScene::Add(*this); }

CContainerRenderNode::~CContainerRenderNode() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

bool CContainerRenderNode::IsRenderNodeVisible(CDrawContext& /*context*/) const { return m_bDrawEnabled && m_pChild; }

void CContainerRenderNode::Draw(CDrawContext& context) {
  static qProfileScope s_scope("CContainerRenderNode draw");
  // Returning before qProfileEnter keeps it paired with qProfileLeave, and guards the child
  // pointer used below.
  if (!IsRenderNodeVisible(context)) return;
  qProfileEnter(s_scope);
  // A fresh one-unit fade-out advanced by 1 - fade leaves the child at fade times its base.
  m_pChild->m_fader.StartFadeOut(1.0f, 0.0f);
  // For example, m_fFade = 0.25 advances the fade-out by 0.75, leaving a quarter.
  m_pChild->m_fader.Update(1.0f - m_fFade);
  m_pChild->m_TM = m_TM;
  m_pChild->Draw(context);
  qProfileLeave();
}
