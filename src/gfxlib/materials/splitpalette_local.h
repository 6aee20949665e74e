// Textures whose palette is kept in two 16-bit halves (red and alpha in the first, green and
// blue in the second), bound as two lookup tables on maps 0 and 1: how a draw finds them, the
// swap tables it sets and puts back, and the two stages that join the halves again.
#pragma once

#include "gfxlib/materials/meshprogramme_local.h"
#include "gfxlib/tar.h"

namespace QelGLMaterials {

// False for a null texture or one without such a palette.
bool HasSplitPalette(const QelGL::TAR* texture);

// Swap table 1 reads map 0's red and green and map 1 its red and alpha; table 2 the rest.
void SetSplitSwapTables();
// Swap tables 1 and 2 as the stage reset leaves them.
void RestoreSwapTables();

// A stage appended with its own swap selection: the stage table keeps a split draw's choice
// otherwise.
QelGL::TevStage& AppendSwapped(MeshProgramme& p, const MeshStage& stage, GXTevSwapSel texture = GX_TEV_SWAP0);

// The texture's colour and alpha into the previous register, read on coordinate 0 without a
// colour channel: one stage from map 0, or for a split palette two (map 0's red into red, map 1's
// alpha and red into green and blue, map 0's alpha).
void AppendTextureColourStages(MeshProgramme& p, bool split);

}  // namespace QelGLMaterials
