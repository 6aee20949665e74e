// Arbitrary bytes as an in-place block whose root is a node of a small registered tree class:
// restoring must refuse what does not fit, never read or write outside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "system/serialize.h"
#include "writers/inplaceblock.h"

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

// Seeds: a root node whose left child is a leaf node and whose right child is a table of two
// 128-byte-aligned blobs, with a name and a blob of its own; and a lone node.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const int32_t node = HashClassName("Fuzz::Node"), table = HashClassName("Fuzz::Table");
  tools::InPlaceBlockWriter w;
  w.Object(node);
  const size_t left = w.Offset(), right = w.Offset(), name = w.Offset();
  w.Word(4);
  const size_t blob = w.Offset();
  w.Word(6);
  w.PatchOffset(left, w.Object(node));
  for (int i = 0; i < 6; ++i) w.Word(0);
  w.PatchOffset(right, w.Object(table));
  w.Word(2);
  const size_t entry0 = w.Offset();
  w.Word(128);
  const size_t entry1 = w.Offset();
  w.Word(5);
  w.PatchOffset(name, w.Characters("root"));
  w.PatchOffset(blob, w.Blob(std::vector<uint8_t>(6, 0xab), 4));
  w.PatchOffset(entry0, w.Blob(std::vector<uint8_t>(128, 1), 128));
  w.PatchOffset(entry1, w.Blob(std::vector<uint8_t>(128, 2), 128));
  fuzzseeds::Write(folder, "tree", w.Take());
  tools::InPlaceBlockWriter lone;
  lone.Object(node);
  for (int i = 0; i < 6; ++i) lone.Word(0);
  fuzzseeds::Write(folder, "lone", lone.Take());
  return 0;
}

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
    fuzzseeds::PassedFirstCheck();
    in.start(root, size_of(*root));
    root->Serialize(in);
  }
  ZNK_free(block);
  return 0;
}
