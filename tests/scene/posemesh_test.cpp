// The skinned mesh over model modules written by the model writer: the two geometry sets, parts
// hidden and shown by name, textures bound to an archive's images by name, mirrored drawing,
// modules without a model, and the per-geometry texture adjust vectors.
#include "anim/posemesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/model.h"
#include "gfxlib/qelglloader.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/typehooks.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/low_memory.h"
#include "writers/modelfile.h"
#include "writers/shpg.h"

namespace {

using Mesh = Dornal::Anim::Pose::Mesh;
using QelGL::DynamicLoader;
using QelGL::GeoPrim;

// Taken while the primitive is being drawn, since the model matrix is global and a later draw can
// overwrite it.
struct Call {
  GeoPrim* prim;
  float translateX;  // row 3, column 0 of the model matrix at the call
  float scaleZ;      // row 2, column 2
};
std::vector<Call> gCalls;
void LogCall(GeoPrim* prim) {
  gCalls.push_back({prim, QelGLInternal::gGlobalModelMatrix[3][0], QelGLInternal::gGlobalModelMatrix[2][2]});
}
// The names end with a null. The single 16-byte field matches the 16 bytes of data that the test
// primitives carry.
const char* const kFieldNames[] = {"Parameters", nullptr};
const int32_t kFieldSizes[] = {16};
QelGL::RenderMethod gMeshLogMethod(LogCall, kFieldNames, kFieldSizes, "Test_MeshLog");

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    gCalls.clear();
    // Written modules name their render method by string, so it must be registered, along with the
    // Model type, before a mesh is allocated.
    DynamicLoader::RegisterVar("Test_MeshLog", &gMeshLogMethod);
    DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
  }
  void TearDown() override {
    // The mesh goes first, then the loaders, and after them the type and the method: releasing a
    // loader may still need ModelDestructor.
    m_mesh.reset();
    Dornal::QelGLLoader::ReleaseDynamicLoaders();
    DynamicLoader::gConsPool.RemoveType("Model");
    DynamicLoader::UnRegisterVar("Test_MeshLog");
  }

  // A mesh over the records: section 0 of the written module.
  void Load(const tools::ModelRecordsDesc& desc) {
    // The writer fills m_layout with byte offsets into the section, which Section and Prim use
    // later to find the records in the loaded module.
    const std::span<u8> file = tools::LowCopy(tools::WriteModelFile(tools::DescribeModelRecords(desc, &m_layout)));
    m_mesh = Mesh::Alloc(file.data(), int(file.size()));
    ASSERT_NE(m_mesh, nullptr);
  }
  // Two parts of one primitive each: "body" and the second-set "*glass".
  void LoadBodyAndGlass(uint32_t scratchBytes = 0, std::vector<tools::ModelShapeDesc> shapes = {}) {
    // Primitive 0 belongs to "body" and 1 to "*glass", so a draw can be checked by which primitive
    // was logged.
    tools::ModelRecordsDesc desc;
    desc.prims = {{"Test_MeshLog", {}, {{1, std::vector<uint8_t>(16, 0)}}},
                  {"Test_MeshLog", {}, {{1, std::vector<uint8_t>(16, 0)}}}};
    desc.scratchBytes = scratchBytes;
    tools::ModelRecordDesc model;
    model.parted = true;
    model.parts = {{0}, {1}};
    model.partNames = {"body", "*glass"};
    model.shapes = std::move(shapes);
    desc.models = {model};
    Load(desc);
    ASSERT_NE(m_mesh->GetModel(), nullptr);
  }
  // Works back from the model's address by its written offset, so it needs a module that has a
  // model.
  uint8_t* Section() const { return reinterpret_cast<uint8_t*>(m_mesh->GetModel()) - m_layout.models[0]; }
  GeoPrim* Prim(size_t i) const { return reinterpret_cast<GeoPrim*>(Section() + m_layout.prims[i]); }
  std::vector<GeoPrim*> Draw(uint32_t flags) {
    // Emptied first, so the list holds the primitives of this draw alone, in the order drawn.
    gCalls.clear();
    m_mesh->Draw(m_context, flags);
    std::vector<GeoPrim*> prims;
    for (const Call& c : gCalls) prims.push_back(c.prim);
    return prims;
  }

  tools::ModelRecordsLayout m_layout;
  std::shared_ptr<Mesh> m_mesh;
  tools::TestDrawContext m_context;
};

