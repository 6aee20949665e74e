#pragma once
// Internals of the ARAM layer shared between its files. No other module includes this.

#include "platform/os/types.h"

namespace ari {

// The ARAM buffer (AR_SIZE bytes), made on first use.
u8* Memory();

// True when [addr, addr + length) lies inside ARAM.
inline bool InAram(u32 addr, u32 length) {
  constexpr u32 kSize = 16u * 1024u * 1024u;
  return addr <= kSize && length <= kSize - addr;
}

}  // namespace ari
