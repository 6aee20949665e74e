/*
 * Builds resource streams in memory, runs them through the resource manager and checks where each
 * kind of asset ends up. Types without a handler of their own go to the default type, which keeps
 * their data in the asset table under the resource id; documents, animation graphs and shared
 * textures also reach functions the tests register. The registry must be up before the asset
 * table, and the table before anything is read. Those registered functions are static state, so
 * each test that sets one takes it away again. The last test checks byte reversal on its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "loading/changeendian_local.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/filetypeanimationgraph.h"
#include "loading/resourcemanager/filetypexml.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/resourcemanager/vmassettype_local.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "system/vmheap.h"
#include "testing/memorystreamfile.h"
#include "writers/resourcestream.h"

namespace {

using Loading::ResourceManager::DefaultType;
using Velmora::ResourceManager;
using Bytes = std::vector<uint8_t>;

// A type is named in a stream by the CRC-32 of its name, so a made-up name gives a type that no
// handler claims.
uint32_t AssetCrc(const char* s) { return Qel::CRC32::CalcString(s); }

class Assets : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    DefaultType::InitClass();
    ResourceManager::RegisterDefault(*DefaultType::GetSingleton());  // other suites set their own
  }
  void TearDown() override {
    System::AssetTable::Shutdown();
    DefaultType::Shutdown();
  }
  // Reads a whole image the way a game loop would, one ReadStream call after another. The limit on
  // the calls turns a stream that never completes into a failed check instead of a hang. Terminate
  // comes last because the checks still use the instance.
  static void Read(const Bytes& image) {
    MemoryStreamFile file(image);
    ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
    for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
    EXPECT_TRUE(ResourceManager::IsComplete(*s));
    EXPECT_FALSE(ResourceManager::HasFailed(*s));
    ResourceManager::Terminate(*s);
  }
  // The asset table is itself a section of the registry, found under the global section, which
  // lets a test see its capacity and count.
  static System::Registry::Section* MainTable() {
    return System::Registry::Manager::GetSingleton()->GetGlobalSection()->FindChildSection(System::AssetTable::kMainId);
  }
};

// Bytes counting up from the seed and wrapping at 256, so Data(3, 255) is 255, 0, 1. Different
// seeds keep two assets from being mistaken for each other.
Bytes Data(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i);
  return b;
}

TEST_F(Assets, UnhandledTypesAreStoredByResourceId) {
  const uint32_t t = AssetCrc("TestAssetBlobType");
  const Bytes a = Data(100, 1), b = Data(40000, 2);
  Read(tools::WriteResourceStream({{11, t, {tools::AssetField(1, a)}}, {12, t, {tools::AssetField(1, b)}}}));
  uint32_t size = 0;
  const uint8_t* p = static_cast<const uint8_t*>(DefaultType::FindAsset(11, &size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(Bytes(p, p + size), a);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  p = static_cast<const uint8_t*>(DefaultType::FindAsset(12, &size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, p + size), b);
  // Through a field whose first word is the asset id. FindAsset hands the size back through a
  // pointer (null when not wanted) where its callers' form has an int reference; they only read it.
  const Bytes field = tools::WriteResourceStream({{1, 1, {tools::CRCField(5, 12)}}});
  // The first field starts 24 + 8 + 20 = 52 bytes into the stream, after the heads. Its value, 12,
  // names the asset; its own id, 5, plays no part. The field is read out of the vector, which
  // therefore has to stay alive.
  ResourceManager::Field f(field.data() + 24 + 8 + 20);
  EXPECT_EQ(DefaultType::FindAsset(f, &size), p);
  DefaultType::DeleteAsset(f);
  EXPECT_EQ(DefaultType::FindAsset(12, &size), nullptr);
  // A miss also sets the size to 0, so the 40000 of the earlier find does not linger.
  EXPECT_EQ(size, 0u);
  // After the level's end nothing is found.
  System::AssetTable::Shutdown();
  EXPECT_EQ(DefaultType::FindAsset(11), nullptr);
}

TEST_F(Assets, AReusedIdOverwritesOnlyWhenTheDataFits) {
  const uint32_t t = AssetCrc("TestAssetReuseType");
  const Bytes first = Data(64, 1), same = Data(64, 9), larger = Data(4096, 5), smaller = Data(8, 7);
  Read(tools::WriteResourceStream({{7, t, {tools::AssetField(1, first)}}, {7, t, {tools::AssetField(1, same)}}}));
  uint32_t size = 0;
  const uint8_t* p = static_cast<const uint8_t*>(DefaultType::FindAsset(7, &size));
  ASSERT_NE(p, nullptr);
  // Both resources came in one stream, and 64 bytes fit a 64-byte block exactly.
  EXPECT_EQ(Bytes(p, p + 64), same);  // the second one's data in the first one's block
  // A larger asset under the same id is skipped rather than written past the block.
  Read(tools::WriteResourceStream({{7, t, {tools::AssetField(1, larger), tools::IntField(2, 1)}}}));
  // The skipped asset had an int field behind it. Read checks that the stream still completes, so
  // skipping must step over all 4096 bytes. Block, size and contents stay as they were.
  EXPECT_EQ(DefaultType::FindAsset(7, &size), p);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(Bytes(p, p + 64), same);
  Read(tools::WriteResourceStream({{7, t, {tools::AssetField(1, smaller)}}}));
  // Eight bytes fit, so they overwrite the start of the block that p still points to.
  EXPECT_EQ(Bytes(p, p + 8), smaller);
}

TEST_F(Assets, TheTableGrowsOnceForTheAnnouncedCount) {
  // Odd ids take one type and even ids the other, 150 each, yet all 300 land in the same table.
  std::vector<tools::StreamResource> resources;
  const Bytes one = {1};
  for (uint32_t i = 1; i <= 300; ++i)
    resources.push_back({i, AssetCrc(i % 2 ? "TestGrowA" : "TestGrowB"), {tools::AssetField(1, one)}});
  Read(tools::WriteResourceStream(resources));
  // RecommendedSize(RecommendedSize(300) + 17): grown once before the first block, never again.
  EXPECT_EQ(MainTable()->Capacity(), 700u);
  EXPECT_EQ(MainTable()->Count(), 300u);
  EXPECT_NE(DefaultType::FindAsset(300), nullptr);
}

// The reader is a plain function without captures, so what it receives goes into a global. The
// text is copied, so the checks after Read do not depend on the loader's buffer.
std::vector<std::string> g_documents;
void ReadDocument(const char* buffer, uint32_t size) { g_documents.emplace_back(buffer, size); }

struct Graph {
  Bytes data;
  std::string name;
};
std::vector<Graph> g_graphs;
void LoadGraph(const void* data, uint32_t size, const char* name) {
  g_graphs.push_back({Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size), name});
}

TEST_F(Assets, DocumentsAndGraphsArriveWholeAtTheirResourceEnd) {
  Loading::ResourceManager::FileTypeXML::SetDocumentReader(&ReadDocument);
  Loading::ResourceManager::FileTypeAnimationGraph::SetGraphLoader(&LoadGraph);
  std::string doc = "<Game>";
  while (doc.size() < 50000) doc += "<Level Name=\"x\"/>";
  doc += "</Game>";
  const Bytes docBytes(doc.begin(), doc.end());
  const Bytes graph = Data(300, 3);
  // The graph's name and data come in two separate fields, and the loader is called with both
  // together, once.
  Read(tools::WriteResourceStream({
      {1, AssetCrc("FileTypeXML"), {tools::AssetField(1, docBytes)}},
      {2,
       AssetCrc("FileTypeAnimationGraph"),
       {tools::TextField(AssetCrc("Filename"), "soldier_idle.asg"), tools::AssetField(3, graph)}},
  }));
  // One call for more than 50000 bytes: the reader gets the document whole, not in pieces.
  ASSERT_EQ(g_documents.size(), 1u);
  EXPECT_EQ(g_documents[0], doc);
  ASSERT_EQ(g_graphs.size(), 1u);
  EXPECT_EQ(g_graphs[0].data, graph);
  EXPECT_EQ(g_graphs[0].name, "soldier_idle.asg");
  Loading::ResourceManager::FileTypeXML::SetDocumentReader(nullptr);
  Loading::ResourceManager::FileTypeAnimationGraph::SetGraphLoader(nullptr);
}

void* g_sharedTextures = nullptr;
uint32_t g_sharedTexturesSize = 0;
void TakeTextures(void* data, uint32_t size) {
  g_sharedTextures = data;
  g_sharedTexturesSize = size;
}

TEST_F(Assets, SharedTexturePackGoesToTheRenderer) {
  DefaultType::SetSharedTextureRegistrar(&TakeTextures);
  const Bytes pack = Data(256, 4);
  Read(tools::WriteResourceStream({{0x51, DefaultType::kSharedTextureType, {tools::AssetField(1, pack)}}}));
  // The registrar is handed the very block the asset table holds, not a copy, so the pointer is
  // good only as long as the table keeps that asset.
  EXPECT_EQ(g_sharedTextures, DefaultType::FindAsset(0x51));
  EXPECT_NE(g_sharedTextures, nullptr);
  EXPECT_EQ(g_sharedTexturesSize, pack.size());
  DefaultType::SetSharedTextureRegistrar(nullptr);
}

TEST_F(Assets, VirtualMemoryAssetsAreCopiedPieceByPiece) {
  mallocinit();
  // A memory class of 0 would mean the virtual heap is not there for the assets below, so the test
  // stops here.
  ASSERT_NE(VirtualMemory::GetSingleton().GetMemClass(), 0u);
  const Bytes motion = Data(70000, 6), again = Data(80000, 8);
  Read(tools::WriteResourceStream({{0x99, AssetCrc("FileTypeMotion"), {tools::AssetField(1, motion)}}}));
  uint32_t size = 0;
  const uint8_t* p = static_cast<const uint8_t*>(DefaultType::FindAsset(0x99, &size));
  ASSERT_NE(p, nullptr);
  // An address at or above kVirtualBase shows that the motion went to virtual memory.
  EXPECT_GE(reinterpret_cast<uintptr_t>(p), VirtualMemory::kVirtualBase);
  EXPECT_EQ(Bytes(p, p + size), motion);
  // The same id again with more data: the stored block is kept and never overrun.
  Read(tools::WriteResourceStream({{0x99, AssetCrc("FileTypeMotion"), {tools::AssetField(1, again)}}}));
  EXPECT_EQ(DefaultType::FindAsset(0x99, &size), p);
  // The stored size stays 70000 although 80000 bytes were offered, so later readers still see the
  // block's real length.
  EXPECT_EQ(size, 70000u);
}

TEST(ChangeEndianTest, ReversesBytesInPlace) {
  uint32_t u = 0x11223344;
  ChangeEndian(u);
  EXPECT_EQ(u, 0x44332211u);
  uint16_t h = 0x1234;
  ChangeEndian(h);
  EXPECT_EQ(h, 0x3412);
  int32_t i = 0x01020304;
  ChangeEndian(i);
  EXPECT_EQ(i, 0x04030201);
  int16_t s = 0x0102;
  ChangeEndian(s);
  EXPECT_EQ(s, 0x0201);
  float f = 1.0f;  // 0x3F800000
  ChangeEndian(f);
  uint32_t bits;
  // The reversed float is compared by its bits: 3F 80 00 00 turns into 00 00 80 3F, which is no
  // longer a useful number to compare as a float.
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0x0000803Fu);
}

}  // namespace
