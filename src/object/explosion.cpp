// Holds only what the scripted gags call so far.
#include "object/explosion.h"

void CExplosion::Activate(const CVector3& /*position*/, float /*radius*/, float /*value*/, int /*kind*/) {}
