// The frame of the mesh, skinned, particle and UI members: the member table against what each
// member sends, the draw submission's bytes on each path, what the render function caches,
// and the vertex count held to the arrays a primitive has.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/drawsubmit_local.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/materials/members_local.h"
#include "memberfixture.h"
#include "skinfixture.h"

namespace {

using membertest::Prim;
using membertest::Vertices;
using worldtest::gLastMemberBlock;

// Loads small model files, draws their primitives and compares the logged GX calls and the bytes
// sent to the write-gather port with expectations worked out here. A test describes its
// primitives, loads them, may lend an index list, calls Start to set the computation index and
// begin the model, and then draws. State set by one draw carries over to the next until Start runs
// again, which the caching tests rely on. The shared gLastMemberBlock tells which block ran and
// with how many vertices, so tests clear it where they expect none.
class MemberFrame : public membertest::MemberFixture {
 protected:
  // What the code drawing a model does before its first primitive.
  void Start(int16_t index) {
    SetComputationIndex(index);
    StartModel();
  }
  // Searching backwards from position 0 can match at the start of the line alone, so this is a
  // prefix test. Order and repeats are kept, and comparing the result with a list therefore checks
  // the sequence of calls as well as their arguments.
  static std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

// ---- the member table ---------------------------------------------------------------------

// Each member's vertex set-up as its table row gives it: attributes in order as
// "ATTR:count/type/fraction", then index values per vertex, channels and texture coordinates.
struct MemberCase {
  const char* name;
  // The order is part of the expectation. "POS:XYZ/U16/8" stands for GXSetVtxDesc(9, 3) and
  // GXSetVtxAttrFmt(0, 9, 1, 2, 8).
  const char* attributes;
  // When true, a descriptor for attribute 0, sent directly, must come before those of the row.
  bool directMatrixIndex;
  int channels;
};

// Rows differ in order as well as content: mesh rows put CLR0 before NRM or TEX0, skinned rows put
// it after TEX0. Results are compared as ordered lists, so sorting a row would make its test fail.
const MemberCase kFrameMembers[] = {
    {"Qrv3_Msh_Color", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 CLR1:RGBA/RGBA8/0", false, 2},
    {"Qrv3_Msh_Refractive", "POS:XYZ/S16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10", false, 1},
    {"Qrv3_Msh_Refractive_Falloff", "POS:XYZ/S16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10", false, 1},
    {"Qrv3_Msh_Refractive_Texture1", "POS:XYZ/S16/8 CLR0:RGBA/RGBA8/0 TEX0:ST/S16/10 CLR1:RGBA/RGBA8/0", false, 2},
    {"Qrv3_Msh_Refractive_Texture1Lightmap",
     "POS:XYZ/S16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10 TEX1:ST/S16/10", false, 1},
    {"Qrv3_Msh_Texture1", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 TEX0:ST/S16/10 CLR1:RGBA/RGBA8/0", false, 2},
    {"Qrv3_Msh_Texture1AnimUV", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 TEX0:ST/S16/10 CLR1:RGBA/RGBA8/0", false, 2},
    {"Qrv3_Msh_Texture1Lightmap", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10 TEX1:ST/S16/10", false,
     1},
    {"Qrv3_Msh_Texture2", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 TEX0:ST/S16/10 TEX1:ST/S16/10 CLR1:RGBA/RGBA8/0", false, 2},
    {"Qrv3_Msh_Texture2AnimUV", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 TEX0:ST/S16/10 TEX1:ST/S16/10 CLR1:RGBA/RGBA8/0",
     false, 2},
    {"Qrv3_Msh_Texture2Lightmap",
     "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10 TEX1:ST/S16/10 TEX2:ST/S16/10", false, 1},
    {"Qrv3_Msh_Texture1Envmap", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10 CLR1:RGBA/RGBA8/0", false,
     2},
    {"Qrv3_Msh_Texture2Envmap",
     "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10 TEX1:ST/S16/10 CLR1:RGBA/RGBA8/0", false, 2},
    {"Qrv3_Msh_Falloff_Texture1", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10", false, 1},
    {"Qrv3_Msh_Falloff_Texture2", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10 TEX1:ST/S16/10", false,
     1},
    {"Qrv3_Msh_Falloff_Texture1Envmap", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0 NRM:NXYZ/S8/6 TEX0:ST/S16/10", false, 1},
    {"Qrv3_Msh_Glow", "POS:XYZ/U16/8 CLR0:RGBA/RGBA8/0", false, 1},
    {"Qrv3_Skin_LitTextureObjectFog", "POS:XYZ/S16/10 TEX0:ST/S16/10 CLR0:RGBA/RGBA8/0", true, 1},
    {"Qrv3_PlayerSkin_LitTextureObjectFog", "POS:XYZ/S16/10 TEX0:ST/S16/10 CLR0:RGBA/RGB565/0 CLR1:RGBA/RGBA8/0", true,
     2},
    {"SingleDrawGouraud", "POS:XYZ/F32/0 CLR0:RGBA/RGBA8/0", false, 1},
    {"SingleDrawTexture", "POS:XYZ/F32/0 CLR0:RGBA/RGBA8/0 TEX0:ST/F32/0", false, 1},
    {"Particle", "POS:XYZ/F32/0 NRM:NXYZ/S16/14 TEX0:ST/F32/0", false, 0},
    {"TextureVyx", "POS:XYZ/S16/3", false, 0},
    {"GouraudVyx", "POS:XYZ/S16/3", false, 0},
};

// Any name not matched above the last line is taken as TEX and a digit, so "TEX2" gives GX_VA_TEX0
// + 2. A new kind of attribute needs its own case first.
int AttributeNumber(const std::string& a) {
  if (a == "POS") return GX_VA_POS;
  if (a == "NRM") return GX_VA_NRM;
  if (a == "CLR0") return GX_VA_CLR0;
  if (a == "CLR1") return GX_VA_CLR1;
  return GX_VA_TEX0 + (a[3] - '0');
}
int CountNumber(const std::string& c) {
  if (c == "XYZ") return GX_POS_XYZ;
  if (c == "NXYZ") return GX_NRM_XYZ;
  if (c == "RGBA") return GX_CLR_RGBA;
  return GX_TEX_ST;
}
// Colours are handled first because their formats are a separate GX enumeration whose numbers
// overlap the component types. Without the attribute, "RGBA8" would fall through to GX_F32.
int TypeNumber(const std::string& attribute, const std::string& t) {
  if (attribute.rfind("CLR", 0) == 0) return t == "RGB565" ? GX_RGB565 : GX_RGBA8;
  if (t == "U16") return GX_U16;
  if (t == "S16") return GX_S16;
  if (t == "S8") return GX_S8;
  return GX_F32;
}

struct ExpectedSetUp {
  std::vector<std::string> descriptors, formats;
  int texCoords = 0;
};

// Splits the row at spaces, each item at its colon, and the rest at slashes. Qrv3_Msh_Glow yields
// descriptors for 9 and 11, two format calls and no texture coordinates.
ExpectedSetUp Expect(const MemberCase& m) {
  ExpectedSetUp e;
  // The matrix index gets a descriptor but no format call, so nothing is added to the formats.
  if (m.directMatrixIndex) e.descriptors.push_back("GXSetVtxDesc(0, 1)");
  std::istringstream in(m.attributes);
  for (std::string item; in >> item;) {
    const std::string attribute = item.substr(0, item.find(':'));
    std::istringstream parts(item.substr(item.find(':') + 1));
    std::string count, type, fraction;
    std::getline(parts, count, '/');
    std::getline(parts, type, '/');
    std::getline(parts, fraction, '/');
    const int a = AttributeNumber(attribute);
    // The 3 is a 16-bit index, which holds for draws without a lent list; with one, the
    // descriptors are expected to use 2.
    e.descriptors.push_back("GXSetVtxDesc(" + std::to_string(a) + ", 3)");
    e.formats.push_back("GXSetVtxAttrFmt(0, " + std::to_string(a) + ", " + std::to_string(CountNumber(count)) + ", " +
                        std::to_string(TypeNumber(attribute, type)) + ", " + fraction + ")");
    if (attribute.rfind("TEX", 0) == 0) ++e.texCoords;
  }
  return e;
}

// Parameters in host order: the immediate drawers' members read their own record in place.
tools::ModelFieldDesc HostParameters(uint32_t vertices) {
  tools::ModelFieldDesc f;
  f.data.assign(16, 0);
  // The count fills the first four of the 16 bytes and the rest stay zero. Copying the integer as
  // it lies in memory keeps host order, where a model file's own data would be big-endian.
  std::memcpy(f.data.data(), &vertices, 4);
  return f;
}

TEST_F(MemberFrame, EveryMemberIsFoundByNameAndSetsUpItsVerticesAsItsRowSays) {
  EXPECT_EQ(QelGLMaterials::ReferenceAll(), 38);
  // Guards against a row being dropped unnoticed; adding a row means raising this number.
  ASSERT_EQ(std::size(kFrameMembers), 24u);
  for (const MemberCase& m : kFrameMembers) {
    SCOPED_TRACE(m.name);
    bool found = false;
    // The lookup returns an untyped pointer, so the cast relies on the name belonging to a render
    // method, and found must be checked before the pointer is used.
    auto* method = static_cast<QelGL::RenderMethod*>(QelGL::DynamicLoader::GetRegisteredVar(m.name, found));
    ASSERT_TRUE(found);
    EXPECT_STREQ(method->GetName(), m.name);
    const std::vector<std::string> fields = tools::MemberFields(m.name);
    ASSERT_EQ(method->GetNumFields(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_STREQ(method->GetFieldNames()[i], fields[i].c_str());

    auto p = Prim(m.name, Vertices(3));
    if (std::string(m.name).rfind("SingleDraw", 0) == 0) p.fields = {{"Parameters", HostParameters(3)}};
    LoadMembers({p});
    const bool skinned = m.directMatrixIndex;
    // Skinned members have a block at index 0, mesh members at 3 and 4. The particle and UI
    // members run their block whatever the index, so 3 serves for them too.
    Start(skinned ? 0 : 3);
    Sent sent = Draw(PrimAt(0));
    // The UI members' blocks then send a reference triangle of their own, under the identity.
    sent.log.erase(std::find(sent.log.begin(), sent.log.end(), "GXSetCurrentMtx(60)"), sent.log.end());
    const ExpectedSetUp e = Expect(m);
    EXPECT_EQ(Only(sent.log, "GXSetVtxDesc"), e.descriptors);
    EXPECT_EQ(Only(sent.log, "GXSetVtxAttrFmt"), e.formats);
    EXPECT_TRUE(Has(sent.log, "GXSetNumTexGens(" + std::to_string(e.texCoords) + ")"));
    // The frame's own generators go through the identity; a member's blocks may add their matrices,
    // and generators of their own past the frame's coordinates.
    EXPECT_EQ(std::count_if(sent.log.begin(), sent.log.end(),
                            [&](const std::string& l) {
                              const std::string head = "GXSetTexCoordGen2(";
                              // The number after the opening bracket is the generator's; std::stoi
                              // stops at the comma. With two texture coordinates, generators 0 and
                              // 1 count and a block's generator 2 does not.
                              return l.rfind(head, 0) == 0 && l.find(", 60, ") != std::string::npos &&
                                     std::stoi(l.substr(head.size())) < e.texCoords;
                            }),
              e.texCoords);
    // The total above could be met by one generator sent twice, so each is also checked alone. For
    // k = 1 the source is 5, the second texture coordinate array.
    for (int k = 0; k < e.texCoords; ++k)
      EXPECT_EQ(Count(sent.log, "GXSetTexCoordGen2(" + std::to_string(k) + ", 1, " + std::to_string(4 + k) + ", 60"), 1)
          << "texture coordinate " << k << " from its own array, identity";
    EXPECT_TRUE(Has(sent.log, "GXSetNumChans(" + std::to_string(m.channels) + ")"));
  }
}

// Mesh members run the block with the index's own number, or none. The skinned member accepts 0
// alone, while particle and UI members run block 0 even at index 7 or 3.
TEST_F(MemberFrame, TheComputationIndexChoosesTheBlockByKindOfMember) {
  struct Choice {
    const char* member;
    int16_t index;
    int block;  // -1: none runs
  };
  const Choice choices[] = {
      {"Qrv3_Msh_Glow", 3, 3},
      {"Qrv3_Msh_Glow", 4, 4},
      {"Qrv3_Msh_Glow", 0, -1},
      {"Qrv3_Msh_Glow", 5, -1},
      {"Qrv3_Msh_Texture1", 4, 4},
      {"Qrv3_Skin_LitTextureObjectFog", 0, 0},
      {"Qrv3_Skin_LitTextureObjectFog", 1, -1},
      {"Particle", 7, 0},
      {"GouraudVyx", 3, 0},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(std::string(c.member) + " index " + std::to_string(c.index));
    LoadMembers({Prim(c.member, Vertices(3))});
    Start(c.index);
    // Without this, a case in which no block runs would still see the record left by the case
    // before it.
    gLastMemberBlock = {};
    Render(PrimAt(0));
    if (c.block < 0) {
      EXPECT_EQ(gLastMemberBlock.member, nullptr);
    } else {
      ASSERT_NE(gLastMemberBlock.member, nullptr);
      EXPECT_STREQ(gLastMemberBlock.member->name, c.member);
      EXPECT_EQ(gLastMemberBlock.block, c.block);
    }
  }
}

// ---- draw submission ----------------------------------------------------------------------

std::vector<uint8_t> Call(uint32_t address, uint32_t size) {
  // The raw form of a display list call: command byte, then address and size, high byte first. A
  // size of 256 ends in 00 00 01 00.
  std::vector<uint8_t> b(9);
  b[0] = 0x40;
  corelib::StoreBE<uint32_t>(b.data() + 1, address);
  corelib::StoreBE<uint32_t>(b.data() + 5, size);
  return b;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The direct primitive: header, vertex i's index i `w` times (8 or 16 bits), zeros to 32 bytes.
std::vector<uint8_t> Direct(uint8_t code, uint32_t n, uint32_t w, bool bytes) {
  // The count is 16 bits, high byte first, so 200 vertices give 00 C8.
  std::vector<uint8_t> out = {code, uint8_t(n >> 8), uint8_t(n)};
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t k = 0; k < w; ++k) {
      // The high byte goes first and is left out in the 8-bit form, which therefore suits indices
      // up to 255.
      if (!bytes) out.push_back(uint8_t(i >> 8));
      out.push_back(uint8_t(i));
    }
  while (out.size() % 32) out.push_back(0);
  return out;
}

const std::vector<uint8_t> kFlush = {0x90, 0, 0};  // GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0)

// The first word of the state holds the primitive code, big-endian as in the file; 0x98 turns the
// default triangles into a strip.
std::vector<uint8_t> StripState() {
  std::vector<uint8_t> s = tools::DefaultGeoPrimState();
  corelib::StoreBE<uint32_t>(s.data(), 0x98);
  return s;
}

TEST_F(MemberFrame, BatchOfALentListIsWholeTwelvesThatFit) {
  // 257 bytes remain after the 3-byte header, room for 85 vertices of three indices, rounded down
  // to 84. Those take 255 bytes, padded to 256, which still fits in 260.
  EXPECT_EQ(QelGLMaterials::IndexListBatch(260, 3), 84u);
  EXPECT_EQ(QelGLMaterials::IndexListBatch(64, 2), 24u);
  EXPECT_EQ(QelGLMaterials::IndexListBatch(38, 3), 0u) << "no whole twelve fits";
  // A list shorter than the header must give 0; subtracting 3 from an unsigned 2 would wrap to a
  // huge size.
  EXPECT_EQ(QelGLMaterials::IndexListBatch(2, 3), 0u);
  // 63 bytes hold twelve vertices' indices after the header, but their call would read 64.
  EXPECT_EQ(QelGLMaterials::IndexListBatch(63, 3), 0u);
  EXPECT_EQ(QelGLMaterials::IndexListBatch(64, 3), 12u);
}

// 200 vertices make two batches of 84 and leave 32. The first batch goes through
// GXCallDisplayList, the second repeats the same list by the raw command, and so the log shows one
// call and the port holds the other.
TEST_F(MemberFrame, TrianglesThroughALentListGoInBatchesOf84AndARemainderSentDirectly) {
  LoadMembers({Prim("Qrv3_Msh_Color", Vertices(200))});  // 3 indices per vertex
  LendIndexList(260);
  Start(3);
  const Sent sent = Draw(PrimAt(0));
  EXPECT_EQ(Only(sent.log, "GXCallDisplayList"), std::vector<std::string>{"GXCallDisplayList(256)"});
  // The command carries a 32-bit address, so the cast is exact as long as the list lies in the low
  // 4 GiB, where the fixture puts it.
  const uint32_t list = uint32_t(reinterpret_cast<uintptr_t>(m_list.data()));
  const std::vector<uint8_t> remainder = Direct(0x90, 32, 3, true);
  EXPECT_EQ(remainder.size(), 128u) << "3 + 96 bytes padded";
  EXPECT_EQ(sent.fifo, Concat({Call(list, 256), kFlush, remainder}));
  // The list: the command, 84, then each vertex's index three times.
  EXPECT_EQ(m_list[0], 0x90);
  EXPECT_EQ(m_list[1] << 8 | m_list[2], 84);
  // Offset 254 is the third copy of the last vertex's index: 3 for the header, 3 * 83 for the
  // vertices before it, and 2 more.
  EXPECT_EQ(m_list[3 + 3 * 83 + 2], 83);
  // The fixture filled the list with 0xFF, so a zero here shows that the padding was written.
  EXPECT_EQ(m_list[3 + 3 * 84], 0) << "zeros after the last index";
  for (const char* attribute : {"9", "11", "12"})
    EXPECT_TRUE(Has(sent.log, std::string("GXSetVtxDesc(") + attribute + ", 2)")) << "every attribute on 8-bit indices";
}

// Neighbouring batches share two vertices, since a strip's next triangle needs the last two. Hence
// 84 - 2 = 82, an even step that also keeps the alternating winding, and the count runs 200, 118,
// 36.
TEST_F(MemberFrame, AStripThroughALentListAdvances82PerBatch) {
  auto p = Prim("Qrv3_Msh_Color", Vertices(200));
  p.state = StripState();
  LoadMembers({p});
  LendIndexList(260);
  Start(3);
  const Sent sent = Draw(PrimAt(0));
  const uint32_t list = uint32_t(reinterpret_cast<uintptr_t>(m_list.data()));
  // Calls at 200 and 118 vertices left; 36 go directly.
  EXPECT_EQ(Count(sent.log, "GXCallDisplayList"), 1);
  EXPECT_EQ(sent.fifo, Concat({Call(list, 256), kFlush, Direct(0x98, 36, 3, true)}));
  EXPECT_EQ(m_list[0], 0x98);
}

TEST_F(MemberFrame, SixteenBitIndicesAreSentDirectlyAndPaddedTo32) {
  LoadMembers({Prim("Qrv3_Msh_Texture1", Vertices(3))});  // 4 indices per vertex
  Start(3);
  const Sent sent = Draw(PrimAt(0));
  // With no list lent, indices stay 16 bits wide: 3 + 3 * 4 * 2 = 27 bytes, then five zeros. Draw
  // strips only its 0xEE filler from the end, so these zeros survive to be compared.
  const std::vector<uint8_t> direct = Direct(0x90, 3, 4, false);
  ASSERT_EQ(direct.size(), 32u);
  EXPECT_TRUE(std::all_of(direct.begin() + 27, direct.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(sent.fifo, Concat({kFlush, direct}));
  EXPECT_EQ(Count(sent.log, "GXCallDisplayList"), 0);
}

// The first draw's call appears in the log and leaves the port empty; the second sends nine raw
// bytes instead. The second primitive has its own copy of the list, so its address is only checked
// to be non-zero.
TEST_F(MemberFrame, AnOwnDisplayListIsCalledThenRepeatedByTheRawCommand) {
  const std::vector<uint8_t> dl = tools::MemberDisplayList("Qrv3_Msh_Glow", 0x90, 3);
  auto p = Prim("Qrv3_Msh_Glow", Vertices(3));
  p.pcode = tools::DisplayListPCode(uint32_t(dl.size()));
  p.displayList = dl;
  p.displayListWord = 1;
  LoadMembers({p, p});
  Start(3);
  const Sent first = Draw(PrimAt(0));
  EXPECT_EQ(Only(first.log, "GXCallDisplayList"), std::vector<std::string>{"GXCallDisplayList(32)"});
  EXPECT_TRUE(first.fifo.empty());
  const Sent again = Draw(PrimAt(1));
  EXPECT_EQ(Count(again.log, "GXCallDisplayList"), 0);
  ASSERT_EQ(again.fifo.size(), 9u);
  EXPECT_EQ(again.fifo[0], 0x40);
  EXPECT_EQ(corelib::LoadBE<uint32_t>(again.fifo.data() + 5), 32u);
  EXPECT_NE(corelib::LoadBE<uint32_t>(again.fifo.data() + 1), 0u);
}

TEST_F(MemberFrame, SkinnedMembersDrawOnlyTheirDisplayList) {
  // The skin variables are registered by name before the model is loaded and taken out again at
  // the end, so they do not stay behind for later tests.
  for (const worldtest::Registered& r : skintest::kSkinVariables) QelGL::DynamicLoader::RegisterVar(r.name, r.data);
  const std::vector<uint8_t> dl = tools::MemberDisplayList("Qrv3_Skin_LitTextureObjectFog", 0x90, 3);
  const std::vector<skintest::Record> records = {{{1, 0, 0}, {0, 0, 0}}};
  auto own = skintest::SkinPrim("Qrv3_Skin_LitTextureObjectFog", Vertices(3), records, {0, 0, 0});
  own.pcode = tools::DisplayListPCode(uint32_t(dl.size()));
  own.displayList = dl;
  own.displayListWord = 1;
  LoadMembers({own, skintest::SkinPrim("Qrv3_Skin_LitTextureObjectFog", Vertices(3), records, {0, 0, 0})});
  Start(0);
  EXPECT_EQ(Count(Draw(PrimAt(0)).log, "GXCallDisplayList"), 1);
  const Sent none = Draw(PrimAt(1));
  EXPECT_EQ(Count(none.log, "GXCallDisplayList") + Count(none.log, "GXBegin"), 0)
      << "on the default pcode it has no list and generates no indices";
  // The same primitive drew its list at index 0, so the missing call below comes from the index
  // and not from the primitive.
  Start(1);
  EXPECT_EQ(Count(Draw(PrimAt(0)).log, "GXCallDisplayList"), 0) << "index 1 has no block";
  for (const worldtest::Registered& r : skintest::kSkinVariables) QelGL::DynamicLoader::UnRegisterVar(r.name);
}

// ---- caching --------------------------------------------------------------------------------

TEST_F(MemberFrame, ASecondDrawOfOneMemberAndIndexResetsNothingAndSendsNoDescriptor) {
  LoadMembers({Prim("Qrv3_Msh_Texture1", Vertices(3)), Prim("Qrv3_Msh_Texture1", Vertices(3))});
  Start(3);
  const Sent first = Draw(PrimAt(0));
  // Shows that the first draw does send the set-up; otherwise the zero counts for the second would
  // prove nothing about caching.
  EXPECT_TRUE(Has(first.log, "GXSetChanAmbColor(4, 255, 255, 255, 255)"));
  EXPECT_EQ(Count(first.log, "GXClearVtxDesc"), 1);
  const Sent second = Draw(PrimAt(1));
  for (const char* sent : {"GXClearVtxDesc", "GXSetVtxDesc", "GXSetVtxAttrFmt", "GXSetChanAmbColor",
                           "GXSetChanMatColor", "GXSetTevSwapModeTable"})
    EXPECT_EQ(Count(second.log, sent), 0) << sent;
  EXPECT_EQ(Count(second.log, "GXSetNumChans"), 1) << "the unlit block's own count, sent on every draw";
  // Array addresses belong to the primitive and not the member, so all four attributes are pointed
  // at the new data even when the rest is cached.
  EXPECT_EQ(Count(second.log, "GXSetArray"), 4);
  EXPECT_EQ(gLastMemberBlock.block, 3);
}

// The first primitive narrows the position index to 8 bits. Were that left in place, the second
// would have its 16-bit position indices read as bytes, so the descriptors are cleared and sent
// again although the member is the same.
TEST_F(MemberFrame, AnEightBitPositionForOnePrimitiveIsUndoneByTheNext) {
  const std::vector<uint8_t> dl = tools::MemberDisplayList("Qrv3_Msh_Glow", 0x90, 3, {10});
  auto eight = Prim("Qrv3_Msh_Glow", Vertices(3));
  eight.pcode = tools::DisplayListPCode(uint32_t(dl.size()), {10});
  eight.displayList = dl;
  eight.displayListWord = 1;
  LoadMembers({eight, Prim("Qrv3_Msh_Glow", Vertices(3))});
  Start(3);
  EXPECT_TRUE(Has(Draw(PrimAt(0)).log, "GXSetVtxDesc(9, 2)"));
  const Sent next = Draw(PrimAt(1));
  EXPECT_EQ(Count(next.log, "GXClearVtxDesc"), 1);
  EXPECT_TRUE(Has(next.log, "GXSetVtxDesc(9, 3)"));
  EXPECT_EQ(Count(next.log, "GXSetVtxAttrFmt"), 0) << "the formats stay: same member";
}

TEST_F(MemberFrame, IndexFiveDrawsNothingAndLeavesTheFieldsAsTheyWere) {
  // Opcode 2: Coordinates (field 5) steps 6 bytes per variation.
  auto p = Prim("Qrv3_Msh_Color", Vertices(3));
  p.pcode = {0x02, 0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00};
  LoadMembers({p});
  // At variation 2 the opcode would move the Coordinates pointer by 12 bytes. TearDown sets the
  // variation back to 0.
  QelGLInternal::CurrentVariation = 2;
  QelGL::GeoPrim* prim = PrimAt(0);
  std::vector<void*> before;
  for (uint32_t i = 0; i < prim->m_renderMethod->GetNumFields(); ++i) before.push_back(prim->GetFields()[i].data.get());
  gLastMemberBlock = {};
  Start(5);
  const Sent sent = Draw(prim);
  EXPECT_EQ(gLastMemberBlock.member, nullptr);
  EXPECT_EQ(Count(sent.log, "GXBegin") + Count(sent.log, "GXCallDisplayList"), 0);
  EXPECT_TRUE(sent.fifo.empty());
  // Compares addresses, not contents: a step that was applied and not undone would leave field 5
  // off by 12 bytes.
  for (uint32_t i = 0; i < before.size(); ++i) EXPECT_EQ(prim->GetFields()[i].data.get(), before[i]) << "field " << i;
}

// ---- the vertex count against the arrays ----------------------------------------------------

TEST_F(MemberFrame, AVertexCountPastAnArrayDrawsOnlyWhatTheArraysHold) {
  auto p = Prim("Qrv3_Msh_Glow", Vertices(3));
  p.drawnVertices = 5000;
  auto lit = Prim("Qrv3_Msh_Color", Vertices(3));
  // The shortest array decides: three positions but two lit colours give a draw of two vertices.
  lit.litVertices = 2;  // the lit-colour buffer holds two
  auto unbound = Prim("Qrv3_Msh_Glow", Vertices(3));
  unbound.fields = {{"Colours", tools::ModelFieldDesc{}}};  // a null array
  LoadMembers({p, lit, unbound});
  Start(3);
  const Sent glow = Draw(PrimAt(0));
  EXPECT_EQ(glow.fifo, Concat({kFlush, Direct(0x90, 3, 2, false)}));
  // The block is given the reduced count, 3, and not the 5000 that the primitive asks for.
  EXPECT_EQ(gLastMemberBlock.count, 3u);
  const Sent colour = Draw(PrimAt(1));
  EXPECT_EQ(colour.fifo, Concat({kFlush, Direct(0x90, 2, 3, false)}));
  const Sent none = Draw(PrimAt(2));
  EXPECT_EQ(Count(none.log, "GXBegin"), 0) << "an array without data has no vertex";
  EXPECT_TRUE(none.fifo.empty());
}

// Of the 1000 vertices asked for, 30 exist: one batch of 24 and 6 sent directly. With a single
// batch there is no raw repeat, so the port starts with the flush; an unlimited count would have
// made 41 batches.
TEST_F(MemberFrame, ALentListDrawsOnlyWhatTheArraysHoldToo) {
  auto p = Prim("Qrv3_Msh_Glow", Vertices(30));
  p.drawnVertices = 1000;
  LoadMembers({p});
  LendIndexList(64);  // batches of 24
  Start(3);
  const Sent sent = Draw(PrimAt(0));
  EXPECT_EQ(Count(sent.log, "GXCallDisplayList"), 1);
  EXPECT_EQ(sent.fifo, Concat({kFlush, Direct(0x90, 6, 2, true)}));
}

}  // namespace
