// A resource stream from arbitrary bytes, read to its end through an allocating default
// handler and a non-allocating handler for one type; every field is read with every getter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "loading/resourcemanager/resourcemanager.h"

namespace {

using Velmora::ResourceManager;

void ReadField(const ResourceManager::Field& f) {
  volatile uint32_t sink = f.GetID() + f.GetCount() + uint32_t(std::strlen(f.GetString()));
  for (uint32_t i = 0; i < f.GetCount() && i < 64; ++i)
    // Take the float's bits: converting an arbitrary float to an integer is undefined.
    const float value = f.GetFloat32(i);
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  sink = sink + f.GetCRC(i) + uint32_t(f.GetInt32(i)) + bits;
}

class Allocating : public ResourceManager::Handler {
 public:
  void* Allocate(const ResourceManager::Id&, int, int size) override {
    if (size < 0 || size > (1 << 22)) return nullptr;
    m_block.assign(size_t(size), 0);
    return m_block.data();
  }
  bool DoesAllocate() const override { return true; }
  void ProcessField(const ResourceManager::Id&, int, const ResourceManager::Field& f) override { ReadField(f); }
  std::vector<uint8_t> m_block;
};

class Pieces : public ResourceManager::Handler {
 public:
  bool ProcessData(const ResourceManager::Id&, int, const ResourceManager::ProcessParams& p) override {
    for (int32_t i = 0; i < p.size; i += 97) m_sum += p.data[i];
    return (m_sum & 0xFF) != 0x5A;
  }
  void ProcessField(const ResourceManager::Id&, int, const ResourceManager::Field& f) override { ReadField(f); }
  uint32_t m_sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Allocating s_default;
  static Pieces s_pieces;
  static bool s_registered = [] {
    ResourceManager::RegisterDefault(s_default);
    return ResourceManager::Register(s_pieces, ResourceManager::Id(uint32_t(0x00000001)));
  }();
  (void)s_registered;
  MemoryStreamFile file({data, size});
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  for (int i = 0; i < 200000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  ResourceManager::Terminate(*s);
  return 0;
}