TEST_F(MeshTest, FlagBitZeroChoosesTheNormalGeometriesOrTheStarredOnes) {
  LoadBodyAndGlass();
  EXPECT_TRUE(m_mesh->HasTranslucentParts());
  ASSERT_NE(m_mesh->FindGeometry(Qel::CRC32::CalcString("glass")), nullptr) << "the '*' is dropped from the name";
  // Lookup goes by the CRC of the name as kept, and the star lives on just as the choice of set.
  EXPECT_EQ(m_mesh->FindGeometry(Qel::CRC32::CalcString("*glass")), nullptr);
  EXPECT_EQ(Draw(Mesh::kDrawNormalSet), (std::vector<GeoPrim*>{Prim(0)}));
  EXPECT_EQ(Draw(0), (std::vector<GeoPrim*>{Prim(1)}));
}

TEST_F(MeshTest, HiddenGeometriesComeBackWhenShown) {
  LoadBodyAndGlass();
  m_mesh->Hide("nothing");
  EXPECT_EQ(Draw(Mesh::kDrawNormalSet), (std::vector<GeoPrim*>{Prim(0)})) << "an unknown name changes nothing";
  m_mesh->Hide("body");
  EXPECT_TRUE(Draw(Mesh::kDrawNormalSet).empty());
  m_mesh->Show("body");
  EXPECT_EQ(Draw(Mesh::kDrawNormalSet), (std::vector<GeoPrim*>{Prim(0)}));
  // Hiding also takes the hash of a name, and works on the starred set as well.
  m_mesh->Hide(Qel::CRC32::CalcString("glass"));
  EXPECT_TRUE(Draw(0).empty());
}

TEST_F(MeshTest, AMirroredDrawFlipsZAndMovesByTheMirrorOffset) {
  LoadBodyAndGlass();
  m_mesh->SetMirrorOffset(CVector3(2.0f, 0.0f, 0.0f));
  Draw(Mesh::kDrawNormalSet);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].translateX, 0.0f);
  EXPECT_EQ(gCalls[0].scaleZ, 1.0f);
  // Draw clears the log, so entry 0 is now the mirrored call. The offset of 2 shows up here, while
  // the plain draw above ignored it.
  Draw(Mesh::kDrawNormalSet | Mesh::kDrawMirrored);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].translateX, 2.0f);
  EXPECT_EQ(gCalls[0].scaleZ, -1.0f);
}

// An image whose sides are not powers of two clamps the texture objects that take it; the
// swap happens at the next draw, and only for objects showing another image.
TEST_F(MeshTest, BoundImagesAreSwappedInAndClampedWhenTheirSidesAreNotPowersOfTwo) {
  constexpr uint32_t kTarSize = 96;
  // One slot of 96 bytes for each texture object in the module's scratch area: "odd" at 0, "even"
  // at 96.
  LoadBodyAndGlass(2 * kTarSize, {{"odd", {0}, {false}}, {"even", {kTarSize}, {false}}});
  uint8_t* scratch = Section() + m_layout.scratch;
  // Placement new builds the objects in the scratch bytes that the shape records point to. It has
  // to follow loading, when the section's address is known.
  auto* oddTar = new (scratch) QelGL::TAR();
  auto* evenTar = new (scratch + kTarSize) QelGL::TAR();
  alignas(32) static uint8_t memory[512];
  SHAPE* before = SHAPE_createat(reinterpret_cast<SHAPE*>(memory), 8, 8, 16, 0, 0, 0, 0);
  ASSERT_NE(before, nullptr);
  for (QelGL::TAR* tar : {oddTar, evenTar}) {
    // Both objects start in wrap mode on an image from outside the archive, so a swap and a clamp
    // each leave a visible change.
    tar->SwapShape(before);
    tar->SetClampMode(QelGL::CM_WRAP);
  }

  std::vector<tools::ShpgImage> images(2);
  images[0].name = "odd";
  // 48 is not a power of two while 64 is. One such side is enough to clamp both U and V, as
  // checked below.
  images[0].width = 48;
  images[0].height = 64;
  images[1].name = "even";
  images[1].width = images[1].height = 64;
  for (tools::ShpgImage& image : images) image.pixels.assign(size_t(image.width * image.height * 4), 0x40);
  const std::span<u8> archive = tools::LowCopy(tools::WriteShpg(images));
  // Pairs images with texture objects by name; the objects themselves change at DrawSetup.
  m_mesh->Bind(reinterpret_cast<ShapeFile*>(archive.data()));
  EXPECT_EQ(oddTar->GetShape(), before) << "bound, not yet swapped";

  m_mesh->DrawSetup(true);
  EXPECT_EQ(oddTar->GetShape(), SHAPE_image(archive.data(), 0));
  EXPECT_EQ(oddTar->ClampModeU(), QelGL::CM_CLAMP);
  EXPECT_EQ(oddTar->ClampModeV(), QelGL::CM_CLAMP);
  EXPECT_EQ(evenTar->GetShape(), SHAPE_image(archive.data(), 1));
  EXPECT_EQ(evenTar->ClampModeU(), QelGL::CM_WRAP) << "left as it was";

  evenTar->SetClampMode(QelGL::CM_MIRROR);
  m_mesh->DrawSetup(true);
  EXPECT_EQ(evenTar->ClampModeU(), QelGL::CM_MIRROR) << "an object showing its image is left alone";
}

