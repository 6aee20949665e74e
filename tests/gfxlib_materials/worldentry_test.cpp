// The render entry of the world members, seen through the graphics call log: what a primitive
// sends depending on the member and index drawn before it, the arrays it points at its
// fields, the block it calls, and the variation it leaves as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/materials/worldblocks_local.h"
#include "gfxlib/materials/worldmembers_local.h"
#include "gfxlib/pcode.h"
#include "worldfixture.h"
#include "writers/pcode.h"

namespace {

using QelGL::DynamicLoader;
using QelGL::GeoPrim;
using worldtest::gLastWorldBlockCall;
using worldtest::gWorldBlockCalls;
using worldtest::Prim;

// The fixture is used as it is; the subclass only gives the tests their suite name. Most tests
// follow one order: load a model, set its computation index, start the model, then render a
// primitive or log the render.
class WorldEntry : public worldtest::WorldFixture {};

TEST_F(WorldEntry, EveryMemberIsFoundByNameAfterTheDeviceStarts) {
  EXPECT_EQ(QelGLMaterials::ReferenceAll(), 38);
  const std::vector<std::string> names = tools::WorldMemberNames();
  // The count is checked before the loop because an empty list would let the loop pass without
  // having looked up a single member.
  ASSERT_EQ(names.size(), 14u);
  for (const std::string& name : names) {
    bool found = false;
    auto* method = static_cast<QelGL::RenderMethod*>(DynamicLoader::GetRegisteredVar(name.c_str(), found));
    // An assertion rather than an expectation, as the next line calls through the pointer.
    ASSERT_TRUE(found) << name;
    EXPECT_STREQ(method->GetName(), name.c_str());
    // The writer's field lists are written from the same tables: they must agree slot for slot.
    const std::vector<std::string> fields = tools::WorldMemberFields(name);
    // The sizes must agree before the names are compared: the loop runs to the writer's count and
    // indexes the method's own name array with it.
    ASSERT_EQ(method->GetNumFields(), fields.size()) << name;
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_STREQ(method->GetFieldNames()[i], fields[i].c_str()) << name;
  }
}

TEST_F(WorldEntry, FieldsAreBoundAsWorldModelsBindThem) {
  Load({Prim("Qrv3_Cpt_Texture1")});
  GeoPrim* prim = PrimAt(0);
  // Looks the slot up by field name, so the test does not depend on where a field stands in the
  // member's list.
  auto field = [&](const char* name) { return prim->GetFields()[tools::WorldFieldSlot("Qrv3_Cpt_Texture1", name)]; };
  // The engine values are compared by address, not by content: the field has to point at the live
  // global for later changes to it to be seen by the draw.
  EXPECT_EQ(field("MVMatrix").data.get(), static_cast<void*>(QelGLInternal::gGlobalModelViewMatrix));
  EXPECT_EQ(field("ViewMatrix").data.get(), static_cast<void*>(QelGLInternal::gGlobalViewMatrix));
  EXPECT_EQ(field("Lights").data.get(), static_cast<void*>(&worldtest::g_engine.lights));
  EXPECT_EQ(field("FadeParams").data.get(), static_cast<void*>(worldtest::g_engine.fadeParams));
  EXPECT_EQ(field("GeomName_ComputationIndex").data.get(),
            ModelAt().GetVariables().find(tools::kComputationIndexVariable)->GetData());
  EXPECT_EQ(field("Coordinates").count.get(), 3u);
  EXPECT_EQ(field("GeomName_Texture").data.get(), nullptr) << "no texture variable given";
}

TEST_F(WorldEntry, ASecondPrimitiveOfOneMemberAndIndexSendsNoSetUp) {
  Load({Prim("Qrv3_Cpt_Texture1"), Prim("Qrv3_Cpt_Texture1")});
  SetComputationIndex(3);
  StartModel();
  const std::vector<std::string> first = Logged(PrimAt(0));
  // Taken after the first render, so that the expected one further call belongs to the second
  // primitive alone.
  const uint32_t calls = gWorldBlockCalls;
  const std::vector<std::string> second = Logged(PrimAt(1));

  EXPECT_EQ(Count(first, "GXClearVtxDesc"), 1);
  EXPECT_EQ(Count(first, "GXSetVtxDesc"), 4);
  EXPECT_EQ(Count(first, "GXSetVtxAttrFmt"), 4);
  EXPECT_TRUE(Has(first, "GXSetChanAmbColor(4, 255, 255, 255, 255)"));
  EXPECT_TRUE(Has(first, "GXSetChanMatColor(4, 255, 255, 255, 255)"));
  // Generator 0 is a 2x4 matrix type (1) reading GX_TG_TEX0 (4), with GX_IDENTITY (60), no
  // normalising, and GX_PTIDENTITY (125) as the post-transform matrix.
  EXPECT_TRUE(Has(first, "GXSetTexCoordGen2(0, 1, 4, 60, 0, 125)")) << "UV from texture 0, identity";
  EXPECT_TRUE(Has(first, "GXSetNumTexGens(1)"));
  EXPECT_TRUE(Has(first, "GXSetNumChans(1)"));

  // Only these calls are claimed to be absent from the second draw. The generator and channel
  // counts are not in the list, so the test says nothing about whether they are sent again.
  for (const char* sent : {"GXClearVtxDesc", "GXSetVtxDesc", "GXSetVtxAttrFmt", "GXSetChanAmbColor",
                           "GXSetChanMatColor", "GXSetTevSwapModeTable"})
    EXPECT_EQ(Count(second, sent), 0) << sent;
  EXPECT_EQ(Count(second, "GXSetArray"), 4) << "the arrays are set on every draw";
  EXPECT_EQ(gWorldBlockCalls, calls + 1);
  EXPECT_EQ(gLastWorldBlockCall.block, 3);
  EXPECT_FALSE(gLastWorldBlockCall.newMaterial);
  EXPECT_FALSE(gLastWorldBlockCall.stateChanged);
  EXPECT_TRUE(gLastWorldBlockCall.unchanged);
  EXPECT_TRUE(gLastWorldBlockCall.usesDefaultPCode);
}

TEST_F(WorldEntry, ANewIndexResetsTheStateButKeepsTheDescriptor) {
  Load({Prim("Qrv3_Cpt_Texture1")});
  SetComputationIndex(3);
  StartModel();
  Render(PrimAt(0));
  // Only the index changes. The model is not started again, so the second render of the same
  // primitive follows directly on the state left by the first.
  SetComputationIndex(4);
  const std::vector<std::string> log = Logged(PrimAt(0));
  EXPECT_TRUE(Has(log, "GXSetChanAmbColor(4, 255, 255, 255, 255)"));
  EXPECT_EQ(Count(log, "GXSetVtxDesc"), 0);
  EXPECT_EQ(Count(log, "GXSetVtxAttrFmt"), 0);
  EXPECT_EQ(gLastWorldBlockCall.block, 4);
  EXPECT_TRUE(gLastWorldBlockCall.stateChanged);
}

TEST_F(WorldEntry, PositionSwitchResendsTheDescriptorWithBytePositionsOnly) {
  Load({Prim("Qrv3_Cpt_Texture1"), Prim("Qrv3_Cpt_Texture1", tools::PCodeWriter().Switch(10).End())});
  SetComputationIndex(3);
  StartModel();
  Render(PrimAt(0));
  const std::vector<std::string> log = Logged(PrimAt(1));
  // Attribute 9 is the position, 11 the colour, 10 the normal and 13 texture 0; type 2 is an 8-bit
  // index and 3 a 16-bit one. Clearing the descriptor drops every attribute, so all four are sent
  // again although only the position differs.
  const std::vector<std::string> descriptor = {"GXClearVtxDesc()", "GXSetVtxDesc(9, 2)", "GXSetVtxDesc(11, 3)",
                                               "GXSetVtxDesc(10, 3)", "GXSetVtxDesc(13, 3)"};
  // Keeps just the descriptor calls, in the order they were logged, so that the comparison covers
  // their sequence as well as their arguments.
  std::vector<std::string> sent;
  for (const std::string& l : log)
    if (l.rfind("GXClearVtxDesc", 0) == 0 || l.rfind("GXSetVtxDesc", 0) == 0) sent.push_back(l);
  EXPECT_EQ(sent, descriptor) << "position, colour, normal, texture 0 in field order";
  EXPECT_EQ(Count(log, "GXSetVtxAttrFmt"), 0) << "the member did not change";
  EXPECT_FALSE(gLastWorldBlockCall.unchanged);
  EXPECT_FALSE(gLastWorldBlockCall.usesDefaultPCode);

  // And back: the next primitive without the switch sends 16-bit positions again.
  const std::vector<std::string> back = Logged(PrimAt(0));
  EXPECT_TRUE(Has(back, "GXSetVtxDesc(9, 3)"));
}

TEST_F(WorldEntry, ASwitchOfAnAttributeTheMemberLacksChangesNothing) {
  // Switch 18 makes texture 2's indices 8-bit; one texture layer has no texture 2.
  Load({Prim("Qrv3_Cpt_Texture1"), Prim("Qrv3_Cpt_Texture1", tools::PCodeWriter().Switch(18).End())});
  SetComputationIndex(3);
  StartModel();
  Render(PrimAt(0));
  const std::vector<std::string> log = Logged(PrimAt(1));
  // The primitive has its own pcode, but the descriptor that results is the same as the one
  // already set, so there is nothing to send.
  EXPECT_EQ(Count(log, "GXClearVtxDesc"), 0);
  EXPECT_EQ(Count(log, "GXSetVtxDesc"), 0);
}

// What one member is expected to set up. In every row the count is three (position, colour,
// normal) plus the number of texture generators. An environment map adds neither an attribute nor
// a generator here, while a lightmap adds one of each.
struct MemberAttributes {
  const char* member;
  int count;
  // One bit per attribute, but the bit is not always the GX attribute number. The colour member
  // has 0x1600, and the texture coordinates add 0x4000, 0x8000 and 0x10000 in turn: 0x1600 +
  // 0x4000 + 0x8000 = 0xD600 for two layers.
  uint32_t mask;
  int texGens;
};

// From the members' own lists of attributes.
const MemberAttributes kAttributes[] = {
    {"Qrv3_Cpt_Color", 3, 0x1600, 0},
    {"Qrv3_Cpt_Texture1", 4, 0x5600, 1},
    {"Qrv3_Cpt_Texture1OneBitAlpha", 4, 0x5600, 1},
    {"Qrv3_Cpt_Texture1AnimUV", 4, 0x5600, 1},
    {"Qrv3_Cpt_Texture1Lightmap", 5, 0xD600, 2},
    {"Qrv3_Cpt_Texture1LightmapAnimUV", 5, 0xD600, 2},
    {"Qrv3_Cpt_Texture1Envmap", 4, 0x5600, 1},
    {"Qrv3_Cpt_Texture2", 5, 0xD600, 2},
    {"Qrv3_Cpt_Texture2AnimUV", 5, 0xD600, 2},
    {"Qrv3_Cpt_Texture2Lightmap", 6, 0x1D600, 3},
    {"Qrv3_Cpt_Texture2Envmap", 5, 0xD600, 2},
    {"Qrv3_Cpt_Falloff_Texture1", 4, 0x5600, 1},
    {"Qrv3_Cpt_Falloff_Texture2", 5, 0xD600, 2},
    {"Qrv3_Cpt_Falloff_Texture1Envmap", 4, 0x5600, 1},
};

TEST_F(WorldEntry, EachMemberSetsUpItsOwnAttributes) {
  for (const MemberAttributes& m : kAttributes) {
    SCOPED_TRACE(m.member);
    Load({Prim(m.member)});
    SetComputationIndex(3);
    StartModel();
    const std::vector<std::string> log = Logged(PrimAt(0));
    EXPECT_EQ(Count(log, "GXSetVtxDesc"), m.count);
    EXPECT_EQ(Count(log, "GXSetVtxAttrFmt"), m.count);
    EXPECT_EQ(Count(log, "GXSetArray"), m.count);
    // The entry's generators from the texture coordinates, before the block loads its matrices.
    for (int k = 0; k < m.texGens; ++k)
      EXPECT_TRUE(
          Has(log, "GXSetTexCoordGen2(" + std::to_string(k) + ", 1, " + std::to_string(4 + k) + ", 60, 0, 125)"));
    // The colour member has no generators, so the loop above checks nothing for it and this line
    // expects an explicit zero.
    EXPECT_TRUE(Has(log, "GXSetNumTexGens(" + std::to_string(m.texGens) + ")"));
    ASSERT_EQ(gLastWorldBlockCall.block, 3);
    // The block number alone could be left over from the previous row, which also used index 3.
    // The name differs in each row, so this shows that the record comes from this draw.
    ASSERT_STREQ(gLastWorldBlockCall.member->name, m.member);
    const QelGLInternal::StaticData& statics = *gLastWorldBlockCall.member->statics;
    EXPECT_EQ(statics.mIndicesPerVertex, uint32_t(m.count));
    EXPECT_EQ(statics.mVertexMask, m.mask);
    EXPECT_TRUE(statics.mDescriptorSet);
    EXPECT_TRUE(statics.mVertexColour);
    uint32_t mask = 0, type = 0;
    QelGL::GeoPrimStateExtension::GetCurrentVertex(mask, type);
    EXPECT_EQ(mask, m.mask) << "recorded as the current vertex";
    EXPECT_EQ(type, QelGL::GeoPrimStateExtension::kRecordOnly);
  }
}

TEST_F(WorldEntry, ColourMemberFormatsItsThreeAttributes) {
  Load({Prim("Qrv3_Cpt_Color")});
  SetComputationIndex(3);
  StartModel();
  const std::vector<std::string> log = Logged(PrimAt(0));
  // Positions u16 with 6 fraction bits, colours RGBA8, normals s8 with 6.
  EXPECT_TRUE(Has(log, "GXSetVtxAttrFmt(0, 9, 1, 2, 6)"));
  EXPECT_TRUE(Has(log, "GXSetVtxAttrFmt(0, 11, 1, 5, 0)"));
  EXPECT_TRUE(Has(log, "GXSetVtxAttrFmt(0, 10, 0, 1, 6)"));
  EXPECT_TRUE(Has(log, "GXSetNumTexGens(0)"));
  EXPECT_EQ(Count(log, "GXSetTexCoordGen2"), 0);
}

TEST_F(WorldEntry, TheIndexChoosesTheBlockAndOthersDrawNothingButSetArrays) {
  Load({Prim("Qrv3_Cpt_Texture1")});
  for (int index : {3, 4, 5}) {
    SetComputationIndex(int16_t(index));
    StartModel();
    Render(PrimAt(0));
    EXPECT_EQ(gLastWorldBlockCall.block, index);
    EXPECT_EQ(gLastWorldBlockCall.computationIndex, index);
  }
  for (int index : {0, 1, 2, 6, -1}) {
    SCOPED_TRACE(index);
    SetComputationIndex(int16_t(index));
    StartModel();
    // The last call record still holds an earlier draw when no block runs, so the counter is what
    // shows that nothing was called.
    const uint32_t calls = gWorldBlockCalls;
    const std::vector<std::string> log = Logged(PrimAt(0));
    EXPECT_EQ(gWorldBlockCalls, calls) << "no block";
    // The second argument is the stride in bytes: three u16 make 6 for a position, RGBA8 makes 4
    // for a colour and three s8 make 3 for a normal.
    const std::vector<std::string> arrays = {"GXSetArray(9, 6)", "GXSetArray(11, 4)", "GXSetArray(10, 3)",
                                             "GXSetArray(13, 4)"};
    for (const std::string& a : arrays) EXPECT_TRUE(Has(log, a)) << a;
  }
}

TEST_F(WorldEntry, TheArraysPointAtTheFields) {
  // This member has all six attributes in the table of expected members, so one draw covers every
  // array the test can check.
  Load({Prim("Qrv3_Cpt_Texture2Lightmap")});
  SetComputationIndex(3);
  StartModel();
  Render(PrimAt(0));
  GeoPrim::Field* fields = PrimAt(0)->GetFields();
  auto slot = [](const char* name) { return tools::WorldFieldSlot("Qrv3_Cpt_Texture2Lightmap", name); };
  const struct {
    GXAttr attribute;
    const char* field;
  } arrays[] = {{GX_VA_POS, "Coordinates"}, {GX_VA_CLR0, "Colours"}, {GX_VA_NRM, "Normals"},
                {GX_VA_TEX0, "UV"},         {GX_VA_TEX1, "UV1"},     {GX_VA_TEX2, "UV2"}};
  for (const auto& a : arrays)
    EXPECT_EQ(QelGL::RenderMethod::gVertexArrays[a.attribute], uintptr_t(fields[slot(a.field)].data.get())) << a.field;
}

// The arrays the block sees are moved by the variation; afterwards the fields are back.
TEST_F(WorldEntry, TwoVariationStepsAreUndone) {
  const int uv = tools::WorldFieldSlot("Qrv3_Cpt_Texture1", "UV");
  const int coordinates = tools::WorldFieldSlot("Qrv3_Cpt_Texture1", "Coordinates");
  Load({Prim("Qrv3_Cpt_Texture1",
             tools::PCodeWriter().Variation(uint8_t(uv), 96).Variation(uint8_t(coordinates), 6).End())});
  // No block runs for index 0, so this render is about the arrays alone.
  SetComputationIndex(0);
  GeoPrim::Field* fields = PrimAt(0)->GetFields();
  // The raw values are read before the draw; both the moved addresses and the restored fields are
  // measured against them.
  const uint32_t uvBefore = fields[uv].data.raw();
  const uint32_t coordinatesBefore = fields[coordinates].data.raw();
  // Each step moves its field by the variation times the step's size: 3 * 96 = 288 bytes for the
  // UVs and 3 * 6 = 18 bytes, or three positions, for the coordinates.
  QelGLInternal::CurrentVariation = 3;
  StartModel();
  Render(PrimAt(0));
  EXPECT_EQ(QelGL::RenderMethod::gVertexArrays[GX_VA_TEX0], uintptr_t(uvBefore + 288)) << "drawn moved";
  EXPECT_EQ(QelGL::RenderMethod::gVertexArrays[GX_VA_POS], uintptr_t(coordinatesBefore + 18));
  // The variation is a global and would carry over into later tests. The checks before this line
  // are expectations, which do not leave the test, so a failed one still reaches the reset.
  QelGLInternal::CurrentVariation = 0;
  // If the steps were not undone, each further draw would start from the moved address and drift
  // by another 288 bytes.
  EXPECT_EQ(fields[uv].data.raw(), uvBefore);
  EXPECT_EQ(fields[coordinates].data.raw(), coordinatesBefore);
}

TEST_F(WorldEntry, AModelDrawStartsEveryModelWithTheFullSetUp) {
  Load({Prim("Qrv3_Cpt_Color"), Prim("Qrv3_Cpt_Color")});
  SetComputationIndex(3);
  MATRIX4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  for (int draw = 0; draw < 2; ++draw) {
    GXHostSetCallLog(true);
    // Cleared on each pass so that the second draw is counted by itself.
    GXHostClearCallLog();
    const uint32_t calls = gWorldBlockCalls;
    ModelAt().Draw(identity, 0);
    const std::vector<std::string> log = GXHostCallLog();
    GXHostSetCallLog(false);
    EXPECT_EQ(gWorldBlockCalls, calls + 2);
    // One clear for two primitives: the first sends the set-up and the second shares it. The
    // second pass expects the same count, although the previous draw ended on the same member and
    // index.
    EXPECT_EQ(Count(log, "GXClearVtxDesc"), 1) << "draw " << draw;
    EXPECT_EQ(Count(log, "GXSetVtxAttrFmt"), 3) << "draw " << draw;
  }
}

}  // namespace
