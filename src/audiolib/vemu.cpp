/*
 * Holds the installed hooks as plain globals; setting one replaces the former pointer, null
 * included.
 */
#include "audiolib/vemu.h"

VEMUNEWFN VEMUNew = nullptr;
VEMUDELETEFN VEMUDelete = nullptr;

void VEMUSetNew(VEMUNEWFN fn) { VEMUNew = fn; }

void VEMUSetDelete(VEMUDELETEFN fn) { VEMUDelete = fn; }

namespace Snd::Vemu {

VEMUMEMCPYFN gpMemCpy = nullptr;

int System::SetMemCpy(VEMUMEMCPYFN fn) {
  gpMemCpy = fn;
  return 0;
}

}  // namespace Snd::Vemu
