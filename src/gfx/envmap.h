// The environment "splay" texture that environment-mapped materials read.
#pragma once

struct SHAPE;
namespace QelGL {
class TAR;
}

class CEnvmap {
 public:
  static constexpr int kSplaySize = 4;

  // Builds the splay texture once and registers it as "CEnvmap::pSplayTexture".
  static void InitClass();

  // 4 x 4 texels in the tiled RGBA8 layout, column x and row y: red and blue 255 y / 3, green
  // 255 x / 3, alpha 255.
  static SHAPE* s_pSplayTextureShape;
  static QelGL::TAR* s_pSplayTextureTAR;
};
