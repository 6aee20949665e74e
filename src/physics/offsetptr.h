#pragma once
// Stored collision data names its arrays by offsets from the data's start; once the data is in
// memory, each offset becomes the array's address.

#include <cstdint>

#include "corelib/byteorder.h"
#include "corelib/memimage.h"

// A stored non-zero (big-endian) offset becomes base + offset; zero stays null. The caller has
// checked that the array lies inside the data. False when the address does not fit the field.
template <class T>
bool offsetPtr(Ptr32<T>& pointer, uint8_t* base) {
  const uint32_t offset = corelib::LoadBE<uint32_t>(pointer.bytes);
  return pointer.Set(offset ? reinterpret_cast<T*>(base + offset) : nullptr);
}
