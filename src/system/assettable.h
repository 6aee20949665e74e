#pragma once
// Assets by id: blocks of level data with their type and size, kept in two registry sections
// under the global section. Additions go to the main table; lookups try the main table, then
// the second.

#include <cstdint>

namespace System {

class AssetTable {
 public:
  static constexpr uint32_t kMainId = 0x036C5266;
  static constexpr uint32_t kSecondId = 0x73C8C3B6;
  static constexpr uint32_t kCapacity = 17;

  struct AssetInfo {
    uint32_t id = 0;    // the resource id
    uint32_t type = 0;  // never 0 in the table (0 would read as a free slot)
    uint32_t size = 0;
    void* data = nullptr;
  };

  struct AssetInfoCreate {
    AssetInfo info;
    uint32_t alignment = 16;
    const char* name = nullptr;  // not read by the table
  };

  // Creates the two sections under the global registry section; false without it.
  static bool InitClass();
  static void Startup() {}
  static void Reset() {}
  // Frees every asset of the main table and empties both tables.
  static void Shutdown();
  // True, with type, size and data filled in, when the id is in either table.
  static bool Find(AssetInfo& info);
  // False when the entry can't be stored (type 0, id taken, no table).
  static bool Add(AssetInfo& info);
  // A new block for the asset: true with data filled in. When the id is already present:
  // false with the existing asset's type, size and data (also false, data null, when memory
  // is short).
  static bool Allocate(AssetInfoCreate& create);
  // Removes the id from the main table and frees its data; false when it is not there.
  static bool Remove(AssetInfo& info);
  static void GrowBy(uint32_t mainCount, uint32_t secondCount);
};

}  // namespace System
