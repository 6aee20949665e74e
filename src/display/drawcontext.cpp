/*
 * Gathers the draw commands of a view into sorted bins and runs them bin by bin, and holds the
 * matrices that take world points to the screen. A command is taken from a fixed pool, filled in
 * by the caller, linked into a bin by its keys and run by ExecCommands, which leaves the lists
 * intact so they can be run again. InitCommands empties the bins and, unless only the first is
 * asked for, recycles the pool. SetCamera and SetViewport each renew their half of the
 * world-to-screen product.
 */
#include "display/drawcontext.h"

#include <cmath>

#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/camera.h"
#include "display/screen.h"
#include "gfxlib/profile.h"
#include "gfxlib/tar.h"

namespace {

// Whether `command` runs after `current`: keys descend, the second key breaking ties. A NaN
// compares unordered, so the walk goes on past it.
CDrawContext::DrawCommandElement* NewCommandPool() {
  const display::ScopedAllocLabel label(DISPLAY_ALLOC_LABEL("display/draw_context"));
  return new CDrawContext::DrawCommandElement[CDrawContext::kMaxCommands];
}

// Two equal key pairs answer false, so a new command goes in front of its equals: adding a second
// 3 to a bin holding 5 and 3 gives 5, new 3, old 3.
bool SortsAfter(const CDrawContext::DrawCommandElement& command, const CDrawContext::DrawCommandElement& current) {
  if (std::isunordered(command.m_sortKey, current.m_sortKey)) return true;
  if (command.m_sortKey != current.m_sortKey) return command.m_sortKey < current.m_sortKey;
  return std::isunordered(command.m_sortKey2, current.m_sortKey2) || command.m_sortKey2 < current.m_sortKey2;
}

}  // namespace

CDrawContext::CShadowDC::~CShadowDC() { delete m_texture; }

CDrawContext::CDrawContext(const CCamera& camera, const CViewport& viewport, const CScreen& screen)
    : m_screen(&screen), m_commandPool(NewCommandPool()) {
  m_viewMatrix.GetSlot(0);
  m_projectionMatrix.GetSlot(0);
  m_worldToClip.GetSlot(0);
  m_clipToScreen.GetSlot(0);
  m_worldToScreen.GetSlot(0);
  for (CPlane& plane : m_frustumPlanes) plane = CPlane{CVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f};
  // The context rebinds what it was made for; neither is changed other than by its caches.
  SetCamera(const_cast<CCamera&>(camera));
  // Needs m_screen, and completes the world-to-screen matrix, which SetCamera could only build
  // with the initial clip-to-screen one.
  SetViewport(const_cast<CViewport&>(viewport));
}

CDrawContext::~CDrawContext() { delete[] m_commandPool; }

void CDrawContext::SetCamera(CCamera& camera) {
  m_camera = &camera;
  camera.UpdateMatrices();
  // These pointers lead into the camera, which must outlive the binding. The products below are
  // copies, so a camera that moves later has to be set again for them to follow.
  m_pWorldToCamera = &camera.GetTMWorldToCamera();
  m_pCameraToClip = &camera.GetTMCameraToClip();
  m_worldToClip.Multiply(*m_pWorldToCamera, *m_pCameraToClip);
  m_viewMatrix = *m_pWorldToCamera;
  m_projectionMatrix = *m_pCameraToClip;
  // UpdateMatrices does not rebuild these planes, so the camera's frustum must be current before
  // this call.
  for (int i = 0; i < kNumFrustumPlanes; ++i) m_frustumPlanes[i] = camera.m_frustum.m_planes[i];
  UpdateWorldToScreen();
}

void CDrawContext::SetViewport(CViewport& viewport) {
  m_viewport = &viewport;
  m_pClipToView = &viewport.GetTMClipToView();
  m_pViewToScreen = &m_screen->GetTMViewToScreen();
  m_clipToScreen.Multiply(*m_pClipToView, *m_pViewToScreen);
  UpdateWorldToScreen();
}

void CDrawContext::UpdateWorldToScreen() { m_worldToScreen.Multiply(m_worldToClip, m_clipToScreen); }

