// A level's shared texture archives, registered with the graphics library's loader so that
// models find their images by name.
//
// Blob layout, 32-bit little-endian words: word 0 unused, word 1 the archive count N, words 2 to
// N + 1 each archive's byte offset from the blob's start. Registering turns the words into host
// order in place.
#pragma once

#include <cstdint>

class SharedTextures {
 public:
  static SharedTextures& GetSingleton();
  // The resource handler's registrar: the blob and the resource's size.
  static void Registrar(void* blob, uint32_t size);

  // Registers every archive that lies inside the `size` bytes; one outside is skipped (debug
  // print), as are offset words past the end.
  void RegisterTextures(void* blob, uint32_t size);
  // Unregisters the archives of the blob registered last; nothing when there is none.
  void UnregisterTextures();

 private:
  uint8_t* m_pBlob = nullptr;
  uint32_t m_size = 0;
};
