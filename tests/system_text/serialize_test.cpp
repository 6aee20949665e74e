// In-place blocks written by the block writer: offsets become pointers, class ids class records,
// and a block that breaks its bounds or names an unknown class is refused.
#include "system/serialize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "system/alloc.h"
#include "writers/inplaceblock.h"

namespace {

// A node of a small tree: a name, a value, a child and a second pointer that may share an object.
struct TestNode : Serializable {
  Ptr32<Serializable> child;
  Ptr32<Serializable> shared;
  Serialize::string name;
  be<uint32_t> value;

  static const char* ClassName() { return "Test::Node"; }
  void Serialize(Serialize::In& in);
};

// How often each node (by value) was walked during the last restore.
std::map<uint32_t, int> s_nodeWalks;

void TestNode::Serialize(Serialize::In& in) {
  ++s_nodeWalks[value];
  in << child << shared << name;
}

// A leaf whose size is in its data: a count of words that follow.
struct TestLeaf : Serializable {
  be<uint32_t> count;

  static const char* ClassName() { return "Test::Leaf"; }
  uint32_t SizeOf() const { return uint32_t(sizeof(TestLeaf) + 4 * count); }
  void Serialize(Serialize::In&) {}
};

RegisterSerializable<TestNode> s_registerNode;
RegisterSerializable<TestLeaf> s_registerLeaf;

// A block in the arena (below 4 GiB), as a loader would have it.
class Block {
 public:
  explicit Block(const std::vector<uint8_t>& bytes) : m_size(uint32_t(bytes.size())) {
    m_bytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), 0));
    std::memcpy(m_bytes, bytes.data(), bytes.size());
  }
  ~Block() { ZNK_free(m_bytes); }
  uint8_t* data() { return m_bytes; }
  uint32_t size() const { return m_size; }
  // Restores the root, as a load does: the root is processed first, then walked.
  bool Restore() {
    s_nodeWalks.clear();
    Serialize::In in(m_bytes, m_size);
    auto* root = reinterpret_cast<Serializable*>(m_bytes);
    if (!IRegisterSerializable::DoRestore(root->StoredClassId(), root)) return false;
    in.start(root, size_of(*root));
    if (!in.Contains(root, size_of(*root))) return false;
    root->Serialize(in);
    return in.Ok();
  }

 private:
  uint8_t* m_bytes;
  uint32_t m_size;
};

// Root node -> child node -> leaf with two words; the root's second pointer shares the child.
struct TreeLayout {
  size_t root, rootChild, rootShared, rootName, child, childChild, childName, leaf;
};

std::vector<uint8_t> WriteTree(TreeLayout& at, int32_t leafClass = HashClassName("Test::Leaf")) {
  tools::InPlaceBlockWriter w;
  at.root = w.Object(HashClassName("Test::Node"));
  at.rootChild = w.Offset();
  at.rootShared = w.Offset();
  at.rootName = w.Offset();
  w.Word(4);  // "root"
  w.Word(1);
  at.child = w.Object(HashClassName("Test::Node"));
  at.childChild = w.Offset();
  w.Offset();  // null
  at.childName = w.Offset();
  w.Word(5);  // "child"
  w.Word(2);
  at.leaf = w.Object(leafClass);
  w.Word(2);
  w.Word(0xAAAA);
  w.Word(0xBBBB);
  const size_t childName = w.Characters("child");
  const size_t rootName = w.Characters("root");
  w.PatchOffset(at.rootChild, at.child);
  w.PatchOffset(at.rootShared, at.child);
  w.PatchOffset(at.rootName, rootName);
  w.PatchOffset(at.childChild, at.leaf);
  w.PatchOffset(at.childName, childName);
  return w.Take();
}

TEST(Serialize, ABlockOfRegisteredClassesIsRestoredInPlace) {
  TreeLayout at{};
  Block block(WriteTree(at));
  ASSERT_TRUE(block.Restore());

  auto* root = reinterpret_cast<Serializable*>(block.data())->As<TestNode>();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->ClassName(), "Test::Node");
  EXPECT_EQ(root->value, 1u);
  EXPECT_STREQ(root->name.chars.get(), "root");
  TestNode* child = root->child.get()->As<TestNode>();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(child), block.data() + at.child);
  EXPECT_EQ(root->shared.get(), root->child.get());  // the second pointer only gets the address
  EXPECT_EQ(child->value, 2u);
  EXPECT_STREQ(child->name.chars.get(), "child");
  EXPECT_FALSE(child->shared);
  TestLeaf* leaf = child->child.get()->As<TestLeaf>();
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->SizeOf(), 16u);
  EXPECT_EQ(child->child.get()->As<TestNode>(), nullptr);
  // Two pointers reach the child; it is restored and walked once, by the first.
  EXPECT_EQ(s_nodeWalks, (std::map<uint32_t, int>{{1, 1}, {2, 1}}));
}

