// The immediate drawers over the frame: they find the two single-draw members by name and their
// batches go through the frame's render function, blocks and draw submission; the members' own
// set-up at a state reset.
#include "gfxlib/singledraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/materials/memberframe_local.h"
#include "gfxlib/rendercontext.h"
#include "memberfixture.h"
#include "platform/gx/gx_host.h"

namespace {

using worldtest::gLastMemberBlock;

void SetIdentity(float (&m)[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

class SingleDraw : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    membertest::MemberFixture::SetUp();
    SetIdentity(QelGLInternal::gGlobalViewMatrix);
    SetIdentity(QelGLInternal::gGlobalViewProjectionMatrix);
  }

  // What ending a drawer's Begin/End run calls, and the x of each vertex the processor decoded.
  // (The volatile copies take the write-gather port for themselves, so the draw's own bytes are
  // read back as decoded vertices.)
  struct Ended {
    std::vector<std::string> log;
    std::vector<int> xs;
  };
  template <class Drawer>
  static Ended End(Drawer& drawer) {
    Ended e;
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    GXHostSetCallLog(true);
    GXHostClearCallLog();
    drawer.End();
    e.log = GXHostCallLog();
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    GXHostSetVertexCapture(false);
    for (const GXHostVertex& v : GXHostCapturedVertices()) e.xs.push_back(int(v.pos[0]));
    GXHostClearCapturedVertices();
    return e;
  }

  static void AddVertices(QelGL::DrawGouraud& d, int n) {
    for (int i = 0; i < n; ++i) d.AddVertex({float(i), 1.0f, -0.5f}, {255, 0, 0, 128});
  }
  static void AddVertices(QelGL::DrawTextured& d, int n) {
    for (int i = 0; i < n; ++i) d.AddVertex({float(i), 1.0f, -0.5f}, {255, 255, 255, 255}, {0.0f, 0.0f});
  }
};

std::vector<int> XRange(int first, int count) {
  std::vector<int> xs;
  for (int x = first; x < first + count; ++x) xs.push_back(x);
  return xs;
}

TEST_F(SingleDraw, TheDrawersFindTheirMembersByName) {
  EXPECT_EQ(QelGLMaterials::ReferenceAll(), 38);
  for (const char* name : {QelGL::kSingleDrawGouraudMethod, QelGL::kSingleDrawTextureMethod}) {
    SCOPED_TRACE(name);
    bool found = false;
    void* registered = QelGL::DynamicLoader::GetRegisteredVar(name, found);
    ASSERT_TRUE(found) << "registered when the device started";
    EXPECT_EQ(QelGL::RenderMethod::Find(name), registered);
  }
  EXPECT_EQ(QelGL::RenderMethod::Find("NoSuchMaterial"), nullptr);
  EXPECT_EQ(QelGL::RenderMethod::Find(nullptr), nullptr);
}

// A batch's vertex count is the drawer's own host-order record. With the drawer's index list
// lent and fewer vertices than one list call takes, all go directly (one empty primitive
// before them flushes the state).
TEST_F(SingleDraw, ABatchGoesThroughItsMembersBlockWithTheDrawersVertexCount) {
  for (bool textured : {false, true}) {
    const char* member = textured ? "SingleDrawTexture" : "SingleDrawGouraud";
    SCOPED_TRACE(member);
    gLastMemberBlock = {};
    Ended ended;
    if (textured) {
      auto* drawer = new QelGL::DrawTextured;
      ASSERT_TRUE(drawer->Init());
      drawer->Begin(QelGL::PT_TRIANGLELIST);
      AddVertices(*drawer, 30);
      ended = End(*drawer);
      delete drawer;
    } else {
      auto* drawer = new QelGL::DrawGouraud;
      ASSERT_TRUE(drawer->Init());
      drawer->Begin(QelGL::PT_TRIANGLELIST);
      AddVertices(*drawer, 30);
      ended = End(*drawer);
      delete drawer;
    }
    ASSERT_NE(gLastMemberBlock.member, nullptr);
    EXPECT_STREQ(gLastMemberBlock.member->name, member);
    EXPECT_EQ(gLastMemberBlock.block, 0);
    EXPECT_EQ(gLastMemberBlock.count, 30u);
    EXPECT_EQ(Count(ended.log, "GXCallDisplayList"), 0);
    EXPECT_TRUE(Has(ended.log, "GXBegin(0x90, 0, 0)"));
    EXPECT_EQ(ended.xs, XRange(0, 30));
  }
}

// 192 strip vertices, three indices each: the 84-vertex list called twice (the first time with
// GXCallDisplayList, the second by the raw command), moving on by 82 each time, then the last 28
// sent directly.
TEST_F(SingleDraw, AFullStripBatchUsesTheDrawersIndexListThenSendsTheRest) {
  auto* drawer = new QelGL::DrawTextured;
  ASSERT_TRUE(drawer->Init());
  drawer->Begin(QelGL::PT_TRIANGLESTRIP);
  AddVertices(*drawer, QelGL::DrawTextured::kBatchVertices);
  const Ended ended = End(*drawer);
  delete drawer;
  EXPECT_EQ(Count(ended.log, "GXCallDisplayList"), 1);
  EXPECT_TRUE(Has(ended.log, "GXCallDisplayList(256)"));
  std::vector<int> expected = XRange(0, 84);
  for (const std::vector<int>& run : {XRange(82, 84), XRange(164, 28)})
    expected.insert(expected.end(), run.begin(), run.end());
  EXPECT_EQ(ended.xs, expected);
}

// 166 strip vertices are two list calls exactly (84, then 82 more after the two shared ones):
// the two vertices left after the second call add nothing and are not sent.
TEST_F(SingleDraw, AStripThatEndsWithAListCallSendsNothingAfterIt) {
  auto* drawer = new QelGL::DrawTextured;
  ASSERT_TRUE(drawer->Init());
  drawer->Begin(QelGL::PT_TRIANGLESTRIP);
  AddVertices(*drawer, 166);
  const Ended ended = End(*drawer);
  delete drawer;
  std::vector<int> expected = XRange(0, 84);
  for (int x : XRange(82, 84)) expected.push_back(x);
  EXPECT_EQ(ended.xs, expected);
  EXPECT_FALSE(Has(ended.log, "GXBegin(0x90, 0, 0)")) << "no direct primitive after the lists";
}

// Live library allocations by tag, through the allocation hooks; one tag can be refused.
struct TrackedMemory {
  static inline std::map<void*, std::string> live;
  static inline const char* refused = nullptr;
  static inline QelGLInternal::AllocateFunction allocate = nullptr;
  static inline QelGLInternal::FreeFunction release = nullptr;
  static void* Allocate(uint32_t size, const char* tag) {
    if (tag && refused && std::strcmp(tag, refused) == 0) return nullptr;
    void* p = allocate(size, tag);
    if (p) live[p] = tag ? tag : "";
    return p;
  }
  static void Free(void* p, uint32_t size) {
    live.erase(p);
    release(p, size);
  }
  static int LiveWithPrefix(const std::string& prefix) {
    int n = 0;
    for (const auto& [p, tag] : live) n += tag.rfind(prefix, 0) == 0;
    return n;
  }
};

// A drawer whose fields cannot be bound gives its vertex buffers back and reports the failure.
TEST_F(SingleDraw, ADrawerThatCannotBindItsFieldsKeepsNoBuffers) {
  TrackedMemory::allocate = QelGLInternal::QelGLMalloc;
  TrackedMemory::release = QelGLInternal::QelGLFree;
  TrackedMemory::live.clear();
  TrackedMemory::refused = "mUserVarData";
  QelGLInternal::QelGLMalloc = TrackedMemory::Allocate;
  QelGLInternal::QelGLFree = TrackedMemory::Free;
  const auto initFails = [](auto* drawer) {
    EXPECT_FALSE(drawer->Init());
    EXPECT_EQ(TrackedMemory::LiveWithPrefix("QelGL::SingleDraw "), 0) << "the vertex buffers were freed";
    delete drawer;
  };
  initFails(new QelGL::DrawGouraud);
  initFails(new QelGL::DrawTextured);
  QelGLInternal::QelGLMalloc = TrackedMemory::allocate;
  QelGLInternal::QelGLFree = TrackedMemory::release;
  TrackedMemory::refused = nullptr;
}

// At a state reset the Gouraud member passes the vertex colour through stage 0 without a
// texture coordinate; the textured one keeps the reset stages (texture times vertex colour).
// Both take channel 0 from the vertices and switch the context's hardware fog off.
TEST_F(SingleDraw, EachMemberSetsUpItsOwnStageAndSwitchesFogOff) {
  QelGL::RenderContext* context = m_device->NewRenderContext();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(m_device->GetCurrentRenderContext(), context) << "a new screen context is the current one";
  context->GetExtension()->SetFogEnable(true);

  auto* gouraud = new QelGL::DrawGouraud;
  ASSERT_TRUE(gouraud->Init());
  gouraud->Begin(QelGL::PT_TRIANGLELIST);
  AddVertices(*gouraud, 3);
  const Ended g = End(*gouraud);
  delete gouraud;
  bool fog = true;
  context->GetExtension()->GetFogEnable(fog);
  EXPECT_FALSE(fog) << "the context's switch stays off";
  context->GetExtension()->SetFogEnable(true);
  auto* textured = new QelGL::DrawTextured;
  ASSERT_TRUE(textured->Init());
  textured->Begin(QelGL::PT_TRIANGLELIST);
  AddVertices(*textured, 3);
  const Ended t = End(*textured);
  delete textured;
  context->GetExtension()->SetFogEnable(false);

  const std::string vertexColours = "GXSetChanCtrl(4, 0, 0, 1, 0x00, 0, 2)";
  EXPECT_TRUE(Has(g.log, vertexColours));
  EXPECT_TRUE(Has(t.log, vertexColours));
  EXPECT_TRUE(Has(g.log, "GXSetTevColorIn(0, 15, 15, 15, 10)")) << "vertex colour only";
  EXPECT_TRUE(Has(g.log, "GXSetTevOrder(0, 255, 255, 4)")) << "no texture map or coordinate";
  EXPECT_EQ(Count(g.log, "GXSetNumTexGens(0)"), Count(g.log, "GXSetNumTexGens"));
  EXPECT_TRUE(Has(t.log, "GXSetTevColorIn(0, 15, 8, 10, 15)")) << "texture times vertex colour";
  EXPECT_TRUE(Has(t.log, "GXSetNumTexGens(1)"));
  EXPECT_EQ(Count(g.log, "GXSetFog(0,"), 1);
  EXPECT_EQ(Count(t.log, "GXSetFog(0,"), 1);
}

// A particle primitive loads its position matrix and lets colour channel 0 take the white
// registers at the state reset only, and leaves the hardware fog as it finds it.
TEST_F(SingleDraw, AParticleSetsUpAtTheStateResetAndLeavesTheFogAlone) {
  QelGL::RenderContext* context = m_device->NewRenderContext();
  ASSERT_NE(context, nullptr);
  context->GetExtension()->SetFogEnable(true);
  LoadMembers(
      {membertest::Prim("Particle", membertest::Vertices(3)), membertest::Prim("Particle", membertest::Vertices(3))});
  StartModel();
  const std::vector<std::string> first = Logged(PrimAt(0));
  const std::vector<std::string> second = Logged(PrimAt(1));
  bool fog = false;
  context->GetExtension()->GetFogEnable(fog);
  context->GetExtension()->SetFogEnable(false);

  EXPECT_EQ(Count(first, "GXLoadPosMtxImm"), 1);
  EXPECT_TRUE(Has(first, "GXSetNumChans(1)"));
  EXPECT_EQ(Count(first, "GXSetChanCtrl(4, 0, 0, 0,"), 1) << "ambient and material from the registers";
  EXPECT_TRUE(Has(first, "GXSetTevColorIn(0, 15, 8, 10, 15)")) << "the reset stage: texture times white";
  EXPECT_EQ(Count(second, "GXLoadPosMtxImm") + Count(second, "GXSetChanCtrl"), 0) << "no state reset";
  EXPECT_EQ(Count(first, "GXSetFog") + Count(second, "GXSetFog"), 0);
  EXPECT_TRUE(fog) << "the context's switch is left on";
}

}  // namespace
