// Holds only what start-up, the level and frame loops and the environment-map members need so far.
#include "gfx/envmap.h"

#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"

GCRenderUtil::CTextureBuffer* CEnvmap::pSplayTexture = nullptr;

void CEnvmap::InitClass() {
  if (!pSplayTexture) {
    pSplayTexture =
        GCRenderUtil::CTextureBuffer::Create(kSplaySize, kSplaySize, GCRenderUtil::CTextureBuffer::kFormatRGBA8);
    if (!pSplayTexture) return;
    for (int j = 0; j < kSplaySize; ++j)
      for (int i = 0; i < kSplaySize; ++i) {
        const auto rowStep = static_cast<uint8_t>(j * 255 / 3), columnStep = static_cast<uint8_t>(i * 255 / 3);
        pSplayTexture->SetTexel(i, j, rowStep, columnStep, rowStep, 255);
      }
    pSplayTexture->GetTAR().SetClampMode(2);
    pSplayTexture->GetTAR().SetFilterMode(2);
  }
  QelGL::DynamicLoader::RegisterVar("CEnvmap::pSplayTexture", &pSplayTexture->GetTAR());
}
