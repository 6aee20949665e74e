#pragma once
// Allocation and copy hooks of the codec library: every decoder object and every buffer a decoder
// owns comes from VEMUNew and goes back through VEMUDelete, and decoded samples are copied with
// gpMemCpy. The mixer installs the audio library's heap and byte copy before any decoder runs;
// until then the hooks are null.

#include <cstddef>

using VEMUNEWFN = void* (*)(int bytes);  // null when there is no room
using VEMUDELETEFN = void (*)(void* p);
using VEMUMEMCPYFN = void* (*)(void* dst, const void* src, size_t bytes);

extern VEMUNEWFN VEMUNew;
extern VEMUDELETEFN VEMUDelete;

void VEMUSetNew(VEMUNEWFN fn);
void VEMUSetDelete(VEMUDELETEFN fn);

namespace Snd::Vemu {
extern VEMUMEMCPYFN gpMemCpy;
namespace System {
// Always 0.
int SetMemCpy(VEMUMEMCPYFN fn);
}  // namespace System
}  // namespace Snd::Vemu
