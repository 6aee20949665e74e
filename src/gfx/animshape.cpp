// Holds only what the compartments call so far.
#include "gfx/animshape.h"

#include <algorithm>

void AnimShape::RegisterTAR(QelGL::TAR& tar) {
  if (std::find(m_tars.begin(), m_tars.end(), &tar) == m_tars.end()) m_tars.push_back(&tar);
}

void AnimShape::UnRegisterTAR(QelGL::TAR& tar) { std::erase(m_tars, &tar); }
