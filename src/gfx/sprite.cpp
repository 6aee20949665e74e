// Holds only what start-up and the level and frame loops call so far.
#include "gfx/sprite.h"

void CSprite::InitClass(CScreen* /*screen*/) {}
void CSprite::Reset() {}
void CSprite::Shutdown() {}
CSprite::CSprite(const char* file, int loadType) : m_file(file), m_loadType(loadType) {}
