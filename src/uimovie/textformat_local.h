#pragma once
// TextFormat: the plain formatting record of text fields and of TextFormat objects. Every field
// can be unset (the initialisers); what an unset field means is up to its reader.

#include <cstddef>
#include <cstdint>

#include "uimovie/qelstring.h"

struct TextFormat {
  // Tri-state switches of `flags`: a set bit and a value bit each.
  enum Flags : uint32_t {
    kBoldValue = 1u << 0,
    kItalicValue = 1u << 4,
    kUnderlineValue = 1u << 8,
    kBoldSet = 1u << 16,
    kItalicSet = 1u << 20,
    kUnderlineSet = 1u << 24,
  };
  static constexpr int32_t kAlignUnset = 3;

  QelStringC font;  // empty: unset
  float size = -1.0f;
  int32_t color = -1;           // 0xRRGGBB
  int32_t align = kAlignUnset;  // 0 left, 1 right, 2 center
  uint32_t flags = 0;
  int32_t indent = -1;
  int32_t leftMargin = -1;
  int32_t rightMargin = -1;

  // Copies `source` into this record: align, color, font, size and the whole flags word always;
  // indent and the two margins only where the source's value is set (not -1).
  void copyTextFormatObj(const TextFormat& source);

  // The record is allocated through the runtime's allocator.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};

// A new record copied from `source` (copyTextFormatObj).
TextFormat* copyTextFormatObj(const TextFormat& source);