TEST_F(MeshTest, AModuleWithoutAModelDrawsNothing) {
  tools::ModelRecordsDesc desc;
  desc.prims = {{"Test_MeshLog", {}, {{1, std::vector<uint8_t>(16, 0)}}}};
  Load(desc);
  EXPECT_EQ(m_mesh->GetModel(), nullptr);
  EXPECT_TRUE(Draw(Mesh::kDrawNormalSet).empty());
  EXPECT_FALSE(m_mesh->HasTranslucentParts());
  EXPECT_EQ(m_mesh->GetAdjustVector("TreadLeft"), nullptr);

  // Bytes that are no module still give a mesh, one without a model, whereas null data or size 0
  // gives no mesh.
  const std::span<u8> notAModule = tools::LowCopy(std::vector<uint8_t>(48, 0x5A));
  std::shared_ptr<Mesh> empty = Mesh::Alloc(notAModule.data(), int(notAModule.size()));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetModel(), nullptr);
  EXPECT_EQ(Mesh::Alloc(nullptr, 16), nullptr);
  EXPECT_EQ(Mesh::Alloc(notAModule.data(), 0), nullptr);
}

// The adjust vectors of two tread geometries, one of a geometry whose name begins like theirs,
// and one that cannot be changed.
TEST_F(MeshTest, EachGeometryFindsItsOwnAdjustVector) {
  tools::ModelRecordsDesc desc;
  desc.scratchBytes = 64;
  tools::ModelRecordDesc model;
  for (const char* geometry : {"TreadLeft", "TreadRight", "TreadLeftInner", "Fixed"}) {
    tools::ModelVariableDesc variable;
    variable.name = std::string("QRVCoordinate4::") + geometry + "::StqAdjust";
    // 16 bytes per vector, with the count read before the push: offsets 0, 16, 32 and 48, which
    // fill the 64 scratch bytes.
    variable.data.scratch = int64_t(16 * model.variables.size());
    // The flag left at 0 marks a vector that may not be changed, for which GetAdjustVector answers
    // null.
    variable.flags = std::string(geometry) == "Fixed" ? 0 : 1;
    model.variables.push_back(variable);
  }
  desc.models = {model};
  Load(desc);
  ASSERT_NE(m_mesh->GetModel(), nullptr);
  // Finds the expected address by full variable name. It dereferences the result unchecked, so it
  // must be given a name the model has.
  auto variable = [&](const char* name) { return m_mesh->GetModel()->GetVariables().find(name)->GetData(); };
  float* left = m_mesh->GetAdjustVector("TreadLeft");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left, variable("QRVCoordinate4::TreadLeft::StqAdjust"));
  EXPECT_EQ(m_mesh->GetAdjustVector("TreadRight"), variable("QRVCoordinate4::TreadRight::StqAdjust"));
  // "TreadLeft" is a prefix of this name, so matching the beginning alone could return the wrong
  // vector.
  EXPECT_EQ(m_mesh->GetAdjustVector("TreadLeftInner"), variable("QRVCoordinate4::TreadLeftInner::StqAdjust"));
  EXPECT_EQ(m_mesh->GetAdjustVector("Fixed"), nullptr);
  EXPECT_EQ(m_mesh->GetAdjustVector("Turret"), nullptr);
  EXPECT_EQ(m_mesh->GetAdjustVector(nullptr), nullptr);
}

}  // namespace