void CDrawContext::ProjectPoint(const CVector3& world, CVector3& out) const {
  CMatrix m;
  m.Multiply(*m_pWorldToCamera, *m_pCameraToClip);
  const float p[4] = {world.x, world.y, world.z, 1.0f};
  float c[4];
  for (int j = 0; j < 4; ++j) c[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + p[3] * m.m[3][j];
  // A point on the camera plane keeps its clip coordinates.
  const float s = c[3] == 0.0f ? 1.0f : 1.0f / c[3];
  // Clip x and y from -1 to 1 are mapped to the viewport with y flipped. In a 640 by 480 viewport
  // at the origin, clip (1, 1) with w = 2 lands at (480, 120). The depth returned is clip z before
  // the division.
  const CViewport& v = *m_viewport;
  out.x = (c[0] * s + 1.0f) * 0.5f * v.m_width + v.m_left;
  out.y = (1.0f - c[1] * s) * 0.5f * v.m_height + v.m_top;
  out.z = c[2];
}

void CDrawContext::SetFrustumPlanes(const CPlane (&planes)[kNumFrustumPlanes]) {
  for (int i = 0; i < kNumFrustumPlanes; ++i) m_frustumPlanes[i] = planes[i];
}

const CPlane& CDrawContext::GetFrustumPlane(int index) const {
  return m_frustumPlanes[index >= 0 && index < kNumFrustumPlanes ? index : 0];
}

CDrawContext::DrawCommandElement* CDrawContext::AllocateEmptyDrawCommand() {
  // A full pool answers null, which the caller must check before filling the command in.
  if (!m_commandPool || m_commandCount >= kMaxCommands) return nullptr;
  DrawCommandElement* command = &m_commandPool[m_commandCount++];
  command->m_sortKey = 0.0f;
  command->m_sortKey2 = 0.0f;
  for (void*& word : command->m_data) word = nullptr;
  command->m_next = nullptr;
  return command;
}

void CDrawContext::AddPreAllocatedCommand(int bin, DrawCommandElement* command) {
  if (!command) return;
  if (!IsValidBin(bin)) {
    SysPrintMsg("CDrawContext: render bin %d does not exist; draw command refused\n", bin);
    return;
  }
  // Walking the links rather than the elements makes insertion at the head the same as in the
  // middle. A command already in a list must not be added again, since its m_next is overwritten.
  DrawCommandElement** link = &m_bins[bin].m_first;
  while (*link && SortsAfter(*command, **link)) link = &(*link)->m_next;
  command->m_next = *link;
  *link = command;
  ++m_bins[bin].m_count;
}

void CDrawContext::InitCommands(ECommandType type) {
  if (type == COMMANDS_FIRST_BIN) {
    // The other bins may still link commands of the pool, so it is not handed back here.
    m_bins[0] = SBin{};
    return;
  }
  for (SBin& bin : m_bins) bin = SBin{};
  // From here earlier commands are handed out again, so no pointer to one may be kept past this
  // call. The bin callbacks stay installed.
  m_commandCount = 0;
}

void CDrawContext::ExecCommands(ECommandType type) {
  QPROFILE("Execute Render Commands");
  DrawCommandElement* const previous = m_currentCommand;
  const int bins = type == COMMANDS_FIRST_BIN ? 1 : kNumRenderBins;
  for (int bin = 0; bin < bins; ++bin) {
    // An empty bin skips its init and cleanup callbacks too.
    if (!m_bins[bin].m_first) continue;
    const RenderBinCallbacks& callbacks = m_binCallbacks[bin];
    if (callbacks.m_init) callbacks.m_init(callbacks.m_initArg);
    // m_next is read after the command has run, so a command it adds further down this bin still
    // runs in the same pass.
    for (DrawCommandElement* command = m_bins[bin].m_first; command; command = command->m_next) {
      m_currentCommand = command;
      if (command->m_execute) command->m_execute(*this, &command->m_data[0]);
    }
    if (callbacks.m_cleanup) callbacks.m_cleanup(callbacks.m_cleanupArg);
  }
  m_currentCommand = previous;
}

int CDrawContext::GetNumCommands(int bin) const { return IsValidBin(bin) ? m_bins[bin].m_count : 0; }

void CDrawContext::SetBinCallbacks(int bin, BinCallback init, BinCallback cleanup, void* initArg, void* cleanupArg) {
  if (!IsValidBin(bin)) {
    SysPrintMsg("CDrawContext: render bin %d does not exist; callbacks refused\n", bin);
    return;
  }
  m_binCallbacks[bin] = RenderBinCallbacks{init, cleanup, initArg, cleanupArg};
}

CDrawContext::RenderBinCallbacks CDrawContext::GetBinCallbacks(int bin) const {
  return IsValidBin(bin) ? m_binCallbacks[bin] : RenderBinCallbacks{};
}

SceneNode* CDrawContext::GetActiveLight(int index) const {
  return m_activeLights && index >= 0 && index < GetNumActiveLights() ? m_activeLights[index] : nullptr;
}

SceneNode* CDrawContext::GetActiveProjector(int index) const {
  return m_activeProjectors && index >= 0 && index < GetNumActiveProjectors() ? m_activeProjectors[index] : nullptr;
}

void CDrawContext::SetProjectedRect(float minX, float minY, float maxX, float maxY) {
  m_projMinX = minX;
  m_projMinY = minY;
  m_projMaxX = maxX;
  m_projMaxY = maxY;
}

void CDrawContext::GetProjectedRect(float& minX, float& minY, float& maxX, float& maxY) const {
  minX = m_projMinX;
  minY = m_projMinY;
  maxX = m_projMaxX;
  maxY = m_projMaxY;
}

QelGL::TAR* CDrawContext::GetShadowTexture(int slot) const {
  return slot >= 0 && slot < kNumShadowTextures ? m_shadowSlots[slot].m_texture : nullptr;
}

void CDrawContext::SetShadowTexture(int slot, QelGL::TAR* texture) {
  // The slot owns its texture. Setting the same one again must return early, or the delete below
  // would free it; a texture refused for a bad slot stays with the caller.
  if (slot < 0 || slot >= kNumShadowTextures || m_shadowSlots[slot].m_texture == texture) return;
  delete m_shadowSlots[slot].m_texture;
  m_shadowSlots[slot].m_texture = texture;
}
