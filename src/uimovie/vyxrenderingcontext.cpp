/*
 * Tracks the current colour transform and vertex matrix while nested content is drawn, with a
 * fixed-depth stack for each. A push saves the current state, an append combines it with a further
 * transform and passes the result to the renderer callback, and a pop restores the saved state.
 * Pushes and pops must pair up.
 */
#include "uimovie/vyxrenderingcontext.h"

#include "uimovie/vyx.h"

VyxRenderingContext* gpRenderingContext = nullptr;

void* VyxRenderingContext::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxRenderingContext::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

VyxRenderingContext::VyxRenderingContext()
    : m_cxform{{1, 1, 1, 1}, {0, 0, 0, 0}}, m_matrix{1, 0, 0, 1, 0, 0}, m_colourStack(), m_matrixStack() {}

bool VyxRenderingContext::pushColourTransform() {
  // A refused push saves nothing, so popping after it would take the enclosing level's entry.
  if (m_colourDepth >= kStackDepth) {
    ReportTooDeep("colour transforms");
    return false;
  }
  m_colourStack[m_colourDepth++] = m_cxform;
  return true;
}

void VyxRenderingContext::popColourTransform() {
  if (m_colourDepth > 0) m_cxform = m_colourStack[--m_colourDepth];
}

void VyxRenderingContext::appendColourTransform(const VyxCXForm* cxform) {
  for (int i = 0; i < 4; ++i) {
    m_cxform.multiply[i] *= cxform->multiply[i];
    m_cxform.add[i] += cxform->add[i];
  }
  if (gVyxFuncs.SetColourTransform) gVyxFuncs.SetColourTransform(&m_cxform);
}

bool VyxRenderingContext::pushVertexMatrix() {
  if (m_matrixDepth >= kStackDepth) {
    ReportTooDeep("matrices");
    return false;
  }
  m_matrixStack[m_matrixDepth++] = m_matrix;
  return true;
}

void VyxRenderingContext::popVertexMatrix() {
  if (m_matrixDepth > 0) m_matrix = m_matrixStack[--m_matrixDepth];
  // Sent even when the stack was empty and the matrix did not change.
  if (gVyxFuncs.SetVertexMatrix) gVyxFuncs.SetVertexMatrix(&m_matrix);
}

void VyxRenderingContext::appendVertexMatrix(const VyxMatrix* matrix) {
  multMatrix(m_matrix, *matrix, m_matrix);
  if (gVyxFuncs.SetVertexMatrix) gVyxFuncs.SetVertexMatrix(&m_matrix);
}

// With nothing pushed the result is the identity, whatever the current matrix holds.
void VyxRenderingContext::getVertexMatrix(VyxMatrix* out) const {
  *out = m_matrixDepth == 0 ? VyxMatrix{1, 0, 0, 1, 0, 0} : m_matrix;
}

// Only grows the rectangle, so the caller must initialise it. All four corners are needed because
// rotation can move the extremes: with a = 0, b = 1, c = -1, d = 0 and no translation, corner (10,
// 20) lands at (-20, 10).
void VyxRenderingContext::expandBoundingRect(VyxRect* rect, const VyxRect* bounds) const {
  const float corners[4][2] = {{bounds->left, bounds->top},
                               {bounds->right, bounds->top},
                               {bounds->right, bounds->bottom},
                               {bounds->left, bounds->bottom}};
  for (const auto& corner : corners) {
    const float x = m_matrix.a * corner[0] + m_matrix.c * corner[1] + m_matrix.tx;
    const float y = m_matrix.b * corner[0] + m_matrix.d * corner[1] + m_matrix.ty;
    if (x < rect->left) rect->left = x;
    if (x > rect->right) rect->right = x;
    if (y < rect->top) rect->top = y;
    if (y > rect->bottom) rect->bottom = y;
  }
}

void VyxRenderingContext::ReportTooDeep(const char* what) {
  // One flag serves both stacks, so a context reports only its first overflow of either kind.
  if (m_tooDeepReported) return;
  m_tooDeepReported = true;
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("VyxRender: too many nested %s; deeper content is not drawn\n", what);
}
