// Masks in the depth buffer: the stack of active masks, rebuilt on every push and pop by a
// full-viewport fill at a far depth and one depth-only draw per mask, so that content drawn
// afterwards with the normal depth test shows only where the masks wrote depth.
#include <cstring>

#include "corelib/sysprint.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/model.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/transform.h"
#include "gfxlib/viewport.h"
#include "uimovie/vyxrenderingcontext.h"
#include "userinterface/vyx/vyxaux_local.h"
#include "userinterface/vyx/vyxauxqelglvant.h"

VyxAuxMaskInfo aMaskInfo[kVyxAuxMasks];
int nMaskModels = 0;
uint32_t gnMaskColour = 0xffff00ff;
float _gDepth = 3.0f;

namespace {

constexpr uint32_t kClearDepth = 2;
constexpr int kMaskDepthMethod = QelGL::DTM_ALWAYS;
constexpr int kNormalDepthMethod = QelGL::DTM_LEQUAL;

void PushMask(void* object, int kind) {
  if (nMaskModels >= kVyxAuxMasks) {
    SysPrintMsg("VyxAux: mask %p refused: %d masks are active\n", object, kVyxAuxMasks);
    return;
  }
  VyxAuxMaskInfo& mask = aMaskInfo[nMaskModels++];
  mask.kind = kind;
  mask.object = object;
  std::memcpy(mask.matrix, vertexMatrix, sizeof mask.matrix);
}

// Only a mask on the stack leaves it: the pop that matches a refused push must not take an active
// mask with it.
void PopMask(void* object) {
  for (int i = 0; i < nMaskModels; ++i) {
    if (aMaskInfo[i].object != object) continue;
    for (int j = i; j + 1 < nMaskModels; ++j) aMaskInfo[j] = aMaskInfo[j + 1];
    --nMaskModels;
    return;
  }
  SysPrintMsg("VyxAux: mask %p released but not active\n", object);
}

// The whole viewport at the mask depth, depth only.
void ClearZToDepth() {
  if (!gpQelGLView || !gpImmedGeoPrimState || !gpImmedGouraudMethod) return;
  gpImmedGeoPrimState->SetTextureEnable(false);
  gpImmedGeoPrimState->SetDepthTestMethod(QelGL::DepthTestMethod(kMaskDepthMethod));
  gpImmedGeoPrimState->SetZWritesEnable(true);
  QelGL::Transform model(*gpQelGLView->GetViewMatrix());
  model.Inverse();
  model.m[3][2] = 0.0f;
  float x, y, width, height, depthNear, depthFar;
  gpQelGLView->GetShape(x, y, width, height, depthNear, depthFar);
  const unsigned colour = (gnMaskColour << 8) | (gnMaskColour >> 24);
  QelGL::DrawGouraudShared& fill = *gpImmedGouraudMethod;
  fill.SetState(*gpImmedGeoPrimState);
  fill.SetModelMatrix(model);
  fill.SetPrimitiveType(QelGL::PT_TRIANGLELIST);
  fill.AddVertex(0, 0, _gDepth, colour);
  fill.AddVertex(width, 0, _gDepth, colour);
  fill.AddVertex(width, height, _gDepth, colour);
  fill.AddVertex(0, 0, _gDepth, colour);
  fill.AddVertex(width, height, _gDepth, colour);
  fill.AddVertex(0, height, _gDepth, colour);
  fill.End();
}

void DrawMask(const VyxAuxMaskInfo& mask) {
  if (mask.kind == 0) {
    VyxAuxSetDepthMethod(mask.object, kMaskDepthMethod);
    MATRIX4 matrix;
    std::memcpy(matrix.m, mask.matrix, sizeof matrix.m);
    static_cast<QelGL::Model*>(mask.object)->Draw(matrix, 0);
    VyxAuxSetDepthMethod(mask.object, kNormalDepthMethod);
    return;
  }
  // A text mask writes no depth.
  if (!gpImmedGeoPrimState) return;
  gpImmedGeoPrimState->SetTextureEnable(true);
  gpImmedGeoPrimState->SetDepthTestMethod(QelGL::DepthTestMethod(kMaskDepthMethod));
  gpImmedGeoPrimState->SetDepthTestMethod(QelGL::DepthTestMethod(kNormalDepthMethod));
  gpImmedGeoPrimState->SetTextureEnable(false);
}

}  // namespace

void CommonDraw(void* object, int kind, int op) {
  if (op == kVyxMaskWrite) {
    PushMask(object, kind);
  } else {
    PopMask(object);
  }
  if (nMaskModels == 0) {
    if (gpQelGLView) gpQelGLView->ClearViewPort(kClearDepth);
    return;
  }
  QelGL::RenderContextExtensionBase::SetColourWritesEnable(false);
  const float white[4] = {1, 1, 1, 1};
  const float none[4] = {0, 0, 0, 0};
  VyxAuxSetSharedColour(white, none);
  ClearZToDepth();
  for (int i = 0; i < nMaskModels; ++i) DrawMask(aMaskInfo[i]);
  QelGL::RenderContextExtensionBase::SetColourWritesEnable(true);
}
