#pragma once
// Byte-order primitives shared by every reader and writer of stored data (one definition, in the
// platform layer's dependency-free header, named here for the game's code).

#include "platform/os/byteorder.h"

namespace corelib {
using byteorder::ByteOrderValue;
using byteorder::ByteSwap;
using byteorder::LoadBE;
using byteorder::LoadLE;
using byteorder::StoreBE;
using byteorder::StoreLE;
}  // namespace corelib
