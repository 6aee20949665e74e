// Holds only what start-up, the level loop, the scene's draw and the world models' projector
// stage need so far.
#include "display/projector.h"

#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"

float CProjector::ProjectionInfo[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // no projector: transparent
float CProjector::gQRVProjectorMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

namespace {

constexpr int kDefaultTextureSize = 4;

GCRenderUtil::CTextureBuffer* s_pDefaultTexture = nullptr;

const char* const kProjectorVariables[] = {"CProjector::ProjectionInfo", "gQRV3ProjectorTexture",
                                           "gQRVProjectorMatrix"};

// White and opaque: a projector without its own texture leaves the surface as it is.
GCRenderUtil::CTextureBuffer* DefaultTexture() {
  if (s_pDefaultTexture) return s_pDefaultTexture;
  auto* texture = new GCRenderUtil::CTextureBuffer;
  if (!texture->Create(kDefaultTextureSize, kDefaultTextureSize, 32)) {
    delete texture;
    return nullptr;
  }
  s_pDefaultTexture = texture;
  for (int y = 0; y < kDefaultTextureSize; ++y)
    for (int x = 0; x < kDefaultTextureSize; ++x) s_pDefaultTexture->SetTexel(x, y, 255, 255, 255, 255);
  return s_pDefaultTexture;
}

}  // namespace

void CProjector::InitClass() {}

void CProjector::FixupData() {
  // Every level's fix-up registers them again: the previous level's entries go first, so the
  // pool keeps one of each.
  Shutdown();
  QelGL::DynamicLoader::RegisterVar("CProjector::ProjectionInfo", ProjectionInfo);
  if (GCRenderUtil::CTextureBuffer* texture = DefaultTexture())
    QelGL::DynamicLoader::RegisterVar("gQRV3ProjectorTexture", texture->GetTAR());
  QelGL::DynamicLoader::RegisterVar("gQRVProjectorMatrix", gQRVProjectorMatrix);
}

void CProjector::Shutdown() {
  for (const char* name : kProjectorVariables) QelGL::DynamicLoader::UnRegisterVar(name);
}
