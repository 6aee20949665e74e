// Holds only what start-up, the level and frame loops and the environment-map members need so far.
#pragma once

namespace GCRenderUtil {
class CTextureBuffer;
}

class CEnvmap {
 public:
  static constexpr int kSplaySize = 4;

  // Builds the splay texture once and registers it as "CEnvmap::pSplayTexture".
  static void InitClass();

  // 4 x 4 texels, row j and column i: red and blue j x 255 / 3, green i x 255 / 3, alpha 255.
  static GCRenderUtil::CTextureBuffer* pSplayTexture;
};
