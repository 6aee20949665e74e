// Holds only what the multiplayer avatar needs so far.
#include "player/avatarbodypair.h"

bool CAvatarBodyPair::Alloc(int mpClass, unsigned char /*side*/, uint32_t skin) {
  m_skin = skin;
  m_mpClass = mpClass;
  m_allocated = true;
  return true;
}
