/*
 * Builds one small colour-ramp texture on the first successful call and publishes it to the
 * dynamic loader, with later calls only registering it again.
 */
#include "gfx/envmap.h"

#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"

SHAPE* CEnvmap::s_pSplayTextureShape = nullptr;
QelGL::TAR* CEnvmap::s_pSplayTextureTAR = nullptr;

namespace {

constexpr int kSplayDepth = 32;

// Integer steps of 85: i from 0 to 3 gives 0, 85, 170 and 255, so the last texel reaches full
// intensity.
uint8_t SplayStep(int i) { return uint8_t(255 * i / 3); }

}  // namespace

void CEnvmap::InitClass() {
  if (!s_pSplayTextureTAR) {
    SHAPE* shape =
        s_pSplayTextureShape ? s_pSplayTextureShape : SHAPE_create(kSplaySize, kSplaySize, kSplayDepth, 0, 0, 0);
    // Returning here also skips the registration below, so a null texture isn't published.
    if (!shape) return;
    s_pSplayTextureShape = shape;
    for (int y = 0; y < kSplaySize; ++y)
      for (int x = 0; x < kSplaySize; ++x)
        GCRenderUtil::WriteTiledRGBA8(SHAPE_data(shape), kSplaySize, x, y, SplayStep(y), SplayStep(x), SplayStep(y),
                                      255);
    shape->flags = uint32_t(shape->flags) | SHAPE_FLAG_TILED;
    shape->id = uint8_t(SHAPE_type(kSplayDepth));
    s_pSplayTextureTAR = new QelGL::TAR(shape);
    s_pSplayTextureTAR->SetClampMode(QelGL::CM_MIRROR);
    s_pSplayTextureTAR->SetFilterMode(QelGL::FM_BILINEAR);
  }
  QelGL::DynamicLoader::RegisterVar("CEnvmap::pSplayTexture", s_pSplayTextureTAR);
}