// A class that names no substitute stands for itself, restored or not.
TEST(Serialize, SubstitutionIsTheObjectItselfByDefault) {
  TreeLayout at{};
  Block block(WriteTree(at));
  auto* root = reinterpret_cast<Serializable*>(block.data());
  EXPECT_EQ(root->Substitution(), root);
  ASSERT_TRUE(block.Restore());
  ASSERT_NE(root->As<TestNode>(), nullptr);
  EXPECT_EQ(root->Substitution(), root);
  Serializable* leaf = root->As<TestNode>()->child.get()->As<TestNode>()->child.get();
  EXPECT_EQ(leaf->Substitution(), leaf);
}

TEST(Serialize, BlocksThatBreakTheirBoundsOrNameAnUnknownClassAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& bytes, const TreeLayout& at);
  };
  const Case cases[] = {
      {"an offset past the end",
       [](std::vector<uint8_t>& b, const TreeLayout& at) { corelib::StoreBE<uint32_t>(&b[at.childChild], 0x100000); }},
      {"an object that runs past the end",
       [](std::vector<uint8_t>& b, const TreeLayout& at) {
         corelib::StoreBE<uint32_t>(&b[at.childChild], uint32_t(b.size() - 4));
       }},
      {"a size that runs past the end",
       [](std::vector<uint8_t>& b, const TreeLayout& at) { corelib::StoreBE<uint32_t>(&b[at.leaf + 4], 1000); }},
      {"a string without room for its characters",
       [](std::vector<uint8_t>& b, const TreeLayout& at) { corelib::StoreBE<uint32_t>(&b[at.childName + 4], 4000); }},
      {"a string without its NUL",
       [](std::vector<uint8_t>& b, const TreeLayout& at) { corelib::StoreBE<uint32_t>(&b[at.childName + 4], 3); }},
      {"a shared pointer into the middle of an object",
       [](std::vector<uint8_t>& b, const TreeLayout& at) {
         corelib::StoreBE<uint32_t>(&b[at.rootShared], uint32_t(at.child + 4));
       }},
      {"a shared pointer to data that looks restored but runs past the end",
       [](std::vector<uint8_t>& b, const TreeLayout& at) {
         // The leaf's two words as a leaf of its own: a class record's address, then 1000 words.
         const auto record = uint32_t(reinterpret_cast<uintptr_t>(RegisterSerializable<TestLeaf>::s_record));
         std::memcpy(&b[at.leaf + 8], &record, sizeof record);
         corelib::StoreBE<uint32_t>(&b[at.leaf + 12], 1000);
         corelib::StoreBE<uint32_t>(&b[at.rootShared], uint32_t(at.leaf + 8));
       }},
      {"an unregistered class",
       [](std::vector<uint8_t>& b, const TreeLayout& at) {
         corelib::StoreBE<int32_t>(&b[at.leaf], HashClassName("Nope"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeLayout at{};
    std::vector<uint8_t> bytes = WriteTree(at);
    c.spoil(bytes, at);
    Block block(bytes);
    EXPECT_FALSE(block.Restore());
  }
}

// serialize_ptr takes the 32-bit member and the length its target must have inside the block,
// rather than a slot and the stored value: the member holds the value, and the length lets a
// bad offset be refused before anything reads through it. Restored classes get a class record in
// their first word rather than a virtual table (a 32-bit slot cannot hold a host pointer).
TEST(Serialize, PointerBookkeeping) {
  std::vector<uint8_t> bytes(64, 0);
  corelib::StoreBE<uint32_t>(&bytes[0], 0);   // null
  corelib::StoreBE<uint32_t>(&bytes[4], 16);  // {offset 16, length 5}
  corelib::StoreBE<uint32_t>(&bytes[8], 5);
  std::memcpy(&bytes[16], "hello", 6);
  Block block(bytes);
  Serialize::In in(block.data(), block.size());
  in.start(block.data(), 12);

  auto& null = *reinterpret_cast<Ptr32<Serializable>*>(block.data());
  in << null;
  EXPECT_FALSE(null);
  EXPECT_FALSE(in.serialized(block.data() + 12));  // nothing more processed

  auto& text = *reinterpret_cast<Serialize::string*>(block.data() + 4);
  in << text;
  EXPECT_TRUE(in.Ok());
  EXPECT_STREQ(text.chars.get(), "hello");
  EXPECT_TRUE(in.serialized(block.data() + 16 + 7));  // 5 + 1 rounded up to 8
  EXPECT_FALSE(in.serialized(block.data() + 16 + 8));
}

// A table of 128-aligned blobs and loose blobs: each offset becomes its address, a first visit
// marks the blob's bytes as processed, a second one only gets the address.
TEST(Serialize, BlobsAndBlobTables) {
  std::vector<uint8_t> bytes(512, 0);
  corelib::StoreBE<uint32_t>(&bytes[0], 2);  // two entries
  corelib::StoreBE<uint32_t>(&bytes[4], 128);
  corelib::StoreBE<uint32_t>(&bytes[8], 100);
  corelib::StoreBE<uint32_t>(&bytes[12], 256);
  corelib::StoreBE<uint32_t>(&bytes[16], 128);
  corelib::StoreBE<uint32_t>(&bytes[20], 128);  // a loose blob: the first entry again
  corelib::StoreBE<uint32_t>(&bytes[24], 400);  // a loose blob of its own
  Block block(bytes);
  uint8_t* const base = block.data();
  Serialize::In in(base, block.size());
  in.start(base, 28);

  auto& table = *reinterpret_cast<BLOB_table*>(base);
  in << table;
  ASSERT_TRUE(in.Ok());
  EXPECT_EQ(table.At(0).data.get(), base + 128);
  EXPECT_EQ(table.At(1).data.get(), base + 256);
  EXPECT_TRUE(in.serialized(base + 383));
  EXPECT_FALSE(in.serialized(base + 384));

  auto& again = *reinterpret_cast<Ptr32<uint8_t>*>(base + 20);
  in << Serialize::Blob{again, 100, 128};
  EXPECT_EQ(again.get(), base + 128);
  EXPECT_FALSE(in.serialized(base + 384));  // a back reference marks nothing
  auto& own = *reinterpret_cast<Ptr32<uint8_t>*>(base + 24);
  in << Serialize::Blob{own, 16, 16};
  EXPECT_EQ(own.get(), base + 400);
  EXPECT_TRUE(in.serialized(base + 415));
  EXPECT_FALSE(in.serialized(base + 416));
  EXPECT_TRUE(in.Ok());

  // Tables whose entries or blobs do not fit the block are refused.
  for (uint32_t count : {1000u, 0x20000000u}) {
    std::vector<uint8_t> bad = bytes;
    corelib::StoreBE<uint32_t>(&bad[0], count);
    Block badBlock(bad);
    Serialize::In badIn(badBlock.data(), badBlock.size());
    badIn << *reinterpret_cast<BLOB_table*>(badBlock.data());
    EXPECT_FALSE(badIn.Ok()) << count;
  }
  std::vector<uint8_t> past = bytes;
  corelib::StoreBE<uint32_t>(&past[12], 448);  // 128 bytes from 448 run past 512
  Block pastBlock(past);
  Serialize::In pastIn(pastBlock.data(), pastBlock.size());
  pastIn << *reinterpret_cast<BLOB_table*>(pastBlock.data());
  EXPECT_FALSE(pastIn.Ok());
}

// The class id as the data tools compute it: each character a signed byte, h = (h + c) x 1025,
// h ^= h >> 6 (arithmetic), then h x 9, h ^= h >> 11 (arithmetic), h x 32769, in 32 bits.
int32_t ReferenceClassId(const char* name) {
  int64_t h = 0;
  const auto wrap = [](int64_t v) { return int64_t(int32_t(uint32_t(uint64_t(v)))); };
  for (const char* p = name; *p; ++p) {
    h = wrap((h + int64_t(static_cast<signed char>(*p))) * 1025);
    h = wrap(h ^ (h >> 6));
  }
  h = wrap(h * 9);
  h = wrap(h ^ (h >> 11));
  h = wrap(h * 32769);
  return int32_t(h);
}

TEST(Serialize, HashClassName) {
  EXPECT_EQ(HashClassName(""), 0);
  EXPECT_EQ(HashClassName("a"), int32_t(0xCA2E9442));
  const char* const names[] = {
      "a",
      "Dornal::Character::SkeletonData",
      "Caf\xE9",          // one byte of 0x80 or above, last
      "\xFF",             // a lone -1
      "\x80\x81\xFE::X",  // several, first
      "Sk\xE9l\xE8te\xFF\xC0n",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HashClassName(name), ReferenceClassId(name));
  }
  // Bytes are signed: over unsigned bytes the hash of a name with a high byte differs.
  const char* name = "Caf\xE9";
  uint32_t h = 0;
  for (const char* p = name; *p; ++p) {
    h += static_cast<unsigned char>(*p);
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  EXPECT_NE(HashClassName(name), int32_t(h));
}

}  // namespace
