// The model-module loader: sharing by image address, the release list, and the texture
// constructor in force while a module links.
#include "gfxlib/qelglloader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/mem.h"
#include "system/alloc.h"
#include "writers/modelfile.h"

namespace {

using Dornal::QelGLLoader;

// Writes a model file that defines nothing into memory below 4 GiB.
template <size_t N>
uint8_t* EmptyModel(uint8_t (&memory)[N]) {
  const std::vector<uint8_t> bytes = tools::WriteModelFile({});
  EXPECT_LE(bytes.size(), N);
  std::memcpy(memory, bytes.data(), bytes.size());
  return memory;
}

constexpr size_t kModelBytes = 512;

// A 4 x 4 32-bit image in static memory (below 4 GiB, where texture objects can address it).
struct StaticImage {
  alignas(32) uint8_t bytes[16 + 16 + 64] = {};
  SHAPE* shape = SHAPE_createat(reinterpret_cast<SHAPE*>(bytes + 16), 4, 4, 32, 0, 0, 0, 0);
};

TEST(QelGLLoader, OneLoaderPerImageAddressWithCountedReferences) {
  alignas(32) static uint8_t imageA[kModelBytes], imageB[kModelBytes];
  EmptyModel(imageA);
  EmptyModel(imageB);
  QelGLLoader* a = QelGLLoader::LoadFromMemory(imageA, sizeof(imageA), nullptr);
  QelGLLoader* again = QelGLLoader::LoadFromMemory(imageA, sizeof(imageA), nullptr, nullptr);
  QelGLLoader* b = QelGLLoader::LoadFromMemory(imageB, sizeof(imageB), nullptr);
  EXPECT_EQ(a, again);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_NE(a, b);
  ASSERT_NE(a->GetDynamicLoader(), nullptr);
  EXPECT_EQ(a->GetDynamicLoader()->GetElfData(), imageA);

  // After a shutdown the maps no longer know the loaders, which live on.
  QelGLLoader::Shutdown();
  EmptyModel(imageA);  // a loaded file is swapped in place: a new loader needs it as written
  QelGLLoader* fresh = QelGLLoader::LoadFromMemory(imageA, sizeof(imageA), nullptr);
  EXPECT_NE(fresh, a);
  fresh->Release();
  a->Release();
  a->Release();
  b->Release();
}

// An owned image is freed with the loader's last reference, and only then; a shared one stays
// with its owner. Measured by the main heap's free bytes (the image is too big for the pools).
TEST(QelGLLoader, AnOwnedImageGoesWithTheLoadersLastReference) {
  constexpr size_t kImageBytes = 4096;
  mallocinit();  // the heap is there before it is measured
  // The constructor pool keeps the table it makes at the first link.
  alignas(32) static uint8_t first[kModelBytes];
  delete new QelGLLoader(EmptyModel(first), sizeof(first), false, nullptr, nullptr);
  for (bool owns : {true, false}) {
    SCOPED_TRACE(owns);
    const int32_t before = MEM_totalunused(0);
    void* image = ZNK_alloc(ZNK_LABEL, kImageBytes, ZNK_ALLOC_STD);
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> model = tools::WriteModelFile({});
    std::memcpy(image, model.data(), model.size());
    const int32_t withImage = MEM_totalunused(0);
    auto* loader = new QelGLLoader(image, kImageBytes, owns, nullptr, nullptr);
    loader->AddRef();
    loader->AddRef();
    loader->Release();
    EXPECT_LT(MEM_totalunused(0), withImage);  // still alive: its dynamic loader too
    loader->Release();
    EXPECT_EQ(MEM_totalunused(0), owns ? before : withImage);
    if (!owns) ZNK_free(image);
  }
}

// The batch releases every listed dynamic loader's link data once and empties the list.
TEST(QelGLLoader, ReleaseListEmptiesInOneBatch) {
  // A file defining one untyped name, so its loader has link data until it is released.
  tools::ModelFileDesc desc;
  desc.sections = {{".data", std::vector<uint8_t>(16, 0)}};
  desc.symbols = {{"shape_a", "", 0, 0, 4}};
  const std::vector<uint8_t> bytes = tools::WriteModelFile(desc);
  alignas(32) static uint8_t imageA[kModelBytes], imageB[kModelBytes];
  ASSERT_LE(bytes.size(), sizeof(imageA));
  std::memcpy(imageA, bytes.data(), bytes.size());
  std::memcpy(imageB, bytes.data(), bytes.size());

  QelGLLoader* listed = QelGLLoader::LoadFromMemory(imageA, sizeof(imageA), nullptr);
  QelGL::DynamicLoader* dynamic = listed->GetDynamicLoader();
  ASSERT_GT(dynamic->GetCount(), 0);
  QelGLLoader::AddDynamicLoaderToRelease(dynamic);
  QelGLLoader::AddDynamicLoaderToRelease(dynamic);
  EXPECT_GT(dynamic->GetCount(), 0) << "not before the batch";
  QelGLLoader::ReleaseDynamicLoaders();
  EXPECT_EQ(dynamic->GetCount(), 0);

  QelGLLoader* other = QelGLLoader::LoadFromMemory(imageB, sizeof(imageB), nullptr);
  QelGLLoader::ReleaseDynamicLoaders();  // nothing left on the list
  EXPECT_GT(other->GetDynamicLoader()->GetCount(), 0);
  other->Release();
  listed->Release();
}

// A loader whose last reference goes before the batch takes its listed dynamic loader off the
// list, so the batch never reaches freed memory.
TEST(QelGLLoader, ALoaderGoneBeforeTheBatchLeavesTheList) {
  alignas(32) static uint8_t gone[kModelBytes], kept[kModelBytes];
  QelGLLoader* early = QelGLLoader::LoadFromMemory(EmptyModel(gone), sizeof(gone), nullptr);
  QelGLLoader* late = QelGLLoader::LoadFromMemory(EmptyModel(kept), sizeof(kept), nullptr);
  QelGLLoader::AddDynamicLoaderToRelease(late->GetDynamicLoader());
  QelGLLoader::AddDynamicLoaderToRelease(early->GetDynamicLoader());
  QelGLLoader::AddDynamicLoaderToRelease(late->GetDynamicLoader());
  early->Release();
  QelGLLoader::ReleaseDynamicLoaders();
  late->Release();
}

TEST(QelGLLoader, NamesResolveOnlyWhileAModuleLinks) {
  bool found = true;
  EXPECT_EQ(QelGLLoader::QelGLResolveSymbol("RUNTIME_ALLOC::qrv_tar_wall", found), nullptr);
  EXPECT_FALSE(found);
}

// A stored "qrv_tar" description: image name at 4, LOD bias at 8, mip-map mode at 24, clamp
// U and V at 28 and 32, filter at 36 (big-endian).
struct StoredTAR {
  alignas(8) uint8_t bytes[88] = {};
  StoredTAR(const char* image, float bias, int mip, int clampU, int clampV, int filter) {
    std::memcpy(bytes + 4, image, 4);
    corelib::StoreBE<float>(bytes + 8, bias);
    corelib::StoreBE<int32_t>(bytes + 24, mip);
    corelib::StoreBE<int32_t>(bytes + 28, clampU);
    corelib::StoreBE<int32_t>(bytes + 32, clampV);
    corelib::StoreBE<int32_t>(bytes + 36, filter);
  }
  QelGL::TAR* Tar() { return reinterpret_cast<QelGL::TAR*>(bytes); }
};

TEST(QelGLLoader, TextureConstructorLinksRegisteredImagesOrTheFallback) {
  static StaticImage wallImage;
  mallocinit();  // names are registered in memory of the heap
  QelGL::DynamicLoader::RegisterVar("shape_wall", wallImage.shape);
  alignas(32) static uint8_t image[kModelBytes];
  QelGLLoader* loader = QelGLLoader::LoadFromMemory(EmptyModel(image), sizeof(image), nullptr);

  StoredTAR wall("wall", 0.5f, 2, 1, 0, 3);
  QelGLLoader::TARConstructor(wall.bytes, loader->GetDynamicLoader(), "qrv_tar_wall");
  EXPECT_EQ(wall.Tar()->GetShape(), wallImage.shape);
  EXPECT_EQ(wall.Tar()->MIPMAPMode(), 2);
  EXPECT_EQ(wall.Tar()->ClampModeU(), 1);
  EXPECT_EQ(wall.Tar()->ClampModeV(), 0);
  EXPECT_EQ(wall.Tar()->FilterMode(), 3);
  EXPECT_FLOAT_EQ(wall.Tar()->MIPMAPLODBias(), 0.5f);

  StoredTAR missing("none", 0, 0, 2, 2, 1);
  StoredTAR missing2("gone", 0, 0, 0, 0, 0);
  QelGLLoader::TARConstructor(missing.bytes, loader->GetDynamicLoader(), "qrv_tar_x");
  QelGLLoader::TARConstructor(missing2.bytes, loader->GetDynamicLoader(), "qrv_tar_y");
  ASSERT_NE(missing.Tar()->GetShape(), nullptr);
  EXPECT_EQ(missing.Tar()->GetShape(), missing2.Tar()->GetShape());
  EXPECT_EQ(missing.Tar()->ClampModeU(), 2);

  // Other texture objects are left to the library's own constructor (none here).
  StoredTAR other("wall", 0, 0, 0, 0, 0);
  QelGLLoader::TARConstructor(other.bytes, loader->GetDynamicLoader(), "plain_texture");
  EXPECT_EQ(std::memcmp(other.bytes + 4, "wall", 4), 0);
  loader->Release();
}

// While a file links, its "qrv_tar" texture objects are built over the images the game supplies;
// a file that does not link is not loaded.
TEST(QelGLLoader, LinksAFilesTexturesAndRefusesAFileThatDoesNotLink) {
  static StaticImage floorImage;
  mallocinit();
  QelGL::DynamicLoader::RegisterVar("shape_flor", floorImage.shape);
  StoredTAR floor("flor", 0, 1, 0, 0, 2);
  tools::ModelFileDesc desc;
  desc.sections = {{".data", std::vector<uint8_t>(floor.bytes, floor.bytes + sizeof(floor.bytes))}};
  desc.symbols = {{"qrv_tar_floor", "QelGL::TAR", 0, 0, sizeof(floor.bytes)}};
  tools::ModelFileLayout layout;
  const std::vector<uint8_t> file = tools::WriteModelFile(desc, &layout);
  alignas(32) static uint8_t image[kModelBytes];
  ASSERT_LE(file.size(), sizeof(image));
  std::memcpy(image, file.data(), file.size());
  QelGLLoader* loader = QelGLLoader::LoadFromMemory(image, sizeof(image), nullptr);
  ASSERT_NE(loader->GetDynamicLoader(), nullptr);
  auto* tar = reinterpret_cast<QelGL::TAR*>(image + layout.dataOffsets[0]);
  EXPECT_EQ(tar->GetShape(), floorImage.shape);
  EXPECT_EQ(tar->FilterMode(), 2);
  loader->Release();
  QelGL::DynamicLoader::UnRegisterVar("shape_flor");

  desc.symbols = {{"Nowhere"}};
  desc.relocations = {{0, 0, 0, 2}};
  const std::vector<uint8_t> unlinked = tools::WriteModelFile(desc);
  alignas(32) static uint8_t broken[kModelBytes];
  std::memcpy(broken, unlinked.data(), unlinked.size());
  testing::internal::CaptureStdout();
  QelGLLoader refused(broken, sizeof(broken), false, nullptr, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused.GetDynamicLoader(), nullptr);
  EXPECT_NE(out.find("   Nowhere\n"), std::string::npos);
}

}  // namespace
