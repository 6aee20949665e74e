// Arbitrary bytes as an in-place block whose root is a node of a small registered tree class:
// restoring must refuse what does not fit, never read or write outside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "system/alloc.h"
#include "system/serialize.h"

namespace {

struct FuzzNode : Serializable {
  Ptr32<Serializable> left;
  Ptr32<Serializable> right;
  Serialize::string name;
  Ptr32<uint8_t> blob;
  be<uint32_t> blobSize;

  static const char* ClassName() { return "Fuzz::Node"; }
  void Serialize(Serialize::In& in) { in << left << right << name << Serialize::Blob{blob, blobSize, 4}; }
};

struct FuzzTable : Serializable {
  be<uint32_t> count;  // the words of the blob table follow

  static const char* ClassName() { return "Fuzz::Table"; }
  uint32_t SizeOf() const { return uint32_t(sizeof(FuzzTable) + 8 * uint64_t(count)); }
  void Serialize(Serialize::In& in) { in << *reinterpret_cast<BLOB_table*>(&count); }
};

RegisterSerializable<FuzzNode> s_node;
RegisterSerializable<FuzzTable> s_table;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(FuzzNode) || size > (1u << 16)) return 0;
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size, 0));
  if (!block) return 0;
  std::memcpy(block, data, size);
  // The root is always a node; its first word is what a load would have checked already.
  corelib::StoreBE<int32_t>(block, HashClassName("Fuzz::Node"));
  Serialize::In in(block, uint32_t(size));
  auto* root = reinterpret_cast<Serializable*>(block);
  if (IRegisterSerializable::DoRestore(root->StoredClassId(), root)) {
    in.start(root, size_of(*root));
    root->Serialize(in);
  }
  ZNK_free(block);
  return 0;
}
