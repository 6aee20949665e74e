// A resource stream from arbitrary bytes, read to its end through an allocating default
// handler and a non-allocating handler for one type; every field is read with every getter.
// The handlers add up the announced counts as the game's default type does and trap when the
// total leaves what an int holds: the reader must refuse such counts first.
//
// QRV_FUZZ_WRITE_SEEDS=DIR writes a well-formed stream and streams with crafted counts into
// DIR before the run.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_stream.h"
#include "loading/resourcemanager/resourcemanager.h"

namespace {

using Velmora::ResourceManager;

// The announced counts, summed as an int would hold them.
int64_t s_announced = 0;

void Announce(const ResourceManager::NotifyParams& p) {
  s_announced += p.count;
  if (p.count < 0 || s_announced > INT32_MAX) __builtin_trap();
}

// Big-endian words, as the stream stores them.
std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(w >> shift);
  }
  return out;
}

// Header: magic, version, size (patched), two words, type-table length.
std::string Stream(std::initializer_list<uint32_t> typeTable, const std::string& resources) {
  const uint32_t entries = uint32_t(typeTable.size() / 2);
  std::string s = Words({0x5354524D, 1, 0, 0, 0, entries}) + Words(typeTable) + resources;
  const std::string size = Words({uint32_t(s.size())});
  s.replace(8, 4, size);
  return s;
}

void WriteSeeds(const char* dir) {
  // One resource of type 1 with an int field, and one of type 2 with a text field.
  const std::string resources = Words({7, 1, 36, 0, 1, 3, 3, 4, 5}) + Words({8, 2, 36, 0, 1, 4, 1, 4}) + "abc";
  const std::string seeds[] = {
      Stream({1, 1, 2, 1}, resources + std::string(1, '\0')),
      // Counts whose int sum overflows.
      Stream({1, 0x7FFFFFFF, 2, 0x7FFFFFFF}, resources + std::string(1, '\0')),
      // A count beyond what the stream can hold.
      Stream({2, 0x10000}, resources + std::string(1, '\0')),
  };
  for (size_t i = 0; i < std::size(seeds); ++i)
    std::ofstream(std::string(dir) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
}

void ReadField(const ResourceManager::Field& f) {
  volatile uint32_t sink = f.GetID() + f.GetCount() + uint32_t(std::strlen(f.GetString()));
  for (uint32_t i = 0; i < f.GetCount() && i < 64; ++i) {
    // Take the float's bits: converting an arbitrary float to an integer is undefined.
    const float value = f.GetFloat32(i);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    sink = sink + f.GetCRC(i) + uint32_t(f.GetInt32(i)) + bits;
  }
}

class Allocating : public ResourceManager::Handler {
 public:
  void* Allocate(const ResourceManager::Id&, int, int size) override {
    if (size < 0 || size > (1 << 22)) return nullptr;
    m_block.assign(size_t(size), 0);
    return m_block.data();
  }
  bool DoesAllocate() const override { return true; }
  void Notify(const ResourceManager::Id&, const ResourceManager::NotifyParams& p) override { Announce(p); }
  void ProcessField(const ResourceManager::Id&, int, const ResourceManager::Field& f) override { ReadField(f); }
  std::vector<uint8_t> m_block;
};

class Pieces : public ResourceManager::Handler {
 public:
  void Notify(const ResourceManager::Id&, const ResourceManager::NotifyParams& p) override { Announce(p); }
  bool ProcessData(const ResourceManager::Id&, int, const ResourceManager::ProcessParams& p) override {
    for (int32_t i = 0; i < p.size; i += 97) m_sum += p.data[i];
    return (m_sum & 0xFF) != 0x5A;
  }
  void ProcessField(const ResourceManager::Id&, int, const ResourceManager::Field& f) override { ReadField(f); }
  uint32_t m_sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("QRV_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Allocating s_default;
  static Pieces s_pieces;
  static bool s_registered = [] {
    ResourceManager::RegisterDefault(s_default);
    return ResourceManager::Register(s_pieces, ResourceManager::Id(uint32_t(0x00000001)));
  }();
  (void)s_registered;
  s_announced = 0;
  fuzzseeds::ReadAndTerminateStream(data, size);
  return 0;
}
